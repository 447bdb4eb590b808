/*
 * One hand pose: seven joint angles and a delay, with access to the joints by index, a range check
 * over all of them, and equality that compares every field including the delay.
 */
#include "FingerData.h"

FingerData::FingerData(int32_t thumbBend_, int32_t indexBend_, int32_t middleBend_, int32_t ringBend_,
                       int32_t pinkyBend_, int32_t thumbSide_, int32_t thumbOpen_, int32_t delayMs_)
    : thumbBend(thumbBend_), indexBend(indexBend_), middleBend(middleBend_), ringBend(ringBend_),
      pinkyBend(pinkyBend_), thumbSide(thumbSide_), thumbOpen(thumbOpen_), delayMs(delayMs_)
{}

// Indexes 0 to 6 give thumb bend, index, middle, ring and pinky bend, thumb side and thumb open,
// in that order; any other index reads as 0.
int32_t FingerData::joint(int index) const
{
    switch (index) {
    case 0:
        return thumbBend;
    case 1:
        return indexBend;
    case 2:
        return middleBend;
    case 3:
        return ringBend;
    case 4:
        return pinkyBend;
    case 5:
        return thumbSide;
    case 6:
        return thumbOpen;
    default:
        return 0;
    }
}

bool FingerData::isValid() const
{
    for (int i = 0; i < kJointCount; ++i) {
        // The unsigned cast turns a negative angle into a huge value, so one comparison rejects
        // angles both below 0 and above kMaxAngle; for example, -1 becomes 4294967295 and fails.
        if (static_cast<uint32_t>(joint(i)) > static_cast<uint32_t>(kMaxAngle))
            return false;
    }
    // A delay of 0 is valid; only a negative delay fails.
    return delayMs >= 0;
}

bool FingerData::operator==(const FingerData& other) const
{
    return thumbBend == other.thumbBend && indexBend == other.indexBend && middleBend == other.middleBend &&
           ringBend == other.ringBend && pinkyBend == other.pinkyBend && thumbSide == other.thumbSide &&
           thumbOpen == other.thumbOpen && delayMs == other.delayMs;
}
