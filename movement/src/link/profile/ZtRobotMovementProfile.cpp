#include "profile/ZtRobotMovementProfile.h"

#include "ZtPlatform.h"
#include "ZtPlatformFiles.h"
#include "ZtPlatformProfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZtRobotMovementProfile {

const char kDefaultServer[kServerSize] = "192.168.20.30";

namespace {

constexpr char kProfileFileName[] = "Profile.ini";
// The organisation's folder under the user's configuration folder (as the operator's program
// keeps its data under the user's data folder).
constexpr char kUserProfileFolder[] = "ZentorRobot";
#ifndef _WIN32
constexpr char kSystemProfile[] = "/etc/ztrobot/Profile.ini";
#endif
// The template an installation keeps (in the Windows installer's layout), relative to the
// folder above the programs' folder; and the most of it that is read.
#ifdef _WIN32
constexpr char kInstalledTemplate[] = "share\\ZtRobot\\Profile.ini";
#else
constexpr char kInstalledTemplate[] = "share/ZtRobot/Profile.ini";
#endif
constexpr uint64_t kMaxTemplateBytes = 64 * 1024;

// Room for any value a hand-edited file may hold; a longer one is refused, not cut.
constexpr uint32 kValueBufferSize = 256;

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
    const std::string folder = ZtPlatform::ExecutableDir();
    return folder.empty() ? std::string() : folder + "/" + kProfileFileName;
}

namespace {

// The user's profile; "" when the user's folder is unknown.
std::string UserProfilePath()
{
#ifdef _WIN32
    // %LOCALAPPDATA%: the installer's programs folder is not the user's to edit, and the
    // settings belong to this machine's controller, so they do not roam with the account.
    const std::string userConfig = ZtPlatform::UserDataDir();
#else
    const std::string userConfig = ZtPlatform::UserConfigDir();
#endif
    return userConfig.empty() ? std::string()
                              : userConfig + ZT_PLATFORM_SEPARATOR + kUserProfileFolder +
                                    ZT_PLATFORM_SEPARATOR + kProfileFileName;
}

} // namespace

std::vector<std::string> ProfileSearchPaths()
{
    std::vector<std::string> paths;
    // Without the program's folder the file that would come first is unknown: none is read.
    if (DefaultProfilePath().empty())
        return paths;
    paths.push_back(DefaultProfilePath());
    if (!UserProfilePath().empty())
        paths.push_back(UserProfilePath());
#ifndef _WIN32
    paths.push_back(kSystemProfile);
#endif
    return paths;
}

std::string InstalledTemplatePath()
{
    const std::string folder = ZtPlatform::ExecutableDir();
    return folder.empty() ? std::string()
                          : folder + ZT_PLATFORM_SEPARATOR ".." ZT_PLATFORM_SEPARATOR + kInstalledTemplate;
}

std::string FindProfile()
{
    const std::vector<std::string> paths = ProfileSearchPaths();
    for (const std::string& path : paths)
        if (ZtPlatform::GetPathKind(path.c_str()) == ZtPlatform::PathKind::File)
            return path;
    // None anywhere: an installed program makes the user's own from the installation's
    // template (the installer may have run as another account, which got it instead). The
    // file is for the user alone, as every settings file.
    const std::string user = UserProfilePath();
    if (!paths.empty() && !user.empty()) {
        std::string content;
        const size_t folderEnd = user.find_last_of("/\\");
        if (ZtPlatform::ReadWholeFile(InstalledTemplatePath(), kMaxTemplateBytes, content) &&
            ZtPlatform::MakeDirectories(user.substr(0, folderEnd), 0700) &&
            ZtPlatform::ReplaceFileAtomically(user, content, 0600))
            return user;
    }
    return DefaultProfilePath();
}

void Read()
{
    ReadFrom(FindProfile().c_str());
}

