/*
 * Keeps a run's datasets in order in a vector. Lookups return nullptr, and removal does nothing,
 * for an index at or past the end; names may repeat.
 */
#include <ZtRobotPoseData/DataSetManager.h>

void DataSetManager::addDataSet(const std::string& name)
{
    m_dataSets.emplace_back(name);
}

void DataSetManager::removeDataSet(size_t index)
{
    if (index < m_dataSets.size())
        m_dataSets.erase(m_dataSets.begin() + static_cast<std::ptrdiff_t>(index));
}

DataSet* DataSetManager::getDataSet(size_t index)
{
    // The pointer stays valid only until the collection changes: an add, remove, clear or assign
    // may move or destroy the datasets.
    return index < m_dataSets.size() ? &m_dataSets[index] : nullptr;
}

const DataSet* DataSetManager::getDataSet(size_t index) const
{
    return index < m_dataSets.size() ? &m_dataSets[index] : nullptr;
}

std::vector<std::string> DataSetManager::dataSetNames() const
{
    std::vector<std::string> names;
    names.reserve(m_dataSets.size());
    for (const DataSet& dataSet : m_dataSets)
        names.push_back(dataSet.name);
    return names;
}
