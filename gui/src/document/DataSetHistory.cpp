// DataSetHistory: undo and redo of the dataset collection, as whole snapshots.
#include "DataSetHistory.h"

#include <QUndoCommand>

// One change to the collection, holding full copies of the datasets and the selection from before
// and after it; both undo and redo restore through DataSetHistory::apply.
class DataSetChangeCommand : public QUndoCommand
{
  public:
    DataSetChangeCommand(DataSetHistory& history, const QString& text, std::vector<DataSet> before,
                         std::vector<DataSet> after, const DataSetSelection& selectionBefore,
                         const DataSetSelection& selectionAfter)
        : QUndoCommand(text), m_history(history), m_before(std::move(before)), m_after(std::move(after)),
          m_selectionBefore(selectionBefore), m_selectionAfter(selectionAfter)
    {}

    void undo() override { m_history.apply(m_before, m_selectionBefore); }

    void redo() override
    {
        // The first redo is the push: the window has made the change already.
        if (m_pushed)
            m_history.apply(m_after, m_selectionAfter);
        // Set after the first call, so every redo that follows an undo puts the after state back.
        m_pushed = true;
    }

  private:
    DataSetHistory& m_history;
    std::vector<DataSet> m_before;
    std::vector<DataSet> m_after;
    DataSetSelection m_selectionBefore;
    DataSetSelection m_selectionAfter;
    bool m_pushed = false;
};

DataSetHistory::DataSetHistory(DataSetManager& dataSets, QObject* parent)
    : QObject(parent), m_dataSets(dataSets)
{
    // Once 200 commands are on the stack, pushing another drops the oldest, which can then no
    // longer be undone.
    m_stack.setUndoLimit(kUndoLimit);
}

std::vector<DataSet> DataSetHistory::snapshot(const DataSetManager& dataSets)
{
    std::vector<DataSet> copy;
    copy.reserve(dataSets.size());
    // Each dataset is copied by value in index order, so later edits to the manager do not reach
    // the snapshot.
    for (size_t i = 0; i < dataSets.size(); ++i)
        copy.push_back(*dataSets.getDataSet(i));
    return copy;
}

void DataSetHistory::record(const QString& text, std::vector<DataSet> before,
                            const DataSetSelection& selectionBefore, const DataSetSelection& selectionAfter)
{
    std::vector<DataSet> after = snapshot(m_dataSets);
    // Nothing is pushed for an edit that leaves names and poses unchanged, so undo never steps
    // over an empty change.
    if (sameDataSets(before, after))
        return;
    m_stack.push(new DataSetChangeCommand(*this, text, std::move(before), std::move(after), selectionBefore,
                                          selectionAfter));
}

void DataSetHistory::apply(const std::vector<DataSet>& dataSets, const DataSetSelection& selection)
{
    // Listeners such as models get aboutToRestore before the manager's contents are replaced, and
    // restored only after.
    emit aboutToRestore();
    m_dataSets.assign(dataSets);
    emit restored(selection);
}

bool sameDataSets(const std::vector<DataSet>& a, const std::vector<DataSet>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Collections match only with the same size and, pair by pair in order, equal names and
        // pose sequences; moving a dataset to another position therefore counts as a change.
        if (a[i].name != b[i].name || a[i].dataSequence != b[i].dataSequence)
            return false;
    }
    return true;
}
