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
        stateHome + "/ZentorRobot/logs/" + exe.substr(exe.find_last_of("/\\") + 1) + ".log";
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
        stateHome + "/ZentorRobot/logs/" + exe.substr(exe.find_last_of("/\\") + 1) + ".log";
    std::ifstream file(logFile);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("asked for the user's folder")) << logFile;
    EXPECT_FALSE(std::filesystem::exists(besideExe));
    file.close();
#ifdef _WIN32
    std::filesystem::remove(logFile, ignored);
#endif
}

std::string ProgramLogName()
{
    const std::string exe = ZtPlatform::ExecutablePath();
    return exe.substr(exe.find_last_of("/\\") + 1) + ".log";
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The folder the user chose comes first, then ZTROBOT_LOG_DIR, then logs/ beside the
// program; a choice that cannot be written (a file stands there) is passed over. Chosen
// folders are made with their missing parents.
TEST(LoggerFolder, ChosenFolderThenVariableThenBesideTheProgram)
{
    const ZtRobotTestSupport::CZtTempDir temp("ztrobot-log-chosen");
    ASSERT_FALSE(temp.Path().empty());
    const std::string besideExe = ZtPlatform::ExecutableDir() + "/logs";
    const std::string blocked = temp.Path() + "/blocked";
    std::ofstream(blocked) << "a file, not a folder";
    struct SCase
    {
        const char* chosen;   // under temp, "" for none
        const char* variable; // under temp, "" for none
        const char* expected; // under temp, "" for beside the program
    };
    const SCase cases[] = {
        {"option/made/here", "", "option/made/here"},
        {"", "variable", "variable"},
        {"option", "variable", "option"},
        {"blocked", "variable", "variable"},
        {"", "", ""},
    };
    for (const SCase& one : cases) {
        std::error_code ignored;
        std::filesystem::remove_all(besideExe, ignored);
        const std::string chosen = *one.chosen ? temp.Path() + "/" + one.chosen : std::string();
        const std::string variable = *one.variable ? temp.Path() + "/" + one.variable : std::string();
        ZtRobotTestSupport::SetEnv("ZTROBOT_LOG_DIR", *one.variable ? variable.c_str() : nullptr);
        ZtRobotLogUtils::SetLogDirectory(chosen.c_str());
        ASSERT_EQ(0, ZtRobotLogUtils::Init());
        ZtRobotLogUtils::PrintLog(1, "case %s|%s", one.chosen, one.variable);
        ZtRobotLogUtils::Destroy();
        ZtRobotLogUtils::SetLogDirectory(nullptr);
        ZtRobotTestSupport::SetEnv("ZTROBOT_LOG_DIR", nullptr);

        const std::string folder = *one.expected ? temp.Path() + "/" + one.expected : besideExe;
        const std::string logFile = folder + "/" + ProgramLogName();
        const std::string text = ReadWhole(logFile);
        EXPECT_NE(std::string::npos, text.find(std::string("case ") + one.chosen + "|" + one.variable))
            << logFile << " for " << one.chosen << "|" << one.variable;
        EXPECT_EQ(!*one.expected, std::filesystem::exists(besideExe)) << one.chosen << "|" << one.variable;
        std::filesystem::remove(logFile, ignored);
    }
    std::error_code ignored;
    std::filesystem::remove_all(besideExe, ignored);
}

// Every file the rotation starts begins with the run's first line (the movement library's
// line naming program, version, profile and controller), so each file says what wrote it.
TEST(LoggerFolder, EachRotatedFileBeginsWithTheRunsFirstLine)
{
    const ZtRobotTestSupport::CZtTempDir temp("ztrobot-log-rotate");
    ASSERT_FALSE(temp.Path().empty());
    ZtRobotLogUtils::SetLogDirectory(temp.Path().c_str());
    ASSERT_EQ(0, ZtRobotLogUtils::Init());
    ZtRobotLogUtils::SetLogDirectory(nullptr);
    ZtRobotLogUtils::SetLogParam(3, 2);
    ZtRobotLogUtils::PrintLog(3, "Movement: the program, its version, profile and controller");
    // A little over one file's 10 MiB.
    const std::string filler(1000, 'x');
    for (int line = 0; line < 11000; ++line)
        ZtRobotLogUtils::PrintLog(3, "%05d %s", line, filler.c_str());
    ZtRobotLogUtils::Destroy();

    const std::string current = temp.Path() + "/" + ProgramLogName();
    std::ifstream file(current);
    std::string first;
    ASSERT_TRUE(std::getline(file, first)) << current;
    EXPECT_EQ("Movement: the program, its version, profile and controller (continued)", first);
    std::string next;
    ASSERT_TRUE(std::getline(file, next));
    EXPECT_NE(std::string::npos, next.find(" 10")) << next; // the lines after the rotation
    const std::string rotated = current.substr(0, current.size() - 4) + ".1.log";
    std::ifstream older(rotated);
    ASSERT_TRUE(std::getline(older, first)) << rotated;
    EXPECT_NE(std::string::npos, first.find("] Movement: the program, its version")) << first;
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
