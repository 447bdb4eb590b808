// String2Hex on arbitrary text: the byte count must agree with and without an output
// buffer, and never exceed the number of tokens the text can hold.
#include <ZtRobotKernel/ZtRobotStringUtils.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size); // stops at an inner NUL when read
    std::vector<uint8> out(text.size() / 2 + 1);
    const int counted = ZtRobotStringUtils::String2Hex(text.c_str(), nullptr);
    const int written = ZtRobotStringUtils::String2Hex(text.c_str(), out.data());
    if (counted != written || written > static_cast<int>(out.size()))
        std::abort();
    if (written > 0) {
        // Dumping the bytes again and reading them back gives the same bytes.
        const std::string dump = ZtRobotStringUtils::Hex2String(out.data(), static_cast<uint32>(written));
        std::vector<uint8> again(out.size());
        if (ZtRobotStringUtils::String2Hex(dump.c_str(), again.data()) != written ||
            !std::equal(again.begin(), again.begin() + written, out.begin()))
            std::abort();
    }
    return 0;
}
