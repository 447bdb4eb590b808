#pragma once

// Private-profile (INI) files, as the libraries expect them: "[Section]" header lines,
// "key=value" lines, sections and keys matched without regard to case, surrounding blanks
// ignored, a missing file, section or key giving the caller's default. The file may be UTF-8
// (with or without a byte-order mark), UTF-16 LE or BE with its mark (read as UTF-8), or in
// the ANSI code page (read as its bytes); a rewrite keeps the form it found.

#include "ZtPlatformFiles.h"

#include <cstdint>

namespace ZtPlatform {

// Whether the profile at fileName is there and readable: Read; Missing when nothing is there;
// Failed when something is there that cannot be read whole or whose text cannot be decoded
// (broken UTF-16, NUL bytes without a byte-order mark), which every reader below would take
// for a file without the key, so a caller that must not fall back to defaults asks first.
FileReadResult CheckProfile(const char* fileName);

// Copies the value (or defaultValue when missing) into buffer, cut to size - 1 characters
// and always NUL-terminated when size > 0. Returns the number of characters copied.
uint32_t GetProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                          uint32_t size, const char* fileName);

// The value read as a decimal integer (an optional sign, then leading digits; anything
// after them is ignored), or defaultValue when the key is missing or has no digits.
int GetProfileInt(const char* section, const char* key, int defaultValue, const char* fileName);

// Sets key=value in section, creating the file, the section or the key as needed and
// keeping every other line as it was. A null value removes the key; a null key removes the
// section. The file is replaced atomically (see ReplaceFileAtomically: mode, owner and
// symbolic links are kept). Returns false, changing nothing, when the file cannot be
// written, or when it exists but cannot be read whole (no permission, not a regular file,
// too large): its other lines would be lost.
bool WriteProfileString(const char* section, const char* key, const char* value, const char* fileName);

} // namespace ZtPlatform
