#pragma once

/// @file
/// @brief The dexterous hand's facts, declared once: which groups are hands, its seven
/// joints (order and names), the unit of a joint value in the hand's records and the ranges
/// the hand takes. The SDK's pose record (SZtRobotHandPose), the pose library, the
/// command-line program, the operator's window, the controller simulator and the Python
/// module all take them from here.

#include <ZtRobotKernel/ZtRobotTypes.h>

/// @brief The hand's facts and the small conversions that follow from them.
namespace ZtRobotHandUtils {

/// @brief Group id of the right hand (the factory's GetHandDevice and the wire's group).
constexpr uint8 kRightHandId = 1;
/// @brief Group id of the left hand.
constexpr uint8 kLeftHandId = 2;
/// @brief How many hands a robot has; their ids are 1..kHandCount.
constexpr int kHandCount = 2;

/// @brief The seven joints of a hand in the order of the values of every hand record
/// (SZtRobotHandPose::value, SetFingerPosition, GetFingerPosition): finger index = joint.
enum EZtRobotHandJoint
{
    ZT_HAND_JOINT_THUMB_BEND = 0,  ///< Thumb bend.
    ZT_HAND_JOINT_INDEX = 1,       ///< Index finger bend.
    ZT_HAND_JOINT_MIDDLE = 2,      ///< Middle finger bend.
    ZT_HAND_JOINT_RING = 3,        ///< Ring finger bend.
    ZT_HAND_JOINT_LITTLE = 4,      ///< Little finger bend.
    ZT_HAND_JOINT_THUMB_SIDE = 5,  ///< Thumb sideways swing.
    ZT_HAND_JOINT_THUMB_SPREAD = 6 ///< Thumb opening away from the palm.
};

/// @brief How many joints (and values in a hand record) a hand has.
constexpr int kJointCount = 7;

/// @brief The joints' names in record order, as the SDK's users see them (the Python
/// module's attribute names, for one): lower case, words joined by '_'.
inline constexpr const char* kJointNames[kJointCount] = {"thumb_bend", "index",      "middle",      "ring",
                                                         "little",     "thumb_side", "thumb_spread"};

/// @brief A joint value in a hand record is this many times the angle in degrees (tenths
/// of a degree).
constexpr int kAngleScale = 10;
/// @brief The largest angle of a joint in degrees; the smallest is 0.
constexpr int kMaxAngle = 180;
/// @brief The longest time in milliseconds a pose of a preset sequence can hold (its
/// 16-bit delay field); the shortest is 0.
constexpr int kMaxDelayMs = 0xFFFF;

/// @brief Whether an id names one of the hands.
/// @param groupId A group id.
/// @return True for kRightHandId and kLeftHandId.
constexpr bool IsHandId(int groupId)
{
    return groupId == kRightHandId || groupId == kLeftHandId;
}

/// @brief A joint's name.
/// @param joint The joint's index in record order (EZtRobotHandJoint).
/// @return Its name from kJointNames, or "" for an index outside 0..kJointCount-1.
constexpr const char* JointName(int joint)
{
    return joint >= 0 && joint < kJointCount ? kJointNames[joint] : "";
}

} // namespace ZtRobotHandUtils
