// DataSetHistory: undo and redo of the dataset collection, as whole snapshots.
#pragma once

#include <ZtRobotPoseData/DataSetManager.h>

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <vector>

// Which dataset and pose row the window shows; -1 for none.
struct DataSetSelection
{
    int dataSet = -1;
    int row = -1;
};

// Undo and redo of every change to the dataset collection. Each change is kept as the
// whole collection before and after it (at most 40 poses per dataset: small), so undoing
// gives back exactly what was there, names, order and values. GUI thread only.
//
// Use: take snapshot() before changing the collection, change it, then record() the change.
class DataSetHistory : public QObject
{
    Q_OBJECT

  public:
    static constexpr int kUndoLimit = 200;

    explicit DataSetHistory(DataSetManager& dataSets, QObject* parent = nullptr);

    static std::vector<DataSet> snapshot(const DataSetManager& dataSets);
    // Pushes a change already made: the collection now holds its "after" state. Nothing is
    // pushed when the collection did not change.
    void record(const QString& text, std::vector<DataSet> before, const DataSetSelection& selectionBefore,
                const DataSetSelection& selectionAfter);

    QUndoStack* stack() { return &m_stack; }

  signals:
    // Undo or redo is about to replace the collection in the manager.
    void aboutToRestore();
    // Undo or redo put this collection into the manager; show it with this selection.
    void restored(const DataSetSelection& selection);

  private:
    friend class DataSetChangeCommand;
    void apply(const std::vector<DataSet>& dataSets, const DataSetSelection& selection);

    DataSetManager& m_dataSets;
    QUndoStack m_stack;
};

bool sameDataSets(const std::vector<DataSet>& a, const std::vector<DataSet>& b);
