/*
 * Implements FingerData's joint access, validity check and equality through the PoseFields table,
 * so they follow the field order declared there instead of naming each member.
 */
#include <ZtRobotPoseData/FingerData.h>

#include <ZtRobotPoseData/PoseFields.h>

#include <cstddef>

FingerData::FingerData(int32_t thumbBend_, int32_t indexBend_, int32_t middleBend_, int32_t ringBend_,
                       int32_t pinkyBend_, int32_t thumbSide_, int32_t thumbOpen_, int32_t delayMs_)
    : thumbBend(thumbBend_), indexBend(indexBend_), middleBend(middleBend_), ringBend(ringBend_),
      pinkyBend(pinkyBend_), thumbSide(thumbSide_), thumbOpen(thumbOpen_), delayMs(delayMs_)
{}

int32_t FingerData::joint(int index) const
{
    if (index < 0 || index >= kJointCount)
        return 0;
    return PoseFields::kJoints[static_cast<size_t>(index)].of(*this);
}

bool FingerData::isValid() const
{
    for (int i = 0; i < kJointCount; ++i) {
        if (static_cast<uint32_t>(joint(i)) > static_cast<uint32_t>(kMaxAngle))
            return false;
    }
    // No upper bound is placed on the delay here, so 1000000 ms is valid; toHandPose separately
    // refuses delays above 65535.
    return delayMs >= 0;
}

bool FingerData::operator==(const FingerData& other) const
{
    // kAll includes the delay, so two poses that differ only in hold time compare unequal.
    for (const PoseField* field : PoseFields::kAll) {
        if (field->of(*this) != field->of(other))
            return false;
    }
    return true;
}
