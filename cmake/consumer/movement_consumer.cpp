// Uses the installed SDK the way a host program does, without starting the link.
#include <ZtRobotMovement/ZtRobotMovement.h>

#include <cstdio>
#include <cstring>

int main()
{
    // Messages are only handed out while the library runs; before that every code is unknown.
    char message[128] = {};
    const bool answered = VaRARavovMovementGetErrorCode(-7, message);
    std::printf("movement consumer: SDK %s, messages before start: %s\n", ZtRobotMovementGetVersion(),
                answered ? "answered (wrong)" : "none (as it should)");
    return !answered && std::strcmp(ZtRobotMovementGetVersion(), "1.0.0") == 0 ? 0 : 1;
}
