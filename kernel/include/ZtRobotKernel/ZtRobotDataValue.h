#pragma once

/// @file
/// Typed data values: one value of one of thirteen types held as a private copy of its
/// bytes, from a process-wide pool that takes a value back (cleared) when its last user
/// releases it. A single value is not locked: one thread at a time, or read-only sharing.

#include <ZtRobotKernel/ZtRobotPool.h>

#include <string>
#include <vector>

class IZtRobotMemDataStream;

/// The type codes a value carries.
enum EZtRobotDataValueType : uint32
{
    ZtRobotValueNone = 0,      ///< no value
    ZtRobotValueBool = 1,      ///< bool
    ZtRobotValueShort = 2,     ///< short
    ZtRobotValueUShort = 3,    ///< unsigned short
    ZtRobotValueInt = 4,       ///< int
    ZtRobotValueUint = 5,      ///< unsigned int
    ZtRobotValueFloat = 6,     ///< float
    ZtRobotValueDouble = 7,    ///< double
    ZtRobotValueLonglong = 8,  ///< long long
    ZtRobotValueULonglong = 9, ///< unsigned long long
    ZtRobotValueString = 10,   ///< zero-terminated text
    ZtRobotValueBlock = 11,    ///< bytes
    ZtRobotValueChar = 12,     ///< char
    ZtRobotValueUChar = 13,    ///< unsigned char
};

/// Error code the getters store on a type mismatch.
constexpr uint32 ZtRobotValueTypeMismatch = 0xFFFFFFFFu;

/// One typed value. Getters store 0 in *error (when not null) if the value has the type
/// asked for, else ZtRobotValueTypeMismatch, and then return 0 (null for strings and
/// blocks); there are no conversions.
/// Ownership: from the ZtCreateRobot...Data factories or Clone with one reference for the
/// caller; the last Release returns it, cleared, to the value pool.
class ZTROBOT_KERNEL_API IZtRobotDataValue : public IZtPoolElement
{
  public:
    /// @return the value's type, an EZtRobotDataValueType.
    virtual uint32 GetType() = 0;

    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type; may be null.
    /// @return the true/false value; 0 on a mismatch.
    virtual bool GetBool(uint32* error) = 0;
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type; may be null.
    /// @return the char value; 0 on a mismatch.
    virtual char GetChar(uint32* error) = 0;
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type; may be null.
    /// @return the unsigned char value; 0 on a mismatch.
    virtual unsigned char GetUChar(uint32* error) = 0;
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type; may be null.
    /// @return the short value; 0 on a mismatch.
    virtual short GetShort(uint32* error) = 0;
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type; may be null.
    /// @return the unsigned short value; 0 on a mismatch.
    virtual unsigned short GetUShort(uint32* error) = 0;
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type; may be null.
    /// @return the int value; 0 on a mismatch.
    virtual int GetInt(uint32* error) = 0;
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type; may be null.
    /// @return the unsigned int value; 0 on a mismatch.
    virtual unsigned int GetUint(uint32* error) = 0;
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type; may be null.
    /// @return the float value; 0 on a mismatch.
    virtual float GetFloat(uint32* error) = 0;
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type; may be null.
    /// @return the double value; 0 on a mismatch.
    virtual double GetDouble(uint32* error) = 0;
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type; may be null.
    /// @return the long long value; 0 on a mismatch.
    virtual long long GetLonglong(uint32* error) = 0;
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type; may be null.
    /// @return the unsigned long long value; 0 on a mismatch.
    virtual unsigned long long GetULonglong(uint32* error) = 0;
    /// The text of a string value.
    /// @param length receives the byte count including the terminating zero; may be null.
    /// @param error receives 0, or ZtRobotValueTypeMismatch; may be null.
    /// @return the text, owned by the value (valid while it is unchanged); null on a mismatch.
    virtual const char* GetString(uint32* length, uint32* error) = 0;
    /// An empty block (length 0) matches too: *length = 0 and a non-null pointer with no
    /// bytes behind it.
    /// @param length receives the byte count; may be null.
    /// @param error receives 0, or ZtRobotValueTypeMismatch; may be null.
    /// @return the bytes, owned by the value; null on a mismatch.
    virtual const uint8* GetBlock(uint32* length, uint32* error) = 0;

    /// The value as text.
    /// @param length receives the text's length + 1, or 0 for a value without bytes; may be
    ///        null.
    /// @return the text, owned by the value and cached until it changes.
    virtual const char* ToString(uint32* length) = 0;
    /// Copies another kernel data value into this one; anything else is ignored.
    /// @param other the value to copy (no reference passes).
    virtual void CopyFrom(IZtRobotDataValue* other) = 0;
    /// @return an independent copy from the value pool with one reference for the caller, or
    ///         null.
    virtual IZtRobotDataValue* Clone() = 0;
};

