// The library's exports. They run on the host's threads; Init and Uninit must not
// run concurrently with any other export (the host's contract), so the application
// pointer needs no lock beyond being atomic for the readers.

#include "app/ZtRobotMovementApplication.h"
#include "errors/ZtRobotErrorCodes.h"
#include "profile/ZtRobotMovementProfile.h"
#include "transfer/ZtRobotMovementDebugSwitch.h"

#include <ZtRobotKernel/ZtRobotVersion.h>
#include <ZtRobotMovement/ZtRobotMovement.h>
#include <ZtRobotMovement/ZtRobotMovementLinkStats.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

std::atomic<CZtRobotMovementApplication*> g_application{nullptr};
// Why the last start contacts nothing ("" when it read its profile or took the defaults).
// Written by a start, read by the same host thread.
std::string g_startError;

constexpr char kLibraryVersion[] = ZTROBOT_VERSION;

} // namespace

namespace {

void StartWithProfile(const std::string& profilePath, bool named)
{
    if (g_application.load() != nullptr)
        return;
    ZtRobotMovementProfile::ReadFrom(profilePath.c_str(), named);
    const ZtRobotMovementProfile::SZtRobotMovementSettings& settings = ZtRobotMovementProfile::Settings();
    g_startError.clear();
    if (!settings.Refusal.empty())
        g_startError = "the profile " + (settings.Path.empty() ? std::string("(no path)") : settings.Path) +
                       " is refused: " + settings.Refusal +
                       ". Nothing is contacted; name the controller in it, for example [NetWork] "
                       "Server=127.0.0.1 and Port=8088";
    auto* application = new CZtRobotMovementApplication();
    g_application.store(application);
    application->Start();
}

} // namespace

void ZtRobotMovementInit()
{
    StartWithProfile(ZtRobotMovementProfile::FindProfile(), false);
}

void ZtRobotMovementInitWithProfile(const char* profilePath)
{
    if (profilePath == nullptr || profilePath[0] == '\0')
        ZtRobotMovementInit();
    else
        StartWithProfile(profilePath, true);
}

void ZtRobotMovementUninit()
{
    CZtRobotMovementApplication* application = g_application.exchange(nullptr);
    delete application;
}

bool ZtCreateRobotRegisterSysCB(IZtRobotMovementSysCallBack* callback)
{
    CZtRobotMovementApplication* application = g_application.load();
    return application != nullptr && application->RegisterCallBack(callback);
}

bool ZtCreateRobotMovementFactory(IZtRobotMovementFactory** out)
{
    CZtRobotMovementApplication* application = g_application.load();
    if (application == nullptr)
        return false;
    return application->GetFactory(out);
}

bool VaRARavovMovementGetErrorCode(int code, char message[128])
{
    if (g_application.load() == nullptr || message == nullptr)
        return false;
    return ZtRobotErrorCodes::Lookup(code, message);
}

void ZtRobotMovementEnableDebugMode(bool enable)
{
    ZtRobotMovementDebugSwitch::SetEnabled(enable);
}

const char* ZtRobotMovementGetProfilePath()
{
    const ZtRobotMovementProfile::SZtRobotMovementSettings& settings = ZtRobotMovementProfile::Settings();
    return settings.FileFound ? settings.Path.c_str() : "";
}

const char* ZtRobotMovementGetStartError()
{
    return g_startError.c_str();
}

bool ZtRobotMovementAddLateAnswerCB(IZtRobotMovementLateAnswerCallBack* callback)
{
    CZtRobotMovementApplication* application = g_application.load();
    if (application == nullptr || callback == nullptr)
        return false;
    application->LateAnswerListeners().Add(callback);
    return true;
}

bool ZtRobotMovementRemoveLateAnswerCB(IZtRobotMovementLateAnswerCallBack* callback)
{
    CZtRobotMovementApplication* application = g_application.load();
    return application != nullptr && application->LateAnswerListeners().Remove(callback);
}

const char* ZtRobotMovementGetVersion()
{
    return kLibraryVersion;
}

bool ZtRobotMovementGetLinkStats(SZtRobotMovementLinkStats* stats)
{
    constexpr size_t kHeaderSize = offsetof(SZtRobotMovementLinkStats, Version) + sizeof(stats->Version);
    if (stats == nullptr || stats->Size < kHeaderSize)
        return false;
    CZtRobotMovementApplication* application = g_application.load();
    if (application == nullptr)
        return false;
    SZtRobotMovementLinkStats filled;
    std::memset(&filled, 0, sizeof(filled));
    application->GetLinkStats(&filled);
    // An older host's smaller struct gets the fields it knows; a newer host's larger one
    // keeps its extra fields as they were and learns from Version what was filled.
    const size_t size = stats->Size < sizeof(filled) ? stats->Size : sizeof(filled);
    filled.Size = stats->Size;
    filled.Version = ZT_MOVEMENT_LINK_STATS_VERSION;
    std::memcpy(stats, &filled, size);
    return true;
}
