// PoseSequenceModel: the poses of one dataset of the document, one line each.
#pragma once

#include <ZtRobotPoseData/DataSetManager.h>

#include <QAbstractListModel>

class PoseDocument;

// One row per pose of the shown dataset: "[row] 拇指:a,b,c 食指:d ... 延时:Nms", each finger
// once where it first appears in the joint table, its joints' values in table order. Resets
// when another dataset is shown and whenever the document changes. GUI thread only.
class PoseSequenceModel : public QAbstractListModel
{
    Q_OBJECT

  public:
    explicit PoseSequenceModel(PoseDocument* document, QObject* parent = nullptr);

    // The dataset whose poses are the rows; -1 for none.
    void showDataSet(int index);
    int dataSetIndex() const { return m_dataSet; }
    // The shown dataset, or null.
    const DataSet* dataSet() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static QString poseLine(int row, const FingerData& pose);

  private:
    PoseDocument* m_document;
    int m_dataSet = -1;
    bool m_documentChanging = false;
};
