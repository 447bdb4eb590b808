/*
 * Builds the hand's record from a pose in a zeroed local copy, and writes it to the caller only
 * after every value has passed its check.
 */
#include <ZtRobotPoseData/HandPose.h>

#include <ZtRobotPoseData/PoseFields.h>

#include <cstddef>

namespace ZtRobotPoseUtils {

bool toHandPose(const FingerData& pose, SZtRobotHandPose& record)
{
    // Because the record is filled in a copy, a refusal partway through leaves the caller's record
    // as it was.
    SZtRobotHandPose converted = {};
    for (std::size_t i = 0; i < PoseFields::kJoints.size(); ++i) {
        const int32_t angle = PoseFields::kJoints[i].of(pose);
        if (angle < 0 || angle > ZtRobotHandUtils::kMaxAngle)
            return false;
        // With the angle held to 0..180, multiplying by kAngleScale fits the 16-bit field; the
        // tests show 180 becoming 1800.
        converted.value[i] = static_cast<uint16>(angle * ZtRobotHandUtils::kAngleScale);
    }
    if (pose.delayMs < 0 || pose.delayMs > ZtRobotHandUtils::kMaxDelayMs)
        return false;
    converted.delay = static_cast<uint16>(pose.delayMs);
    record = converted;
    return true;
}

} // namespace ZtRobotPoseUtils
