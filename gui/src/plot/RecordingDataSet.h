// RecordingDataSet: a recorded motion as a dataset of key poses.
#pragma once

#include <ZtRobotPoseData/DataSet.h>
#include <ZtRobotPoseData/DataSetManager.h>

#include <ZtRobotRecording/HandRecording.h>

#include <string>

namespace RecordingDataSet {

// base, or "base (2)", "base (3)"... : the first name no dataset has yet.
std::string uniqueName(const DataSetManager& dataSets, const std::string& base);

// The recorded hand's key poses (at most DataSet::kMaxPoses, where its motion changes most),
// each with the delay to the next, as a dataset named name. Empty when the recording has
// no rows for that hand. A delay outside what the pose editor offers (the last pose's 0, a
// long pause, two keys close together) is brought into that range; adjusted counts them.
DataSet fromRecording(const ZtRobotRecordingUtils::SZtRobotHandRecording& recording, int handIndex,
                      const std::string& name, int* adjusted = nullptr);

} // namespace RecordingDataSet
