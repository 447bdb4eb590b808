#pragma once

#include "data/ZtRobotDataValueImpl.h"

#include <list>
#include <string>
#include <unordered_map>
#include <utility>

// Names mapped to data values, in insertion order; holds one reference to each value.
// Not thread-safe: one thread at a time.
class CZtRobotDataValueGroup : public IZtRobotDataValueGroup, public IZtRobotSerialize
{
  public:
    // Takes a reference to the value pool that makes the group's values.
    explicit CZtRobotDataValueGroup(CZtRobotDataValuePool* pool);
    ~CZtRobotDataValueGroup() override;

    int SetBlock(const char* name, const void* data, uint32 length) override;
    int SetString(const char* name, const char* text) override;
    int SetULonglong(const char* name, unsigned long long data) override;
    int SetLonglong(const char* name, long long data) override;
    int SetDouble(const char* name, double data) override;
    int SetFloat(const char* name, float data) override;
    int SetUint(const char* name, unsigned int data) override;
    int SetInt(const char* name, int data) override;
    int SetUShort(const char* name, unsigned short data) override;
    int SetShort(const char* name, short data) override;
    int SetUChar(const char* name, unsigned char data) override;
    int SetChar(const char* name, char data) override;
    int SetBool(const char* name, bool data) override;
    int SetValue(const char* name, IZtRobotDataValue* value) override;
    int GetValue(const char* name, IZtRobotDataValue** value) override;
    bool HasValue(const char* name) override;
    int RemoveValue(const char* name) override;
    int RemoveAll() override;
    uint32 GetValueList(std::vector<SZtRobotValueInfo>& list) override;
    uint32 GetValueType(const char* name) override;
    bool GetBool(const char* name, uint32* error) override;
    char GetChar(const char* name, uint32* error) override;
    unsigned char GetUChar(const char* name, uint32* error) override;
    short GetShort(const char* name, uint32* error) override;
    unsigned short GetUShort(const char* name, uint32* error) override;
    int GetInt(const char* name, uint32* error) override;
    unsigned int GetUint(const char* name, uint32* error) override;
    float GetFloat(const char* name, uint32* error) override;
    double GetDouble(const char* name, uint32* error) override;
    long long GetLonglong(const char* name, uint32* error) override;
    unsigned long long GetULonglong(const char* name, uint32* error) override;
    const char* GetString(const char* name, uint32* error) override;
    const uint8* GetBlock(const char* name, uint32* length, uint32* error) override;
    void CopyFrom(IZtRobotDataValueGroup* other) override;
    IZtRobotDataValueGroup* Clone() override;

    bool Serialize(IZtRobotArchive* archive) override;

  private:
    typedef std::list<std::pair<std::string, IZtRobotDataValue*>> EntryList;

    IZtRobotDataValue* Find(const char* name);
    // Makes a value of the type from the pool and stores it under name.
    int MakeAndStore(const char* name, uint32 type, const void* data, uint32 length);
    // Stores value under name, taking over the caller's reference.
    void Store(const std::string& name, IZtRobotDataValue* value);
    // Calls a value getter, or reports a missing name.
    template <class T, class Getter> T Get(const char* name, uint32* error, Getter getter);

    EntryList m_entries;                                          // insertion order
    std::unordered_map<std::string, EntryList::iterator> m_index; // name -> entry
    CZtRobotDataValuePool* m_pool;                                // owned reference
};
