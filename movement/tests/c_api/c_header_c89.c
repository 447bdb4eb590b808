/* The C interface's header in strict C89 with every warning an error: the oldest C a host's
 * compiler may speak. Compiled only. */

#include <ZtRobotMovement/ZtRobotMovementC.h>

int ZtCHeaderC89Compiles(void);

int ZtCHeaderC89Compiles(void)
{
    SZtRobotCHandPose pose;
    SZtRobotMovementLinkStats stats;
    enum EZtRobotMovementError code = ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    pose.delay = 0;
    stats.Size = sizeof(stats);
    return (int)code + (int)pose.delay + (int)stats.Size;
}
