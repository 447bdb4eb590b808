#pragma once

// Little-endian field access for wire bytes. Every frame and payload field is encoded and
// decoded through these, byte by byte, so host order and alignment never matter.

#include <ZtRobotKernel/ZtRobotTypes.h>

#include <cstring>

namespace ZtRobotByteOrder {

inline void PutU8(uint8* out, uint8 value)
{
    out[0] = value;
}

inline void PutU16(uint8* out, uint16 value)
{
    out[0] = static_cast<uint8>(value);
    out[1] = static_cast<uint8>(value >> 8);
}

inline void PutU32(uint8* out, uint32 value)
{
    out[0] = static_cast<uint8>(value);
    out[1] = static_cast<uint8>(value >> 8);
    out[2] = static_cast<uint8>(value >> 16);
    out[3] = static_cast<uint8>(value >> 24);
}

inline void PutI32(uint8* out, int32 value)
{
    PutU32(out, static_cast<uint32>(value));
}

inline void PutF32(uint8* out, float value)
{
    uint32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    PutU32(out, bits);
}

inline uint8 GetU8(const uint8* in)
{
    return in[0];
}

inline uint16 GetU16(const uint8* in)
{
    return static_cast<uint16>(in[0] | (in[1] << 8));
}

inline uint32 GetU32(const uint8* in)
{
    return static_cast<uint32>(in[0]) | (static_cast<uint32>(in[1]) << 8) |
           (static_cast<uint32>(in[2]) << 16) | (static_cast<uint32>(in[3]) << 24);
}

inline int32 GetI32(const uint8* in)
{
    return static_cast<int32>(GetU32(in));
}

inline float GetF32(const uint8* in)
{
    const uint32 bits = GetU32(in);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace ZtRobotByteOrder
