#pragma once

#include <ZtRobotPoseData/FingerData.h>

#include <string>
#include <vector>

// A named pose sequence. The name is UTF-8 bytes; an index outside the sequence makes
// every indexed operation do nothing. The sequence itself takes any length: the window
// refuses to add a pose beyond kMaxPoses, but a loaded file keeps all of its poses.
class DataSet
{
  public:
    static constexpr const char* kUnnamed = "未命名数据集";
    // The most poses the window lets the operator add to a dataset.
    static constexpr size_t kMaxPoses = 40;

    DataSet();
    explicit DataSet(std::string name);

    std::string name;
    std::vector<FingerData> dataSequence;

    void addData(const FingerData& data);
    void removeData(size_t index);
    void updateData(size_t index, const FingerData& data);
    void moveDataUp(size_t index);
    void moveDataDown(size_t index);
    size_t size() const { return dataSequence.size(); }
    bool isEmpty() const { return dataSequence.empty(); }
};
