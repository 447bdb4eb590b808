#include "profile/ZtRobotMovementProfile.h"

#include "ZtPlatform.h"
#include "ZtPlatformProfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ZtRobotMovementProfile {

const char kDefaultServer[kServerSize] = "192.168.20.30";

namespace {

SZtRobotMovementSettings MakeDefaults()
{
    SZtRobotMovementSettings settings{};
    std::memcpy(settings.Server, kDefaultServer, sizeof(settings.Server));
    settings.Port = kDefaultPort;
    settings.EnableMotorInfo = 0;
    return settings;
}

SZtRobotMovementSettings g_settings = MakeDefaults();

} // namespace

std::string DefaultProfilePath()
{
    return ZtPlatform::ExecutableDir() + "/Profile.ini";
}

void Read()
{
    ReadFrom(DefaultProfilePath().c_str());
}

void ReadFrom(const char* path)
{
    g_settings.Path = path;
    ZtPlatform::GetProfileString("NetWork", "Server", kDefaultServer, g_settings.Server, kServerSize, path);
    g_settings.Port = static_cast<uint32>(
        ZtPlatform::GetProfileInt("NetWork", "Port", static_cast<int>(kDefaultPort), path));
    g_settings.EnableMotorInfo = ZtPlatform::GetProfileInt("Global", "EnableMotorInfo", 0, path);
    const int motorCount =
        std::min(ZtPlatform::GetProfileInt("Global", "MotorCount", 0, path), kMaxMotorCount);
    for (int i = 0; i < motorCount; ++i) {
        char section[64];
        std::snprintf(section, sizeof(section), "Motor%d", i);
        const int32 group = ZtPlatform::GetProfileInt(section, "GroupId", 0, path);
        const int32 motor = ZtPlatform::GetProfileInt(section, "MotorId", 0, path);
        g_settings.Motors.emplace_back(group, motor);
    }
}

const SZtRobotMovementSettings& Settings()
{
    return g_settings;
}

bool IsSupported(int32 group, int32 motor)
{
    if (g_settings.EnableMotorInfo == 0 || group == 0)
        return true;
    return std::find(g_settings.Motors.begin(), g_settings.Motors.end(), std::make_pair(group, motor)) !=
           g_settings.Motors.end();
}

bool IsIpv4Address(const char* text)
{
    if (text == nullptr)
        return false;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.')
            return false;
        int digits = 0;
        int value = 0;
        while (*p >= '0' && *p <= '9') {
            if (digits == 1 && value == 0)
                return false; // a leading zero reads as octal elsewhere
            value = value * 10 + (*p - '0');
            if (++digits > 3 || value > 255)
                return false;
            ++p;
        }
        if (digits == 0)
            return false;
    }
    return *p == '\0';
}

} // namespace ZtRobotMovementProfile
