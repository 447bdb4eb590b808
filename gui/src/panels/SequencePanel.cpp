// SequencePanel: the pose list and its editing buttons.
#include "SequencePanel.h"

#include "PoseEditorPanel.h"
#include "document/PoseDocument.h"
#include "models/PoseSequenceModel.h"
#include "ui_SequencePanel.h"
#include "widgets/ButtonFactory.h"
#include "widgets/DialogBoxes.h"

#include <QUndoStack>

// The panel's limit and DataSet's must match; the build fails if they differ.
static_assert(SequencePanel::kMaxPoses == static_cast<int>(DataSet::kMaxPoses));

SequencePanel::SequencePanel(QWidget* parent) : QGroupBox(parent), m_ui(new Ui::SequencePanel)
{
    m_ui->setupUi(this);
    m_undoButton = ButtonFactory::make(this, "pushButton_undo", QStringLiteral("撤销"),
                                       QStringLiteral("撤销上一次数据修改 (Ctrl+Z)"));
    m_redoButton = ButtonFactory::make(this, "pushButton_redo", QStringLiteral("重做"),
                                       QStringLiteral("重做撤销的修改 (Ctrl+Shift+Z)"));
    QBoxLayout* buttons = m_ui->verticalLayout_buttons;
    // Undo and redo go right after the move-down button, in that order; if that button were not in
    // the layout, indexOf gives -1 and they would go first.
    const int at = buttons->indexOf(m_ui->pushButton_moveDown) + 1;
    buttons->insertWidget(at, m_undoButton);
    buttons->insertWidget(at + 1, m_redoButton);
    m_ui->pushButton_addData->setToolTip(QStringLiteral("添加数据 (Ctrl+Enter)"));
    m_ui->pushButton_updateData->setToolTip(QStringLiteral("更新数据 (Ctrl+U)"));
    m_ui->pushButton_deleteData->setToolTip(QStringLiteral("删除数据 (Delete)"));
    m_ui->pushButton_moveUp->setToolTip(QStringLiteral("上移 (Ctrl+Up)"));
    m_ui->pushButton_moveDown->setToolTip(QStringLiteral("下移 (Ctrl+Down)"));
}

SequencePanel::~SequencePanel()
{
    delete m_ui;
}

void SequencePanel::attach(PoseDocument* document, PoseSequenceModel* sequence, PoseEditorPanel* editor)
{
    m_document = document;
    m_sequence = sequence;
    m_editor = editor;
    // Each model reset rebuilds the whole list from the model's rows.
    connect(sequence, &PoseSequenceModel::modelReset, this, &SequencePanel::fillList);
    connect(m_ui->listWidget_dataSequence, &QListWidget::currentRowChanged, this,
            &SequencePanel::onRowChanged);
    connect(m_ui->pushButton_addData, &QPushButton::clicked, this, &SequencePanel::onAddClicked);
    connect(m_ui->pushButton_updateData, &QPushButton::clicked, this, &SequencePanel::onUpdateClicked);
    connect(m_ui->pushButton_deleteData, &QPushButton::clicked, this, &SequencePanel::onDeleteClicked);
    connect(m_ui->pushButton_moveUp, &QPushButton::clicked, this,
            [this] { move(-1, QStringLiteral("上移")); });
    connect(m_ui->pushButton_moveDown, &QPushButton::clicked, this,
            [this] { move(1, QStringLiteral("下移")); });
    // Undo and redo act on the document's stack directly, not through edit().
    QUndoStack* stack = document->history()->stack();
    connect(m_undoButton, &QPushButton::clicked, stack, &QUndoStack::undo);
    connect(m_redoButton, &QPushButton::clicked, stack, &QUndoStack::redo);
}

int SequencePanel::currentRow() const
{
    return m_ui->listWidget_dataSequence->currentRow();
}

void SequencePanel::choose(int row)
{
    // Rows outside the list, including -1, are ignored, so choose never clears the selection.
    if (row >= 0 && row < m_ui->listWidget_dataSequence->count())
        m_ui->listWidget_dataSequence->setCurrentRow(row);
}

void SequencePanel::fillList()
{
    QListWidget* list = m_ui->listWidget_dataSequence;
    list->clear();
    for (int row = 0; row < m_sequence->rowCount(); ++row)
        list->addItem(m_sequence->data(m_sequence->index(row)).toString());
}

