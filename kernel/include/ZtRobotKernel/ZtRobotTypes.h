#pragma once

/// @file
/// Fixed-width names used throughout the kernel and movement interfaces.
#include <cstdint>

typedef std::uint8_t uint8;   ///< unsigned 8 bits
typedef std::int8_t int8;     ///< signed 8 bits
typedef std::uint16_t uint16; ///< unsigned 16 bits
typedef std::int16_t int16;   ///< signed 16 bits
typedef std::uint32_t uint32; ///< unsigned 32 bits
typedef std::int32_t int32;   ///< signed 32 bits
typedef std::uint64_t uint64; ///< unsigned 64 bits
typedef std::int64_t int64;   ///< signed 64 bits
