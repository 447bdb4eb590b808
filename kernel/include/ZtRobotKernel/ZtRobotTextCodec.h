#pragma once

/// @file
/// Base64 with the standard alphabet and '=' padding, no line breaks. No shared state.

#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

/// Base64 coding.
namespace ZtRobotTextCodec {

/// Encodes bytes as Base64.
/// @param data the bytes.
/// @param length how many.
/// @param out the caller's buffer of 4 x ceil(length / 3) characters (no terminating NUL
///        is written).
/// @return the number of characters written; 0 for length < 1.
ZTROBOT_KERNEL_API int Base64Encode(const uint8* data, int length, char* out);

/// Decodes groups of four characters until the NUL or a padded group; out needs
/// 3 x ceil(strlen(text) / 4) bytes. A character outside the alphabet counts as all bits
/// set. A short last group of 2 or 3 characters gives 1 or 2 bytes; 1 character gives none.
/// @param text the Base64 text, zero-terminated.
/// @param out the caller's buffer.
/// @return the number of bytes written.
ZTROBOT_KERNEL_API int Base64Decode(const char* text, uint8* out);

} // namespace ZtRobotTextCodec
