#pragma once

// Code-page conversions, byte dumps as text, hex text back to bytes, splitting.
// No shared state: every function may be called from any thread.

#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

#include <string>
#include <vector>

namespace ZtRobotStringUtils {

// Text in the system ANSI code page (GBK) to UTF-8. Bytes that are not valid GBK become '?'.
ZTROBOT_KERNEL_API std::string GbkToUtf8(const char* text);

// UTF-8 to the system ANSI code page (GBK); characters GBK cannot show become '?'.
ZTROBOT_KERNEL_API std::string UtfToGbk(const char* text);

// Wide text to the OEM code page (GBK); characters it cannot show become '?'.
ZTROBOT_KERNEL_API std::string WStringToString(const wchar_t* text);

// "0a ff": two lower-case hex digits per byte, one space between bytes.
ZTROBOT_KERNEL_API std::string Hex2String(const uint8* bytes, uint32 count);

// "10 255 05": each byte in decimal with at least two digits, one space between bytes.
ZTROBOT_KERNEL_API std::string Dec2String(const uint8* bytes, uint32 count);

// Space-separated tokens of one or two hex digits to bytes. Writes to out when it is not
// null (a null out only counts). Returns the number of bytes, or -1 at the first
// character that is neither a hex digit nor a space or at a token of three or more digits.
ZTROBOT_KERNEL_API int String2Hex(const char* text, uint8* out);

// Appends every non-empty piece between separators to out (not cleared first); pieces
// of any length are kept whole. Returns out.size() afterwards, or -1 for a null text.
ZTROBOT_KERNEL_API int SplitString(const char* text, char separator, std::vector<std::string>& out);

} // namespace ZtRobotStringUtils