void SequencePanel::onRowChanged(int row)
{
    const DataSet* dataSet = m_sequence->dataSet();
    // With no row or an out-of-range row the editor keeps its pose, but rowChosen is still
    // emitted.
    if (dataSet && row >= 0 && row < static_cast<int>(dataSet->size()))
        m_editor->setPose(dataSet->dataSequence[static_cast<size_t>(row)]);
    emit rowChosen(row);
}

void SequencePanel::updateControls()
{
    const DataSet* dataSet = m_sequence->dataSet();
    const int row = currentRow();
    const int count = dataSet ? static_cast<int>(dataSet->size()) : 0;
    // With count 3, up is disabled at row 0 and down at row 2.
    const bool rowSelected = dataSet && count > 0 && row >= 0;
    // Add stays enabled even at the limit; the limit is checked when clicked.
    m_ui->pushButton_addData->setEnabled(dataSet != nullptr);
    m_ui->pushButton_updateData->setEnabled(rowSelected);
    m_ui->pushButton_deleteData->setEnabled(rowSelected);
    m_ui->pushButton_moveUp->setEnabled(rowSelected && row > 0);
    m_ui->pushButton_moveDown->setEnabled(rowSelected && row < count - 1);
    QUndoStack* stack = m_document->history()->stack();
    m_undoButton->setEnabled(stack->canUndo());
    m_redoButton->setEnabled(stack->canRedo());
}

void SequencePanel::onAddClicked()
{
    const int index = m_sequence->dataSetIndex();
    const DataSet* dataSet = m_sequence->dataSet();
    if (!dataSet)
        return;
    // A full dataset refuses the add before the pose is even checked.
    if (dataSet->size() >= static_cast<size_t>(kMaxPoses)) {
        DialogBoxes::error(window(), QStringLiteral("添加失败"), QStringLiteral("数据序列不能超过40条"));
        return;
    }
    FingerData pose;
    if (!m_editor->validPose(pose))
        return;
    // The dataset index is captured by value, so the edit targets the dataset chosen when the
    // button was clicked.
    m_document->edit(QStringLiteral("添加数据"), [index, &pose](DataSetManager& dataSets) {
        DataSet* target = dataSets.getDataSet(static_cast<size_t>(index));
        target->addData(pose);
        // Selects the new last row: after growing to 3 poses, row 2.
        return DataSetSelection{index, static_cast<int>(target->size()) - 1};
    });
}

void SequencePanel::onUpdateClicked()
{
    const int index = m_sequence->dataSetIndex();
    const int row = currentRow();
    if (!m_sequence->dataSet() || row < 0)
        return;
    FingerData pose;
    if (!m_editor->validPose(pose))
        return;
    m_document->edit(QStringLiteral("更新数据"), [index, row, &pose](DataSetManager& dataSets) {
        dataSets.getDataSet(static_cast<size_t>(index))->updateData(static_cast<size_t>(row), pose);
        return DataSetSelection{index, row};
    });
}

void SequencePanel::onDeleteClicked()
{
    const int index = m_sequence->dataSetIndex();
    const int row = currentRow();
    if (!m_sequence->dataSet() || row < 0)
        return;
    if (!DialogBoxes::confirm(window(), QStringLiteral("删除数据"),
                              QStringLiteral("确定要删除选中的数据吗？"),
                              DialogBoxes::EDefaultAnswer::Cancel))
        return;
    m_document->edit(QStringLiteral("删除数据"), [index, row](DataSetManager& dataSets) {
        dataSets.getDataSet(static_cast<size_t>(index))->removeData(static_cast<size_t>(row));
        // Row -1: no row is chosen after a delete.
        return DataSetSelection{index, -1};
    });
}

void SequencePanel::move(int step, const QString& text)
{
    const int index = m_sequence->dataSetIndex();
    const DataSet* dataSet = m_sequence->dataSet();
    const int row = currentRow();
    // Moving row 0 up or the last row down does nothing: row + step would fall outside 0..size-1.
    if (!dataSet || row < 0 || row + step < 0 || row + step >= static_cast<int>(dataSet->size()))
        return;
    m_document->edit(text, [index, row, step](DataSetManager& dataSets) {
        DataSet* target = dataSets.getDataSet(static_cast<size_t>(index));
        if (step < 0)
            target->moveDataUp(static_cast<size_t>(row));
        else
            target->moveDataDown(static_cast<size_t>(row));
        // The selection follows the moved pose: moving row 2 up selects row 1.
        return DataSetSelection{index, row + step};
    });
}
