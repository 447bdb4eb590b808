// PresetComparison: a dataset compared pose by pose with the preset read back from a hand.
#include "PresetComparison.h"

#include <ZtRobotPoseData/HandPose.h>
#include <ZtRobotPoseData/PoseFields.h>

#include <algorithm>

namespace PresetComparison {

namespace {

// The delay is compared as one more field after the joints, so field numbers run from 0 through
// kJointCount, and kJointCount itself stands for the delay.
constexpr int kDelayField = FingerData::kJointCount;

int fieldValue(const SZtRobotHandPose& pose, int field)
{
    return field == kDelayField ? pose.delay : pose.value[field];
}

QString formatValue(int field, int value)
{
    if (field == kDelayField)
        return QStringLiteral("%1ms").arg(value);
    // Joint values arrive scaled by kAngleScale; dividing gives degrees shown with one decimal,
    // while the delay is shown unchanged in milliseconds.
    return QStringLiteral("%1°").arg(static_cast<double>(value) / ZtRobotHandUtils::kAngleScale, 0, 'f', 1);
}

} // namespace

std::vector<PoseDifference> compare(const std::vector<FingerData>& sent,
                                    const std::list<SZtRobotHandPose>& readBack)
{
    std::vector<PoseDifference> differences;
    auto stored = readBack.begin();
    // Both lists are walked in step up to the longer one: with three poses sent and two read back,
    // index 2 is missing; with two sent and three read back, index 2 is unexpected.
    const size_t count = std::max(sent.size(), readBack.size());
    for (size_t i = 0; i < count; ++i) {
        PoseDifference difference;
        difference.index = static_cast<int>(i);
        if (i >= sent.size()) {
            difference.unexpected = true;
        } else if (stored == readBack.end()) {
            difference.missing = true;
        } else if (SZtRobotHandPose expected; !ZtRobotPoseUtils::toHandPose(sent[i], expected)) {
            // The conversion refuses it, so it never reached the hand.
            difference.missing = true;
        } else {
            for (int field = 0; field <= kDelayField; ++field) {
                const int want = fieldValue(expected, field);
                const int got = fieldValue(*stored, field);
                if (want != got)
                    difference.fields.push_back({field, want, got});
            }
        }
        // The read-back iterator moves on even when the sent pose was refused, so every later pose
        // stays paired with the read-back entry at its own index.
        if (stored != readBack.end())
            ++stored;
        // Only poses that differ are kept, so an empty result means the hand holds exactly what
        // was sent.
        if (difference.missing || difference.unexpected || !difference.fields.empty())
            differences.push_back(difference);
    }
    return differences;
}

QString fieldName(int field)
{
    // A field number outside the joints and the delay gets an empty name rather than reading past
    // the field table.
    if (field < 0 || field > kDelayField)
        return QString();
    return QString::fromUtf8(PoseFields::kAll[static_cast<size_t>(field)]->label);
}

QStringList describe(const std::vector<PoseDifference>& differences)
{
    QStringList lines;
    for (const PoseDifference& difference : differences) {
        // Indices are shown one-based, so index 0 reads as the first entry.
        QString line = QStringLiteral("第%1条: ").arg(difference.index + 1);
        if (difference.missing) {
            line += QStringLiteral("手部没有这一条");
        } else if (difference.unexpected) {
            line += QStringLiteral("手部多出这一条");
        } else {
            QStringList parts;
            for (const FieldDifference& field : difference.fields)
                parts << QStringLiteral("%1 发送 %2 读回 %3")
                             .arg(fieldName(field.field), formatValue(field.field, field.sent),
                                  formatValue(field.field, field.readBack));
            line += parts.join(QStringLiteral("; "));
        }
        lines << line;
    }
    return lines;
}

} // namespace PresetComparison
