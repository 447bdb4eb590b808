// Undo and redo of dataset changes.
#include "document/DataSetHistory.h"

#include <QSignalSpy>
#include <QtTest>

// Lets QSignalSpy keep, and qvariant_cast read back, the selection that the restored signal
// carries.
Q_DECLARE_METATYPE(DataSetSelection)

class EditingTest : public QObject
{
    Q_OBJECT

  private slots:
    void undoAndRedoRestoreEveryStepExactly();
    void unchangedCollectionRecordsNothing();
};

void EditingTest::undoAndRedoRestoreEveryStepExactly()
{
    qRegisterMetaType<DataSetSelection>();
    DataSetManager dataSets;
    dataSets.addDataSet("抓取");
    dataSets.getDataSet(0)->addData(FingerData(1, 2, 3, 4, 5, 6, 7, 100));
    dataSets.getDataSet(0)->addData(FingerData(180, 0, 180, 0, 180, 0, 180, 5000));
    // The history starts after the two poses added above, so they form the first state and are not
    // an undo step.
    DataSetHistory history(dataSets);
    QSignalSpy restored(&history, &DataSetHistory::restored);

    // Each step: a change as the window makes it, and the selection it leaves.
    using Step = std::function<void(DataSetManager&)>;
    const QList<QPair<Step, DataSetSelection>> steps = {
        {[](DataSetManager& d) { d.getDataSet(0)->addData(FingerData(9, 9, 9, 9, 9, 9, 9, 900)); }, {0, 2}},
        {[](DataSetManager& d) { d.getDataSet(0)->updateData(0, FingerData(0, 0, 0, 0, 0, 0, 0, 100)); },
         {0, 0}},
        {[](DataSetManager& d) { d.getDataSet(0)->moveDataDown(0); }, {0, 1}},
        {[](DataSetManager& d) { d.addDataSet("新数据集"); }, {1, -1}},
        {[](DataSetManager& d) { d.getDataSet(1)->name = "改名"; }, {1, -1}},
        {[](DataSetManager& d) { d.removeDataSet(0); }, {0, -1}},
    };
    // states[0] is the collection before any step and states[i] the one after step i, so undoing
    // step i must give states[i - 1].
    std::vector<std::vector<DataSet>> states = {DataSetHistory::snapshot(dataSets)};
    DataSetSelection selection{0, 1};
    for (const auto& step : steps) {
        std::vector<DataSet> before = DataSetHistory::snapshot(dataSets);
        step.first(dataSets);
        // Each record gets the snapshot taken before its change, the previous step's selection
        // (starting at {0, 1}) and the step's own.
        history.record(QStringLiteral("step"), std::move(before), selection, step.second);
        selection = step.second;
        states.push_back(DataSetHistory::snapshot(dataSets));
    }
    QCOMPARE(history.stack()->count(), steps.size());
    // Recording alone emits no restored signal.
    QCOMPARE(restored.count(), 0);

    // Undoes from the last step to the first, naming the failing step in the message.
    for (int i = steps.size(); i > 0; --i) {
        history.stack()->undo();
        QVERIFY2(sameDataSets(DataSetHistory::snapshot(dataSets), states[i - 1]),
                 qPrintable(QString::number(i)));
    }
    // The last undo is of step 1, so its selection is the one recorded before it: row 1.
    QCOMPARE(qvariant_cast<DataSetSelection>(restored.last().at(0)).row, 1);
    for (int i = 1; i <= steps.size(); ++i) {
        history.stack()->redo();
        QVERIFY2(sameDataSets(DataSetHistory::snapshot(dataSets), states[i]), qPrintable(QString::number(i)));
    }
    // The last redo is of step 6, whose selection is {0, -1}.
    QCOMPARE(qvariant_cast<DataSetSelection>(restored.last().at(0)).dataSet, 0);
    // Each undo and each redo emits restored once: 6 + 6 = 12.
    QCOMPARE(restored.count(), 2 * steps.size());
}

void EditingTest::unchangedCollectionRecordsNothing()
{
    DataSetManager dataSets;
    dataSets.addDataSet("a");
    DataSetHistory history(dataSets);
    // The snapshot equals the current collection, so no command is pushed.
    history.record(QStringLiteral("nothing"), DataSetHistory::snapshot(dataSets), {0, -1}, {0, -1});
    QCOMPARE(history.stack()->count(), 0);
    QVERIFY(!history.stack()->canUndo());
}

QTEST_MAIN(EditingTest)
#include "editing_test.moc"