/// A new true/false value. Any thread.
/// @param data the value.
/// @param value receives the value with one reference for the caller.
/// @return 0, or -1 (no value pool, a null argument, or the pool made no value) with
///         *value left unset.
ZTROBOT_KERNEL_API int ZtCreateRobotBoolData(bool data, IZtRobotDataValue** value);
/// A new short value. Any thread.
/// @param data the value.
/// @param value receives the value with one reference for the caller.
/// @return 0, or -1 (no value pool, a null argument, or the pool made no value) with
///         *value left unset.
ZTROBOT_KERNEL_API int ZtCreateRobotShortData(short data, IZtRobotDataValue** value);
/// A new unsigned short value. Any thread.
/// @param data the value.
/// @param value receives the value with one reference for the caller.
/// @return 0, or -1 (no value pool, a null argument, or the pool made no value) with
///         *value left unset.
ZTROBOT_KERNEL_API int ZtCreateRobotUShortData(unsigned short data, IZtRobotDataValue** value);
/// A new int value. Any thread.
/// @param data the value.
/// @param value receives the value with one reference for the caller.
/// @return 0, or -1 (no value pool, a null argument, or the pool made no value) with
///         *value left unset.
ZTROBOT_KERNEL_API int ZtCreateRobotIntData(int data, IZtRobotDataValue** value);
/// A new unsigned int value. Any thread.
/// @param data the value.
/// @param value receives the value with one reference for the caller.
/// @return 0, or -1 (no value pool, a null argument, or the pool made no value) with
///         *value left unset.
ZTROBOT_KERNEL_API int ZtCreateRobotUintData(unsigned int data, IZtRobotDataValue** value);
/// A new float value. Any thread.
/// @param data the value.
/// @param value receives the value with one reference for the caller.
/// @return 0, or -1 (no value pool, a null argument, or the pool made no value) with
///         *value left unset.
ZTROBOT_KERNEL_API int ZtCreateRobotFloatData(float data, IZtRobotDataValue** value);
/// A new double value. Any thread.
/// @param data the value.
/// @param value receives the value with one reference for the caller.
/// @return 0, or -1 (no value pool, a null argument, or the pool made no value) with
///         *value left unset.
ZTROBOT_KERNEL_API int ZtCreateRobotDoubleData(double data, IZtRobotDataValue** value);
/// A new long long value. Any thread.
/// @param data the value.
/// @param value receives the value with one reference for the caller.
/// @return 0, or -1 (no value pool, a null argument, or the pool made no value) with
///         *value left unset.
ZTROBOT_KERNEL_API int ZtCreateRobotLonglongData(long long data, IZtRobotDataValue** value);
/// A new unsigned long long value. Any thread.
/// @param data the value.
/// @param value receives the value with one reference for the caller.
/// @return 0, or -1 (no value pool, a null argument, or the pool made no value) with
///         *value left unset.
ZTROBOT_KERNEL_API int ZtCreateRobotULonglongData(unsigned long long data, IZtRobotDataValue** value);
/// A new string value holding the characters and the terminating zero. Any thread.
/// @param text the text; must not be null (-1 then).
/// @param value receives the value with one reference for the caller.
/// @return 0 or -1 as for ZtCreateRobotIntData.
ZTROBOT_KERNEL_API int ZtCreateRobotStringData(const char* text, IZtRobotDataValue** value);
/// A new block value holding a copy of the bytes. Any thread.
/// @param data the bytes; may be null only when length is 0.
/// @param length how many.
/// @param value receives the value with one reference for the caller.
/// @return 0 or -1 as for ZtCreateRobotIntData.
ZTROBOT_KERNEL_API int ZtCreateRobotBlockData(const void* data, unsigned int length,
                                              IZtRobotDataValue** value);
/// The whole stream's bytes as a new block value. Any thread.
/// @param stream the stream (read, not changed).
/// @param value receives the value with one reference for the caller.
/// @return 0 or -1 as for ZtCreateRobotIntData.
ZTROBOT_KERNEL_API int ZtCreateRobotBlockData(IZtRobotMemDataStream* stream, IZtRobotDataValue** value);

/// One entry of IZtRobotDataValueGroup::GetValueList.
struct SZtRobotValueInfo
{
    std::string name; ///< the value's name
    uint32 type;      ///< its type, an EZtRobotDataValueType
};

