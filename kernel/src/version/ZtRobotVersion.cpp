// The kernel's run-time version: the project's version this library was built with.

#include <ZtRobotKernel/ZtRobotVersion.h>

const char* ZtRobotKernelGetVersion()
{
    return ZTROBOT_VERSION;
}
