// PoseSequenceModel: the poses of one dataset, one line each.
#include "PoseSequenceModel.h"

#include "document/PoseDocument.h"

#include <ZtRobotPoseData/PoseFields.h>

#include <QStringList>

PoseSequenceModel::PoseSequenceModel(PoseDocument* document, QObject* parent)
    : QAbstractListModel(parent), m_document(document)
{
    // The flag is raised after beginResetModel, so a showDataSet call made during the document's
    // reset only records the index and does not start a second, nested reset.
    connect(document, &PoseDocument::aboutToChange, this, [this] {
        beginResetModel();
        m_documentChanging = true;
    });
    connect(document, &PoseDocument::changed, this, [this] {
        // The flag is lowered before endResetModel, so a showDataSet made by a slot on modelReset
        // does its own full reset.
        m_documentChanging = false;
        endResetModel();
    });
}

void PoseSequenceModel::showDataSet(int index)
{
    // Within the document's own reset the choice is part of it.
    if (m_documentChanging) {
        // Storing the index is enough here: when changed arrives, the reset already underway makes
        // views read every row again.
        m_dataSet = index;
        return;
    }
    beginResetModel();
    m_dataSet = index;
    endResetModel();
}

const DataSet* PoseSequenceModel::dataSet() const
{
    return m_document->dataSet(m_dataSet);
}

int PoseSequenceModel::rowCount(const QModelIndex& parent) const
{
    const DataSet* dataSet = m_document->dataSet(m_dataSet);
    // With no dataset (index -1 or past the end) there are no rows.
    return parent.isValid() || !dataSet ? 0 : static_cast<int>(dataSet->size());
}

QVariant PoseSequenceModel::data(const QModelIndex& index, int role) const
{
    // Checking against rowCount keeps the vector access below in range, even when the dataset has
    // just shrunk.
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    const DataSet* dataSet = m_document->dataSet(m_dataSet);
    return poseLine(index.row(), dataSet->dataSequence[static_cast<size_t>(index.row())]);
}

QString PoseSequenceModel::poseLine(int row, const FingerData& pose)
{
    QStringList fingers;
    QList<QStringList> values;
    // Joints are grouped by finger in order of first appearance, so a finger's joints share one
    // label even when they are not adjacent in the table; for example, the order thumb, index,
    // thumb gives "thumb:a,c index:b".
    for (const PoseField& joint : PoseFields::kJoints) {
        const QString finger = QString::fromUtf8(joint.finger);
        int at = fingers.indexOf(finger);
        if (at < 0) {
            fingers << finger;
            values << QStringList();
            at = fingers.size() - 1;
        }
        values[at] << QString::number(joint.of(pose));
    }
    // Rows are shown counted from 1, so row 0 shows as "[1]".
    QString line = QStringLiteral("[%1]").arg(row + 1);
    for (int i = 0; i < fingers.size(); ++i)
        line += QStringLiteral(" %1:%2").arg(fingers[i], values[i].join(QLatin1Char(',')));
    const PoseField& delay = PoseFields::kDelay;
    // The delay comes last, with its own label and unit suffix taken from the delay field.
    return line + QStringLiteral(" %1:%2%3")
                      .arg(QString::fromUtf8(delay.label))
                      .arg(delay.of(pose))
                      .arg(QString::fromUtf8(delay.suffix));
}
