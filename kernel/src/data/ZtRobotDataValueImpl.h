#pragma once

#include <ZtRobotKernel/ZtRobotArchive.h>
#include <ZtRobotKernel/ZtRobotDataValue.h>

#include <string>
#include <vector>

// What a data value is made from: bytes, or a whole stream when stream is not null.
struct SZtRobotDataValueParams
{
    const void* data;
    uint32 length;
    IZtRobotMemDataStream* stream;
    uint32 type;
};

// A typed value holding a private copy of its bytes. Not locked: one thread at a time.
class CZtRobotDataValue : public CZtRobotPoolElement<IZtRobotDataValue>, public IZtRobotSerialize
{
  public:
    CZtRobotDataValue();

    void Reset() override;
    uint32 GetType() override { return m_type; }
    bool GetBool(uint32* error) override;
    char GetChar(uint32* error) override;
    unsigned char GetUChar(uint32* error) override;
    short GetShort(uint32* error) override;
    unsigned short GetUShort(uint32* error) override;
    int GetInt(uint32* error) override;
    unsigned int GetUint(uint32* error) override;
    float GetFloat(uint32* error) override;
    double GetDouble(uint32* error) override;
    long long GetLonglong(uint32* error) override;
    unsigned long long GetULonglong(uint32* error) override;
    const char* GetString(uint32* length, uint32* error) override;
    const uint8* GetBlock(uint32* length, uint32* error) override;
    const char* ToString(uint32* length) override;
    void CopyFrom(IZtRobotDataValue* other) override;
    IZtRobotDataValue* Clone() override;

    bool Serialize(IZtRobotArchive* archive) override;

    // Sets type and bytes from creation parameters (a new or a recycled value).
    void Assign(const SZtRobotDataValueParams& params);

  private:
    template <class T> T ReadFixed(uint32 type, uint32* error);
    void SetView();
    std::string BuildText() const;

    std::string m_text;  // cached text form; empty until ToString
    const uint8* m_data; // view of m_bytes, or null
    uint32 m_dataLength;
    std::vector<uint8> m_bytes;
    uint32 m_type;
};

// Whether a record of this type with this many bytes is a value the getters can read.
bool ZtRobotDataValueShapeIsValid(uint32 type, const uint8* bytes, uint64 length);

// Makes data values for the pool.
class CZtRobotDataValueEleAlloc : public IZtElementAlloc
{
  public:
    bool Create(const void* parameters, IZtPoolElement** element) override;
    void Init(IZtPoolElement* element, const void* parameters) override;
};

// The process-wide value pool: one per process, made when the kernel is loaded and
// destroyed when it is unloaded. Thread-safe (the generic pool's lock).
class CZtRobotDataValuePool : public IZtUnknown
{
  public:
    CZtRobotDataValuePool();
    ~CZtRobotDataValuePool() override;

    // 0 and a value with one reference for the caller, or -1.
    int MakeValue(const SZtRobotDataValueParams& params, IZtRobotDataValue** value);

    CZtRobotPool<IZtRobotDataValue>* GetPool() { return m_pool; }

    // The process's pool, or null before load / after unload.
    static CZtRobotDataValuePool* Instance();

  private:
    CZtRobotPool<IZtRobotDataValue>* m_pool;
};

// Makes a value of any type through the process's pool: 0, or -1 when there is no pool.
int ZtRobotMakeDataValue(uint32 type, const void* data, uint32 length, IZtRobotDataValue** value);
