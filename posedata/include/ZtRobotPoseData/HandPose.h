#pragma once

#include <ZtRobotPoseData/FingerData.h>

#include <ZtRobotMovement/ZtRobotMovementDevice.h>

// The one conversion from a pose to the hand's record, shared by the window and the
// command-line program.
namespace ZtRobotPoseUtils {

// Fills record with the seven angles x ZtRobotHandUtils::kAngleScale in field order and the delay. A pose
// whose value would not fit its 16-bit field unchanged (an angle outside 0..180, a delay outside 0..65535 ms)
// is refused: false, and record is left as it was.
bool toHandPose(const FingerData& pose, SZtRobotHandPose& record);

} // namespace ZtRobotPoseUtils