/// A named collection of data values that keeps insertion order. Names are zero-terminated
/// strings. Not thread-safe: one thread at a time.
/// Ownership: from ZtCreateRobotValueDataGroup or Clone with one reference for the caller;
/// the group holds one reference to each of its values.
class ZTROBOT_KERNEL_API IZtRobotDataValueGroup : public IZtUnknown
{
  public:
    /// Stores a copy of bytes under a name, as the other setters.
    /// @param name the value's name.
    /// @param data the bytes.
    /// @param length how many.
    /// @return 0, or -1 for a null name or when no value was made.
    virtual int SetBlock(const char* name, const void* data, uint32 length) = 0;
    /// Stores a copy of a text under a name, as the other setters.
    /// @param name the value's name.
    /// @param text the text.
    /// @return 0, or -1 for a null name or when no value was made.
    virtual int SetString(const char* name, const char* text) = 0;
    /// Stores a unsigned long long value under a name (a new name goes to the end of the order, an
    /// existing one keeps its place).
    /// @param name the value's name.
    /// @param data the value.
    /// @return 0, or -1 for a null name or when no value was made.
    virtual int SetULonglong(const char* name, unsigned long long data) = 0;
    /// Stores a long long value under a name (a new name goes to the end of the order, an
    /// existing one keeps its place).
    /// @param name the value's name.
    /// @param data the value.
    /// @return 0, or -1 for a null name or when no value was made.
    virtual int SetLonglong(const char* name, long long data) = 0;
    /// Stores a double value under a name (a new name goes to the end of the order, an
    /// existing one keeps its place).
    /// @param name the value's name.
    /// @param data the value.
    /// @return 0, or -1 for a null name or when no value was made.
    virtual int SetDouble(const char* name, double data) = 0;
    /// Stores a float value under a name (a new name goes to the end of the order, an
    /// existing one keeps its place).
    /// @param name the value's name.
    /// @param data the value.
    /// @return 0, or -1 for a null name or when no value was made.
    virtual int SetFloat(const char* name, float data) = 0;
    /// Stores a unsigned int value under a name (a new name goes to the end of the order, an
    /// existing one keeps its place).
    /// @param name the value's name.
    /// @param data the value.
    /// @return 0, or -1 for a null name or when no value was made.
    virtual int SetUint(const char* name, unsigned int data) = 0;
    /// Stores a int value under a name (a new name goes to the end of the order, an
    /// existing one keeps its place).
    /// @param name the value's name.
    /// @param data the value.
    /// @return 0, or -1 for a null name or when no value was made.
    virtual int SetInt(const char* name, int data) = 0;
    /// Stores a unsigned short value under a name (a new name goes to the end of the order, an
    /// existing one keeps its place).
    /// @param name the value's name.
    /// @param data the value.
    /// @return 0, or -1 for a null name or when no value was made.
    virtual int SetUShort(const char* name, unsigned short data) = 0;
    /// Stores a short value under a name (a new name goes to the end of the order, an
    /// existing one keeps its place).
    /// @param name the value's name.
    /// @param data the value.
    /// @return 0, or -1 for a null name or when no value was made.
    virtual int SetShort(const char* name, short data) = 0;
    /// Stores a unsigned char value under a name (a new name goes to the end of the order, an
    /// existing one keeps its place).
    /// @param name the value's name.
    /// @param data the value.
    /// @return 0, or -1 for a null name or when no value was made.
    virtual int SetUChar(const char* name, unsigned char data) = 0;
    /// Stores a char value under a name (a new name goes to the end of the order, an
    /// existing one keeps its place).
    /// @param name the value's name.
    /// @param data the value.
    /// @return 0, or -1 for a null name or when no value was made.
    virtual int SetChar(const char* name, char data) = 0;
    /// Stores a true/false value under a name (a new name goes to the end of the order, an
    /// existing one keeps its place).
    /// @param name the value's name.
    /// @param data the value.
    /// @return 0, or -1 for a null name or when no value was made.
    virtual int SetBool(const char* name, bool data) = 0;
    /// Stores the given value (the group takes its own reference); -1 for a null or empty
    /// name or a null value.
    /// @param name the value's name.
    /// @param value the value.
    /// @return 0 or -1.
    virtual int SetValue(const char* name, IZtRobotDataValue* value) = 0;
    /// The value stored under a name.
    /// @param name the value's name.
    /// @param value receives the value with a new reference for the caller.
    /// @return 0; -1 for a null, empty or missing name.
    virtual int GetValue(const char* name, IZtRobotDataValue** value) = 0;
    /// @param name a name.
    /// @return whether a value is stored under it.
    virtual bool HasValue(const char* name) = 0;
    /// Removes the value stored under a name.
    /// @param name the value's name.
    /// @return 0; -1 for a missing name.
    virtual int RemoveValue(const char* name) = 0;
    /// Removes every value.
    /// @return 0.
    virtual int RemoveAll() = 0;
    /// Lists the values.
    /// @param list the caller's list; one entry per value is appended, in insertion order.
    /// @return the list's size.
    virtual uint32 GetValueList(std::vector<SZtRobotValueInfo>& list) = 0;
    /// @param name the value's name.
    /// @return the value's type code, 0 for a missing name.
    virtual uint32 GetValueType(const char* name) = 0;

