#include <ZtRobotKernel/ZtRobotLogUtils.h>

#include "ZtPlatform.h"
#include "ZtPlatformFiles.h"

#include <ZtRobotTestSupport/TestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace
