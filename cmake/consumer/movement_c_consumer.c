/* A C host of the installed SDK, through its C package (ZtRobot::MovementC): the library's
 * version and one of its error texts, without starting it. */

#include <ZtRobotMovement/ZtRobotMovementC.h>

#include <stdio.h>

int main(void)
{
    char version[ZT_C_TEXT_SIZE];
    char text[ZT_C_TEXT_SIZE];
    if (ZtRobotCGetVersion(version, sizeof(version)) != ZT_MOVEMENT_OK ||
        ZtRobotCGetErrorText(ZT_MOVEMENT_ERR_TIMEOUT, text, sizeof(text)) != ZT_MOVEMENT_OK ||
        text[0] == '\0') {
        printf("the C interface did not answer\n");
        return 1;
    }
    printf("C interface of the movement library %s\n", version);
    return 0;
}