    /// The true/false value stored under a name.
    /// @param name the value's name.
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type or a missing
    ///        name; may be null.
    /// @return the value; 0 on a mismatch.
    virtual bool GetBool(const char* name, uint32* error) = 0;
    /// The char value stored under a name.
    /// @param name the value's name.
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type or a missing
    ///        name; may be null.
    /// @return the value; 0 on a mismatch.
    virtual char GetChar(const char* name, uint32* error) = 0;
    /// The unsigned char value stored under a name.
    /// @param name the value's name.
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type or a missing
    ///        name; may be null.
    /// @return the value; 0 on a mismatch.
    virtual unsigned char GetUChar(const char* name, uint32* error) = 0;
    /// The short value stored under a name.
    /// @param name the value's name.
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type or a missing
    ///        name; may be null.
    /// @return the value; 0 on a mismatch.
    virtual short GetShort(const char* name, uint32* error) = 0;
    /// The unsigned short value stored under a name.
    /// @param name the value's name.
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type or a missing
    ///        name; may be null.
    /// @return the value; 0 on a mismatch.
    virtual unsigned short GetUShort(const char* name, uint32* error) = 0;
    /// The int value stored under a name.
    /// @param name the value's name.
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type or a missing
    ///        name; may be null.
    /// @return the value; 0 on a mismatch.
    virtual int GetInt(const char* name, uint32* error) = 0;
    /// The unsigned int value stored under a name.
    /// @param name the value's name.
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type or a missing
    ///        name; may be null.
    /// @return the value; 0 on a mismatch.
    virtual unsigned int GetUint(const char* name, uint32* error) = 0;
    /// The float value stored under a name.
    /// @param name the value's name.
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type or a missing
    ///        name; may be null.
    /// @return the value; 0 on a mismatch.
    virtual float GetFloat(const char* name, uint32* error) = 0;
    /// The double value stored under a name.
    /// @param name the value's name.
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type or a missing
    ///        name; may be null.
    /// @return the value; 0 on a mismatch.
    virtual double GetDouble(const char* name, uint32* error) = 0;
    /// The long long value stored under a name.
    /// @param name the value's name.
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type or a missing
    ///        name; may be null.
    /// @return the value; 0 on a mismatch.
    virtual long long GetLonglong(const char* name, uint32* error) = 0;
    /// The unsigned long long value stored under a name.
    /// @param name the value's name.
    /// @param error receives 0, or ZtRobotValueTypeMismatch for another type or a missing
    ///        name; may be null.
    /// @return the value; 0 on a mismatch.
    virtual unsigned long long GetULonglong(const char* name, uint32* error) = 0;
    /// The text stored under a name.
    /// @param name the value's name.
    /// @param error receives 0, or ZtRobotValueTypeMismatch; may be null.
    /// @return the text, owned by the value; null on a mismatch.
    virtual const char* GetString(const char* name, uint32* error) = 0;
    /// The bytes stored under a name.
    /// @param name the value's name.
    /// @param length receives the byte count; may be null.
    /// @param error receives 0, or ZtRobotValueTypeMismatch; may be null.
    /// @return the bytes, owned by the value; null on a mismatch.
    virtual const uint8* GetBlock(const char* name, uint32* length, uint32* error) = 0;

    /// Empties this group and fills it with clones of other's values, in other's order.
    /// @param other the group to copy (no reference passes).
    virtual void CopyFrom(IZtRobotDataValueGroup* other) = 0;
    /// @return a new group with clones of this group's values, with one reference for the
    ///         caller.
    virtual IZtRobotDataValueGroup* Clone() = 0;
};

extern "C" {

/// An empty group whose values come from the process-wide value pool; false (and *group
/// unset) when that pool does not exist. Any thread.
/// @param group receives the group with one reference for the caller.
/// @return whether it was made.
ZTROBOT_KERNEL_API bool ZtCreateRobotValueDataGroup(IZtRobotDataValueGroup** group);

} // extern "C"
