// RecordingDataSet: a recorded motion as a dataset of key poses.
#include "RecordingDataSet.h"

#include <ZtRobotPoseData/PoseFields.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace ZtRobotRecordingUtils;

namespace RecordingDataSet {

std::string uniqueName(const DataSetManager& dataSets, const std::string& base)
{
    // The names are copied once; each try is then a linear search by exact string, e.g. with "A"
    // and "A (2)" taken the result is "A (3)".
    const std::vector<std::string> names = dataSets.dataSetNames();
    const auto taken = [&names](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    std::string name = base;
    for (int n = 2; taken(name); ++n)
        name = base + " (" + std::to_string(n) + ")";
    return name;
}

DataSet fromRecording(const SZtRobotHandRecording& recording, int handIndex, const std::string& name,
                      int* adjusted)
{
    DataSet dataSet(name);
    // adjusted may be null; when it is given, it starts at 0 and counts only delays changed by the
    // clamp.
    if (adjusted)
        *adjusted = 0;
    for (const SZtRobotKeyPose& key :
         ExtractKeyPoses(recording, handIndex, static_cast<int>(DataSet::kMaxPoses))) {
        FingerData pose;
        for (std::size_t i = 0; i < PoseFields::kJoints.size(); ++i) {
            // Angles outside 0 to kMaxAngle are clamped and then rounded, e.g. -3.2 becomes 0 and
            // 41.5 becomes 42.
            const double degrees =
                std::clamp(key.degrees[i], 0.0, static_cast<double>(FingerData::kMaxAngle));
            PoseFields::kJoints[i].set(pose, static_cast<int32_t>(std::lround(degrees)));
        }
        // The delay is cast to int32 before the clamp and compared with that same cast value, so
        // only the clamp counts as an adjustment.
        pose.delayMs = std::clamp(static_cast<int32_t>(key.delayMs), PoseFields::kDelay.minimum,
                                  PoseFields::kDelay.maximum);
        if (adjusted && pose.delayMs != static_cast<int32_t>(key.delayMs))
            ++*adjusted;
        dataSet.addData(pose);
    }
    return dataSet;
}

} // namespace RecordingDataSet
