// Base64Decode on arbitrary text: never reads past the terminator or writes past
// 3 x ceil(length / 4) bytes; encoding the result again and decoding gives it back.
#include <ZtRobotKernel/ZtRobotTextCodec.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t length = std::strlen(text.c_str());
    std::vector<uint8> decoded((length + 3) / 4 * 3);
    const int bytes = ZtRobotTextCodec::Base64Decode(text.c_str(), decoded.data());
    if (bytes < 0 || static_cast<size_t>(bytes) > decoded.size())
        std::abort();
    if (bytes > 0) {
        std::string encoded((static_cast<size_t>(bytes) + 2) / 3 * 4 + 1, '\0');
        const int characters = ZtRobotTextCodec::Base64Encode(decoded.data(), bytes, &encoded[0]);
        std::vector<uint8> again(decoded.size());
        encoded.resize(static_cast<size_t>(characters));
        if (ZtRobotTextCodec::Base64Decode(encoded.c_str(), again.data()) != bytes ||
            std::memcmp(again.data(), decoded.data(), static_cast<size_t>(bytes)) != 0)
            std::abort();
    }
    return 0;
}
