#pragma once

#include <ZtRobotPoseData/FingerData.h>

#include <array>
#include <cstddef>

// The fields of a pose, declared once: the window's rows (label, spin box, slider and their
// ranges), the list text, the file's keys and the order of the values sent to the hand all
// come from these entries.
struct PoseField
{
    int32_t FingerData::*member;
    const char* key;     // the JSON key, also the field's name in messages
    const char* control; // the window's widgets are label_<control>, spinBox_<control>, slider_<control>
    const char* label;   // the row's label text, without the colon
    const char* finger;  // the finger the list text shows it under; none for the delay
    const char* suffix;  // shown after the number in the spin box
    int32_t minimum;     // the range the window offers and a loaded file is held to
    int32_t maximum;

    int32_t of(const FingerData& pose) const { return pose.*member; }
    void set(FingerData& pose, int32_t value) const { pose.*member = value; }
};

namespace PoseFields {

// The seven joints in FingerData field order: the window's rows top to bottom and the
// order of the seven values in the hand's records.
inline constexpr std::array<PoseField, FingerData::kJointCount> kJoints = {{
    {&FingerData::thumbBend, "thumbBend", "thumb_bend", "拇指弯曲", "拇指", "", 0, FingerData::kMaxAngle},
    {&FingerData::indexBend, "indexBend", "index_bend", "食指弯曲", "食指", "", 0, FingerData::kMaxAngle},
    {&FingerData::middleBend, "middleBend", "middle_bend", "中指弯曲", "中指", "", 0, FingerData::kMaxAngle},
    {&FingerData::ringBend, "ringBend", "ring_bend", "无名指弯曲", "无名指", "", 0, FingerData::kMaxAngle},
    {&FingerData::pinkyBend, "pinkyBend", "pinky_bend", "小指弯曲", "小指", "", 0, FingerData::kMaxAngle},
    {&FingerData::thumbSide, "thumbSide", "thumb_side", "拇指侧摆", "拇指", "", 0, FingerData::kMaxAngle},
    {&FingerData::thumbOpen, "thumbOpen", "thumb_open", "拇指张合", "拇指", "", 0, FingerData::kMaxAngle},
}};

// The hold time of a pose; its range is the window's delay controls'.
inline constexpr PoseField kDelay = {
    &FingerData::delayMs, "delayMs", "delay", "延时", nullptr, "ms", 100, 5000};

// Every field of a pose: the seven joints, then the delay.
inline constexpr std::array<const PoseField*, FingerData::kJointCount + 1> kAll = {
    &kJoints[0], &kJoints[1], &kJoints[2], &kJoints[3], &kJoints[4], &kJoints[5], &kJoints[6], &kDelay};

} // namespace PoseFields
