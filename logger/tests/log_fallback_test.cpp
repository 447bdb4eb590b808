#include <ZtRobotKernel/ZtRobotLogUtils.h>

#include "ZtPlatform.h"

#include <ZtRobotTestSupport/TestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// With no "logs" folder possible beside the executable the logger writes to the user's
// state folder.
TEST(LoggerFolder, FallsBackToTheUserStateFolder)
{
    const std::string besideExe = ZtPlatform::ExecutableDir() + "/logs";
    rmdir(besideExe.c_str());
    std::remove(besideExe.c_str());
    {
        std::ofstream blocker(besideExe); // a file where the folder would go
        ASSERT_TRUE(blocker.good());
    }
    const ZtRobotTestSupport::CZtTempDir stateFolder("ztrobot-log-state");
    ASSERT_FALSE(stateFolder.Path().empty());
    const std::string stateHome = stateFolder.Path();
    setenv("XDG_STATE_HOME", stateHome.c_str(), 1);

    ASSERT_EQ(0, ZtRobotLogUtils::Init());
    ZtRobotLogUtils::PrintLog(1, "into the state folder");
    ZtRobotLogUtils::Destroy();

    const std::string exe = ZtPlatform::ExecutablePath();
    const std::string logFile = stateHome + "/ZtRobot/logs/" + exe.substr(exe.find_last_of('/') + 1) + ".log";
    std::ifstream file(logFile);
    std::string line;
    ASSERT_TRUE(std::getline(file, line)) << logFile;
    EXPECT_NE(std::string::npos, line.find("into the state folder"));

    std::remove(besideExe.c_str());
}

} // namespace
