#include <ZtRobotKernel/ZtRobotLogUtils.h>

#include "ZtPlatform.h"
#include "ZtPlatformFiles.h"

#include <ZtRobotTestSupport/TestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// With no "logs" folder possible beside the executable the logger writes to the user's
// state folder.
TEST(LoggerFolder, FallsBackToTheUserStateFolder)
{
    const std::string besideExe = ZtPlatform::ExecutableDir() + "/logs";
    std::error_code ignored;
    std::filesystem::remove(besideExe, ignored);
    {
        std::ofstream blocker(besideExe); // a file where the folder would go
        ASSERT_TRUE(blocker.good());
    }
#ifdef _WIN32
    // The user's local application-data folder, a Known Folder the environment does not move
    // (the test runs in a Wine prefix of its own).
    const std::string stateHome = ZtPlatform::UserStateDir();
    ASSERT_FALSE(stateHome.empty());
#else
    const ZtRobotTestSupport::CZtTempDir stateFolder("ztrobot-log-state");
    ASSERT_FALSE(stateFolder.Path().empty());
    const std::string stateHome = stateFolder.Path();
    ZtRobotTestSupport::SetEnv("XDG_STATE_HOME", stateHome.c_str());
#endif

    ASSERT_EQ(0, ZtRobotLogUtils::Init());
    ZtRobotLogUtils::PrintLog(1, "into the state folder");
    ZtRobotLogUtils::Destroy();

    const std::string exe = ZtPlatform::ExecutablePath();
    const std::string logFile =
        stateHome + "/ZtRobot/logs/" + exe.substr(exe.find_last_of("/\\") + 1) + ".log";
    std::ifstream file(logFile);
    std::string line;
    ASSERT_TRUE(std::getline(file, line)) << logFile;
    EXPECT_NE(std::string::npos, line.find("into the state folder"));

    file.close();
    std::filesystem::remove(besideExe, ignored);
#ifdef _WIN32
    std::filesystem::remove(logFile, ignored);
#endif
}

// A host that asks for the user's folder (an interpreter) gets it even where a "logs"
// folder beside the executable could be written, and nothing is made there.
TEST(LoggerFolder, HostAsksForTheUserStateFolder)
{
    const std::string besideExe = ZtPlatform::ExecutableDir() + "/logs";
    std::error_code ignored;
    std::filesystem::remove_all(besideExe, ignored);
#ifdef _WIN32
    const std::string stateHome = ZtPlatform::UserStateDir();
    ASSERT_FALSE(stateHome.empty());
#else
    const ZtRobotTestSupport::CZtTempDir stateFolder("ztrobot-log-host");
    const std::string stateHome = stateFolder.Path();
    ZtRobotTestSupport::SetEnv("XDG_STATE_HOME", stateHome.c_str());
#endif

    ZtRobotLogUtils::SetLogFolder(eZtRobotLogFolderUser);
    ASSERT_EQ(0, ZtRobotLogUtils::Init());
    ZtRobotLogUtils::PrintLog(1, "asked for the user's folder");
    ZtRobotLogUtils::Destroy();
    ZtRobotLogUtils::SetLogFolder(eZtRobotLogFolderProgram);

    const std::string exe = ZtPlatform::ExecutablePath();
    const std::string logFile =
        stateHome + "/ZtRobot/logs/" + exe.substr(exe.find_last_of("/\\") + 1) + ".log";
    std::ifstream file(logFile);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("asked for the user's folder")) << logFile;
    EXPECT_FALSE(std::filesystem::exists(besideExe));
    file.close();
#ifdef _WIN32
    std::filesystem::remove(logFile, ignored);
#endif
}

struct SReadLines
{
    std::vector<std::pair<int, std::string>> Lines;
    static void Read(void* context, int level, const char* text)
    {
        static_cast<SReadLines*>(context)->Lines.emplace_back(level, text);
    }
};

// A host's reader gets the lines of the levels it asks for, formatted, with or without a
// logger loaded, and none once it is taken away.
TEST(LogLineReader, GetsTheLevelsItAsksFor)
{
    static SReadLines read; // the facade may hold the pair until the process ends
    ZtRobotLogUtils::SetLineReader(&SReadLines::Read, &read, 1);
    ZtRobotLogUtils::PrintLog(1, "failure %d", 7);
    ZtRobotLogUtils::PrintLog(3, "trace %d", 8);
    ZtRobotLogUtils::SetLineReaderLevel(3);
    ZtRobotLogUtils::PrintLog(3, "trace %d", 9);
    ZtRobotLogUtils::SetLineReader(nullptr, nullptr, 5);
    ZtRobotLogUtils::PrintLog(1, "after the reader left");
    const std::vector<std::pair<int, std::string>> expected = {{1, "failure 7"}, {3, "trace 9"}};
    EXPECT_EQ(expected, read.Lines);
}

#ifndef _WIN32
TEST(SystemFolder, InstalledSoftwareFoldersOnly)
{
    for (const char* path :
         {"/usr", "/usr/bin", "/usr/local/bin", "/bin", "/sbin", "/lib64/x", "/opt/vendor/bin", "/etc"})
        EXPECT_TRUE(ZtPlatform::IsSystemFolder(path)) << path;
    for (const char* path : {"/home/user/venv/bin", "/usrx/bin", "/tmp", "/optional", "/", "", "/root/bin"})
        EXPECT_FALSE(ZtPlatform::IsSystemFolder(path)) << path;
}
#endif

} // namespace
