// The INI reader on arbitrary file content: typed reads of a few keys, including keys that
// are split at '/' and '\'.
#include <ZtRobotKernel/ZtRobotIniFileUtils.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process id keeps parallel fuzzing processes from sharing one file. The path is built
    // once, and each input rewrites the file and removes it afterwards.
    static const std::string path = "/tmp/zt-fuzz-ini-" + std::to_string(getpid()) + ".ini";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);

    // The keys cover each separator, several separators, a leading one, and brackets; each key
    // passes through all five typed getters with different defaults.
    static const char* const kKeys[] = {"NetWork/IP", "Global\\Debug", "a/b/c", "/x", "Motor1/Enable", "[/]"};
    for (const char* key : kKeys) {
        ZtRobotIniFileUtils::GetStringValue(key, path.c_str(), "default");
        ZtRobotIniFileUtils::GetIntValue(key, path.c_str(), -1);
        ZtRobotIniFileUtils::GetShortValue(key, path.c_str(), 3);
        ZtRobotIniFileUtils::GetFloatValue(key, path.c_str(), 1.5f);
        ZtRobotIniFileUtils::GetBoolValue(key, path.c_str(), true);
    }
    std::remove(path.c_str());
    return 0;
}
