// DataSetListModel: the document's datasets by name.
#include "DataSetListModel.h"

#include "document/PoseDocument.h"

DataSetListModel::DataSetListModel(PoseDocument* document, QObject* parent)
    : QAbstractListModel(parent), m_document(document)
{
    // The document's aboutToChange and changed signals bracket each edit, so the combo box gets
    // one full reset per change rather than row-level updates.
    connect(document, &PoseDocument::aboutToChange, this, &DataSetListModel::beginResetModel);
    connect(document, &PoseDocument::changed, this, &DataSetListModel::endResetModel);
}

int DataSetListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent has 0 rows.
    return parent.isValid() ? 0 : m_document->count();
}

QVariant DataSetListModel::data(const QModelIndex& index, int role) const
{
    const DataSet* dataSet = m_document->dataSet(index.row());
    // The display role and the edit role both give the name; any other role, or a row with no
    // dataset, gives an empty QVariant.
    if (!index.isValid() || !dataSet || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return QString::fromStdString(dataSet->name);
}
