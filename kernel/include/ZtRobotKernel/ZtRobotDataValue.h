#pragma once

// Typed data values: one value of one of thirteen types held as a private copy of its
// bytes, from a process-wide pool that takes a value back (cleared) when its last user
// releases it. A single value is not locked: one thread at a time, or read-only sharing.

#include <ZtRobotKernel/ZtRobotPool.h>

#include <string>
#include <vector>

class IZtRobotMemDataStream;

// The type codes a value carries.
enum EZtRobotDataValueType : uint32
{
    ZtRobotValueNone = 0,
    ZtRobotValueBool = 1,
    ZtRobotValueShort = 2,
    ZtRobotValueUShort = 3,
    ZtRobotValueInt = 4,
    ZtRobotValueUint = 5,
    ZtRobotValueFloat = 6,
    ZtRobotValueDouble = 7,
    ZtRobotValueLonglong = 8,
    ZtRobotValueULonglong = 9,
    ZtRobotValueString = 10,
    ZtRobotValueBlock = 11,
    ZtRobotValueChar = 12,
    ZtRobotValueUChar = 13,
};

// Error code the getters store on a type mismatch.
constexpr uint32 ZtRobotValueTypeMismatch = 0xFFFFFFFFu;

class ZTROBOT_KERNEL_API IZtRobotDataValue : public IZtPoolElement
{
  public:
    virtual uint32 GetType() = 0;

    // Each getter stores 0 in *error (when not null) if the value has its type, else
    // ZtRobotValueTypeMismatch and returns 0 (null for strings and blocks). No conversions.
    virtual bool GetBool(uint32* error) = 0;
    virtual char GetChar(uint32* error) = 0;
    virtual unsigned char GetUChar(uint32* error) = 0;
    virtual short GetShort(uint32* error) = 0;
    virtual unsigned short GetUShort(uint32* error) = 0;
    virtual int GetInt(uint32* error) = 0;
    virtual unsigned int GetUint(uint32* error) = 0;
    virtual float GetFloat(uint32* error) = 0;
    virtual double GetDouble(uint32* error) = 0;
    virtual long long GetLonglong(uint32* error) = 0;
    virtual unsigned long long GetULonglong(uint32* error) = 0;
    // *length receives the byte count including the terminating zero.
    virtual const char* GetString(uint32* length, uint32* error) = 0;
    // An empty block (length 0) matches too: *length = 0 and a non-null pointer with no
    // bytes behind it.
    virtual const uint8* GetBlock(uint32* length, uint32* error) = 0;

    // The value as text (cached until the value changes); *length = text length + 1, or 0
    // for a value without bytes.
    virtual const char* ToString(uint32* length) = 0;
    // Copies another kernel data value into this one; anything else is ignored.
    virtual void CopyFrom(IZtRobotDataValue* other) = 0;
    // An independent copy from the value pool (one reference for the caller), or null.
    virtual IZtRobotDataValue* Clone() = 0;
};

// Factories: 0 and a value with one reference for the caller in *value, or -1 (no value
// pool, a null argument, or the pool made no value) with *value left unset.
ZTROBOT_KERNEL_API int ZtCreateRobotBoolData(bool data, IZtRobotDataValue** value);
ZTROBOT_KERNEL_API int ZtCreateRobotShortData(short data, IZtRobotDataValue** value);
ZTROBOT_KERNEL_API int ZtCreateRobotUShortData(unsigned short data, IZtRobotDataValue** value);
ZTROBOT_KERNEL_API int ZtCreateRobotIntData(int data, IZtRobotDataValue** value);
ZTROBOT_KERNEL_API int ZtCreateRobotUintData(unsigned int data, IZtRobotDataValue** value);
ZTROBOT_KERNEL_API int ZtCreateRobotFloatData(float data, IZtRobotDataValue** value);
ZTROBOT_KERNEL_API int ZtCreateRobotDoubleData(double data, IZtRobotDataValue** value);
ZTROBOT_KERNEL_API int ZtCreateRobotLonglongData(long long data, IZtRobotDataValue** value);
ZTROBOT_KERNEL_API int ZtCreateRobotULonglongData(unsigned long long data, IZtRobotDataValue** value);
// text must not be null (-1 then); the value holds the characters and the terminating zero.
ZTROBOT_KERNEL_API int ZtCreateRobotStringData(const char* text, IZtRobotDataValue** value);
// data may be null only when length is 0.
ZTROBOT_KERNEL_API int ZtCreateRobotBlockData(const void* data, unsigned int length,
                                              IZtRobotDataValue** value);
