// DataSetListModel: the document's datasets by name, for the dataset chooser.
#pragma once

#include <QAbstractListModel>

class PoseDocument;

// One row per dataset of the document, in its order; the display text is the name. Resets
// whenever the document changes. GUI thread only.
class DataSetListModel : public QAbstractListModel
{
    Q_OBJECT

  public:
    explicit DataSetListModel(PoseDocument* document, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    PoseDocument* m_document;
};