void ReadFrom(const char* path, bool named)
{
    g_settings.Path = path;
    g_settings.FileFound = ZtPlatform::GetPathKind(path) == ZtPlatform::PathKind::File;
    // A profile is read or refused, never replaced by the built-in address behind the user's
    // back: one that is there but unreadable may well name another controller.
    const char* unreadable = nullptr;
    if (*path == '\0')
        unreadable = "the program's own folder cannot be determined, so its Profile.ini cannot be found";
    else if (named && !g_settings.FileFound)
        unreadable = "the profile named by the caller is not there (or is not a file)";
    else if (ZtPlatform::CheckProfile(path) == ZtPlatform::FileReadResult::Failed)
        unreadable = "the profile cannot be read, or its text is not UTF-8, UTF-16 with a byte-order "
                     "mark or the ANSI code page";
    if (unreadable != nullptr) {
        g_settings.Refusal = unreadable;
        g_settings.Server[0] = '\0';
        g_settings.Port = 0;
        g_settings.EnableMotorInfo = 0;
        return;
    }
    // Both values are read whole and checked whole: a value cut to fit, or a number read up
    // to its first non-digit, would reach another address than the one written.
    char server[kValueBufferSize];
    char port[kValueBufferSize];
    char defaultPort[16];
    std::snprintf(defaultPort, sizeof(defaultPort), "%u", kDefaultPort);
    // A named profile has no defaults to fall back on: a key it lacks reads as "".
    const uint32 serverLength = ZtPlatform::GetProfileString("NetWork", "Server", named ? "" : kDefaultServer,
                                                             server, sizeof(server), path);
    const uint32 portLength =
        ZtPlatform::GetProfileString("NetWork", "Port", named ? "" : defaultPort, port, sizeof(port), path);
    // A comment behind a value is the reader's, not part of the address.
    const std::string serverValue = WithoutTrailingComment(server);
    const std::string portValue = WithoutTrailingComment(port);
    std::snprintf(server, sizeof(server), "%s", serverValue.c_str());
    std::snprintf(port, sizeof(port), "%s", portValue.c_str());
    g_settings.Refusal.clear();
    if (named && (server[0] == '\0' || port[0] == '\0'))
        g_settings.Refusal = "the profile named by the caller has no [NetWork] section with Server and Port "
                             "(it may not be a profile at all)";
    else if (serverLength >= sizeof(server) - 1 || !IsHostAddress(server))
        g_settings.Refusal = std::string("Server=\"") + server +
                             (serverLength >= sizeof(server) - 1 ? "...\"" : "\"") +
                             " is not the dotted IPv4 address of one host";
    else if (portLength >= sizeof(port) - 1 || !IsPortNumber(port))
        g_settings.Refusal = std::string("Port=\"") + port + "\" is not a port number from 1 to 65535";
    if (g_settings.Refusal.empty()) {
        std::memcpy(g_settings.Server, server, std::strlen(server) + 1);
        g_settings.Port = static_cast<uint32>(std::strtoul(port, nullptr, 10));
    } else {
        g_settings.Server[0] = '\0';
        g_settings.Port = 0;
    }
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

namespace ZtRobotMovementProfile {

bool IsHostAddress(const char* text)
{
    if (!IsIpv4Address(text))
        return false;
    const unsigned long first = std::strtoul(text, nullptr, 10);
    // 0/8 is "this network" (0.0.0.0 reaches the local machine); 224/4 multicast, 240/4
    // reserved, 255.255.255.255 the broadcast address: none of them is one host.
    return first != 0 && first < 224;
}

std::string WithoutTrailingComment(const std::string& value)
{
    size_t end = value.size();
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == ';' || value[i] == '#') {
            // Only at the start or behind blanks: a value that runs straight into the mark
            // stays whole.
            if (i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t')
                end = i;
            break;
        }
    }
    while (end > 0 && (value[end - 1] == ' ' || value[end - 1] == '\t'))
        --end;
    return value.substr(0, end);
}

bool IsPortNumber(const char* text)
{
    if (text == nullptr || *text == '\0')
        return false;
    unsigned long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        if (value > 65535)
            return false;
    }
    return value >= 1;
}

} // namespace ZtRobotMovementProfile
