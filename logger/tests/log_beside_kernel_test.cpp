/*
 * Checks that Init succeeds when the logger library sits beside the kernel library in a host.
 */
#include <ZtRobotKernel/ZtRobotLogUtils.h>

#include <gtest/gtest.h>

namespace {

TEST(LogFacadeInAHost, FindsTheLoggerBesideTheKernelLibrary)
{
    ASSERT_EQ(0, ZtRobotLogUtils::Init());
    ZtRobotLogUtils::PrintLog(1, "host line");
    ZtRobotLogUtils::Destroy();
}

} // namespace
