#pragma once

/// @file
/// Code-page conversions, byte dumps as text, hex text back to bytes, splitting.
/// No shared state: every function may be called from any thread.

#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

#include <string>
#include <vector>

/// Text conversions and splitting.
namespace ZtRobotStringUtils {

/// Text in the system ANSI code page (GBK) to UTF-8.
/// @param text zero-terminated GBK text.
/// @return the UTF-8 text; bytes that are not valid GBK become '?'.
ZTROBOT_KERNEL_API std::string GbkToUtf8(const char* text);

/// UTF-8 to the system ANSI code page (GBK).
/// @param text zero-terminated UTF-8 text.
/// @return the GBK text; characters GBK cannot show become '?'.
ZTROBOT_KERNEL_API std::string UtfToGbk(const char* text);

/// Wide text to the OEM code page (GBK).
/// @param text zero-terminated wide text.
/// @return the GBK text; characters it cannot show become '?'.
ZTROBOT_KERNEL_API std::string WStringToString(const wchar_t* text);

/// Bytes as hex text, "0a ff": two lower-case hex digits per byte, one space between bytes.
/// @param bytes the bytes.
/// @param count how many.
/// @return the text.
ZTROBOT_KERNEL_API std::string Hex2String(const uint8* bytes, uint32 count);

/// Bytes as decimal text, "10 255 05": at least two digits per byte, one space between bytes.
/// @param bytes the bytes.
/// @param count how many.
/// @return the text.
ZTROBOT_KERNEL_API std::string Dec2String(const uint8* bytes, uint32 count);

/// Space-separated tokens of one or two hex digits to bytes.
/// @param text the hex text, zero-terminated.
/// @param out the caller's buffer, or null to count only.
/// @return the number of bytes, or -1 at the first character that is neither a hex digit
///         nor a space or at a token of three or more digits.
ZTROBOT_KERNEL_API int String2Hex(const char* text, uint8* out);

/// Splits text at a separator; pieces of any length are kept whole.
/// @param text the text, zero-terminated.
/// @param separator the separating character.
/// @param out the caller's list; every non-empty piece is appended (not cleared first).
/// @return out.size() afterwards, or -1 for a null text.
ZTROBOT_KERNEL_API int SplitString(const char* text, char separator, std::vector<std::string>& out);

} // namespace ZtRobotStringUtils
