// PresetComparison: a dataset compared pose by pose with the preset read back from a hand.
#pragma once

#include <ZtRobotPoseData/FingerData.h>

#include <ZtRobotMovement/ZtRobotMovementDevice.h>

#include <QString>
#include <QStringList>

#include <list>
#include <vector>

// Compares what was sent to a hand as its preset with what the hand gives back, pose by
// pose in the hand's own units (angles x 10, the delay's low 16 bits), so a value the
// conversion changes on the way counts as a difference too.
namespace PresetComparison {

struct FieldDifference
{
    int field = 0; // 0..6 the joints in FingerData order, 7 the delay
    int sent = 0;  // in the hand's units
    int readBack = 0;
};

struct PoseDifference
{
    int index = 0;           // 0-based pose
    bool missing = false;    // sent, but the hand has no pose here
    bool unexpected = false; // the hand has a pose here that was not sent
    std::vector<FieldDifference> fields;
};

std::vector<PoseDifference> compare(const std::vector<FingerData>& sent,
                                    const std::list<SZtRobotHandPose>& readBack);

// The field's name as the form shows it ("拇指弯曲", ..., "延时").
QString fieldName(int field);
// One line per differing pose, 1-based as the list shows them, e.g.
// "第2条: 食指弯曲 发送 60.0° 读回 65.0°; 延时 发送 800ms 读回 900ms".
QStringList describe(const std::vector<PoseDifference>& differences);

} // namespace PresetComparison
