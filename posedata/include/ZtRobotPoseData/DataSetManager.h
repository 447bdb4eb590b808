#pragma once

#include <ZtRobotPoseData/DataSet.h>

#include <string>
#include <vector>

// All datasets of one run, in order, indexed from 0. Not thread-safe: the window
// owns one and uses it on the GUI thread only.
class DataSetManager
{
  public:
    void addDataSet(const std::string& name);
    void removeDataSet(size_t index);
    // The dataset for in-place change, or nullptr when index >= size().
    DataSet* getDataSet(size_t index);
    const DataSet* getDataSet(size_t index) const;
    size_t size() const { return m_dataSets.size(); }
    bool isEmpty() const { return m_dataSets.empty(); }
    void clear() { m_dataSets.clear(); }
    std::vector<std::string> dataSetNames() const;

    // Replaces the whole collection at once (a finished load).
    void assign(std::vector<DataSet> dataSets) { m_dataSets = std::move(dataSets); }

  private:
    std::vector<DataSet> m_dataSets;
};
