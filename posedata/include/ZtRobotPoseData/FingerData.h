#pragma once

#include <ZtRobotMovement/ZtRobotMovementHand.h>

#include <cstdint>

// One hand pose: seven joint angles in degrees and the time the hand holds it.
// Plain value record; PoseFields.h describes each field (key, range, order).
struct FingerData
{
    int32_t thumbBend = 0;
    int32_t indexBend = 0;
    int32_t middleBend = 0;
    int32_t ringBend = 0;
    int32_t pinkyBend = 0;
    int32_t thumbSide = 0;
    int32_t thumbOpen = 0;
    int32_t delayMs = 0;

    // The hand's own facts, under the names the pose code has always used.
    static constexpr int kJointCount = ZtRobotHandUtils::kJointCount;
    static constexpr int32_t kMaxAngle = ZtRobotHandUtils::kMaxAngle;
    static constexpr int32_t kMaxHandDelayMs = ZtRobotHandUtils::kMaxDelayMs;

    FingerData() = default;
    FingerData(int32_t thumbBend, int32_t indexBend, int32_t middleBend, int32_t ringBend, int32_t pinkyBend,
               int32_t thumbSide, int32_t thumbOpen, int32_t delayMs);

    // The seven angles in field order (PoseFields::kJoints); 0 for another index.
    int32_t joint(int index) const;

    // Angles 0..180 (a negative angle fails the unsigned comparison), delay not negative.
    bool isValid() const;

    bool operator==(const FingerData& other) const;
    bool operator!=(const FingerData& other) const { return !(*this == other); }
};
