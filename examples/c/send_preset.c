/* Stores a three-pose preset in the right hand and reads it back: the SDK from C, as a host
 * built by Microsoft's compiler or a language that calls C functions uses it. Reads the
 * Profile.ini beside the program (or the user's one) for the controller's address, e.g. a
 * ZtRobotControllerSim on 127.0.0.1. */

#include <ZtRobotMovement/ZtRobotMovementC.h>

#include <stdio.h>

static int Report(const char* what, int32_t code)
{
    char text[ZT_C_TEXT_SIZE];
    if (ZtRobotCGetErrorText(code, text, sizeof(text)) != ZT_MOVEMENT_OK)
        snprintf(text, sizeof(text), "the controller's code");
    fprintf(stderr, "%s failed: %d (%s)\n", what, (int)code, text);
    return 1;
}

static int Run(void)
{
    /* Joint values in degrees x 10, thumb bend first; each pose held for its delay. */
    static const SZtRobotCHandPose kPoses[3] = {
        {{0, 0, 0, 0, 0, 0, 0}, 400},
        {{450, 600, 600, 600, 600, 200, 300}, 400},
        {{900, 1700, 1700, 1700, 1700, 400, 600}, 600},
    };
    SZtRobotCHandPose stored[8];
    uint32_t count = 0;
    ZtRobotCFactory factory = NULL;
    ZtRobotCHand right = NULL;
    int32_t code;

    if ((code = ZtRobotCWaitReady(10000)) != ZT_MOVEMENT_OK)
        return Report("waiting for the controller at the address in Profile.ini", code);
    /* Every handle opened is closed again; ZtRobotCStop closes any left. */
    if ((code = ZtRobotCOpenFactory(&factory)) != ZT_MOVEMENT_OK)
        return Report("opening the factory", code);
    if ((code = ZtRobotCFactoryGetHand(factory, ZT_C_RIGHT_HAND_ID, &right)) != ZT_MOVEMENT_OK)
        return Report("opening the right hand", code);
    if ((code = ZtRobotCHandEnable(right, 1)) != ZT_MOVEMENT_OK)
        return Report("enabling the hand", code);
    if ((code = ZtRobotCHandSendPreset(right, kPoses, 3)) != ZT_MOVEMENT_OK)
        return Report("sending the preset", code);
    if ((code = ZtRobotCHandGetPreset(right, stored, 8, &count)) != ZT_MOVEMENT_OK)
        return Report("reading the preset back", code);
    printf("the right hand stores %u poses\n", (unsigned)count);
    ZtRobotCClose(right);
    ZtRobotCClose(factory);
    return count == 3 ? 0 : 1;
}

int main(void)
{
    int result;
    ZtRobotCStart(NULL);
    result = Run();
    ZtRobotCStop();
    return result;
}
