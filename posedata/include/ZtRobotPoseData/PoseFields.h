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
    // The range the window's controls offer: what the operator enters and edits.
    int32_t minimum;
    int32_t maximum;
    // The range a loaded file is held to: what the hand's record can take. Wider than the
    // window's for the delay, so a file's 0 or 8000 ms loads and saves as it was.
    int32_t loadMinimum;
    int32_t loadMaximum;

    int32_t of(const FingerData& pose) const { return pose.*member; }
    void set(FingerData& pose, int32_t value) const { pose.*member = value; }
};

namespace PoseFields {

// A joint: an angle in degrees, 0..180 in the window and in the hand's record alike.
constexpr PoseField joint(int32_t FingerData::*member, const char* key, const char* control,
                          const char* label, const char* finger)
{
    return {member, key, control, label, finger, "", 0, FingerData::kMaxAngle, 0, FingerData::kMaxAngle};
}

// The seven joints in FingerData field order: the window's rows top to bottom and the
// order of the seven values in the hand's records.
inline constexpr std::array<PoseField, FingerData::kJointCount> kJoints = {{
    joint(&FingerData::thumbBend, "thumbBend", "thumb_bend", "拇指弯曲", "拇指"),
    joint(&FingerData::indexBend, "indexBend", "index_bend", "食指弯曲", "食指"),
    joint(&FingerData::middleBend, "middleBend", "middle_bend", "中指弯曲", "中指"),
    joint(&FingerData::ringBend, "ringBend", "ring_bend", "无名指弯曲", "无名指"),
    joint(&FingerData::pinkyBend, "pinkyBend", "pinky_bend", "小指弯曲", "小指"),
    joint(&FingerData::thumbSide, "thumbSide", "thumb_side", "拇指侧摆", "拇指"),
    joint(&FingerData::thumbOpen, "thumbOpen", "thumb_open", "拇指张合", "拇指"),
}};

// The hold time of a pose: the window offers 100..5000 ms, the hand takes 0..65535 ms.
inline constexpr PoseField kDelay = {&FingerData::delayMs, "delayMs", "delay", "延时", nullptr, "ms",
                                     // window
                                     100, 5000,
                                     // hand
                                     0, FingerData::kMaxHandDelayMs};

// Every field of a pose: the seven joints, then the delay.
inline constexpr std::array<const PoseField*, FingerData::kJointCount + 1> kAll = {
    &kJoints[0], &kJoints[1], &kJoints[2], &kJoints[3], &kJoints[4], &kJoints[5], &kJoints[6], &kDelay};

} // namespace PoseFields