// The whole stream's bytes as a block.
ZTROBOT_KERNEL_API int ZtCreateRobotBlockData(IZtRobotMemDataStream* stream, IZtRobotDataValue** value);

// One entry of IZtRobotDataValueGroup::GetValueList.
struct SZtRobotValueInfo
{
    std::string name;
    uint32 type;
};

// A named collection of data values that keeps insertion order. Names are zero-terminated
// strings. Not thread-safe: one thread at a time.
class ZTROBOT_KERNEL_API IZtRobotDataValueGroup : public IZtUnknown
{
  public:
    // The setters store a new value under name (a new name goes to the end of the order,
    // an existing one keeps its place); 0, or -1 for a null name or when no value was made.
    virtual int SetBlock(const char* name, const void* data, uint32 length) = 0;
    virtual int SetString(const char* name, const char* text) = 0;
    virtual int SetULonglong(const char* name, unsigned long long data) = 0;
    virtual int SetLonglong(const char* name, long long data) = 0;
    virtual int SetDouble(const char* name, double data) = 0;
    virtual int SetFloat(const char* name, float data) = 0;
    virtual int SetUint(const char* name, unsigned int data) = 0;
    virtual int SetInt(const char* name, int data) = 0;
    virtual int SetUShort(const char* name, unsigned short data) = 0;
    virtual int SetShort(const char* name, short data) = 0;
    virtual int SetUChar(const char* name, unsigned char data) = 0;
    virtual int SetChar(const char* name, char data) = 0;
    virtual int SetBool(const char* name, bool data) = 0;
    // Stores the given value (the group takes its own reference); -1 for a null or empty
    // name or a null value.
    virtual int SetValue(const char* name, IZtRobotDataValue* value) = 0;
    // *value receives a new reference; -1 for a null, empty or missing name.
    virtual int GetValue(const char* name, IZtRobotDataValue** value) = 0;
    virtual bool HasValue(const char* name) = 0;
    virtual int RemoveValue(const char* name) = 0;
    virtual int RemoveAll() = 0;
    // Appends one entry per value, in insertion order; returns the list's size.
    virtual uint32 GetValueList(std::vector<SZtRobotValueInfo>& list) = 0;
    // The value's type code, 0 for a missing name.
    virtual uint32 GetValueType(const char* name) = 0;

    // The value's getter of the same name; a missing name reports ZtRobotValueTypeMismatch.
    virtual bool GetBool(const char* name, uint32* error) = 0;
    virtual char GetChar(const char* name, uint32* error) = 0;
    virtual unsigned char GetUChar(const char* name, uint32* error) = 0;
    virtual short GetShort(const char* name, uint32* error) = 0;
    virtual unsigned short GetUShort(const char* name, uint32* error) = 0;
    virtual int GetInt(const char* name, uint32* error) = 0;
    virtual unsigned int GetUint(const char* name, uint32* error) = 0;
    virtual float GetFloat(const char* name, uint32* error) = 0;
    virtual double GetDouble(const char* name, uint32* error) = 0;
    virtual long long GetLonglong(const char* name, uint32* error) = 0;
    virtual unsigned long long GetULonglong(const char* name, uint32* error) = 0;
    virtual const char* GetString(const char* name, uint32* error) = 0;
    virtual const uint8* GetBlock(const char* name, uint32* length, uint32* error) = 0;

    // Empties this group and fills it with clones of other's values, in other's order.
    virtual void CopyFrom(IZtRobotDataValueGroup* other) = 0;
    // A new group (count 1) with clones of this group's values.
    virtual IZtRobotDataValueGroup* Clone() = 0;
};

extern "C" {

// An empty group whose values come from the process-wide value pool; false (and *group
// unset) when that pool does not exist.
ZTROBOT_KERNEL_API bool ZtCreateRobotValueDataGroup(IZtRobotDataValueGroup** group);

} // extern "C"
