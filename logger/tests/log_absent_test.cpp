/*
 * Checks that with no logger library to load, Init fails with -1 each time and every other logging
 * call still returns quietly.
 */
#include <ZtRobotKernel/ZtRobotLogUtils.h>

#include <gtest/gtest.h>

namespace {

TEST(LogFacadeWithoutLogger, EverythingWorksAndLogsNothing)
{
    EXPECT_EQ(-1, ZtRobotLogUtils::Init());
    EXPECT_EQ(-1, ZtRobotLogUtils::Init());
    ZtRobotLogUtils::SetLogParam(4, 4);
    ZtRobotLogUtils::PrintLog(1, "nobody hears %s", "this");
    ZtRobotLogUtils::Destroy(); // no successful Init to undo
}

} // namespace
