// Uses the installed SDK the way a host program does, without starting the link.
#include <ZtRobotMovement/ZtRobotMovement.h>

#include <cstdio>

int main()
{
    char message[128] = {};
    const bool known = VaRARavovMovementGetErrorCode(-6, message);
    std::printf("movement consumer: SDK %s, code -6: %s\n", ZtRobotMovementGetVersion(), known ? message : "?");
    return known ? 0 : 1;
}
