// Uses the installed SDK the way a host program does, without starting the link.
#include <ZtRobotMovement/ZtRobotMovement.h>

#include <cstdio>
#include <cstring>

int main()
{
    // Messages are only handed out while the library runs; before that every code is unknown.
    char message[128] = {};
    const bool answered = VaRARavovMovementGetErrorCode(-7, message);
    std::printf("movement consumer: headers %s, SDK %s, kernel %s, messages before start: %s\n",
                ZTROBOT_VERSION, ZtRobotMovementGetVersion(), ZtRobotKernelGetVersion(),
                answered ? "answered (wrong)" : "none (as it should)");
    // The headers and the libraries found at run time come from one release.
    return !answered && std::strcmp(ZtRobotMovementGetVersion(), ZTROBOT_VERSION) == 0 &&
                   std::strcmp(ZtRobotKernelGetVersion(), ZTROBOT_VERSION) == 0
               ? 0
               : 1;
}
