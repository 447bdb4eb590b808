/*
 * Implements DataSet's edits on its ordered pose list. Each method that takes an index does
 * nothing when the index is out of range, instead of failing.
 */
#include <ZtRobotPoseData/DataSet.h>

#include <utility>

DataSet::DataSet() : name(kUnnamed)
{}

DataSet::DataSet(std::string name_) : name(std::move(name_))
{}

void DataSet::addData(const FingerData& data)
{
    dataSequence.push_back(data);
}

void DataSet::removeData(size_t index)
{
    if (index < dataSequence.size())
        dataSequence.erase(dataSequence.begin() + static_cast<std::ptrdiff_t>(index));
}

void DataSet::updateData(size_t index, const FingerData& data)
{
    if (index < dataSequence.size())
        dataSequence[index] = data;
}

// Index 0 is already first and is left alone; the check on index >= 1 keeps index - 1 from
// wrapping around.
void DataSet::moveDataUp(size_t index)
{
    if (index >= 1 && index < dataSequence.size())
        std::swap(dataSequence[index], dataSequence[index - 1]);
}

void DataSet::moveDataDown(size_t index)
{
    // Written as index + 1 < size, this also refuses the last pose and any index past the end.
    if (index + 1 < dataSequence.size())
        std::swap(dataSequence[index], dataSequence[index + 1]);
}
