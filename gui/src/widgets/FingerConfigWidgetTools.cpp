// The window's tools beyond the form: the drawn hand and its playback, reading the pose from
// the hand, checking the hand's preset, undo and redo, renaming and copying datasets, keyboard
// shortcuts and the remembered session. Kept apart from the form's own behaviour.
#include "FingerConfigWidget.h"

#include "DialogBoxes.h"
#include "HandPreviewWidget.h"
#include "LinkHealthWidget.h"
#include "hardware/LinkHealthMonitor.h"
#include "hardware/PresetComparison.h"
#include "hardware/ZtRobotHardwareInterface.h"
#include "preview/PosePlayer.h"
#include "ui_FingerConfigWidget.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QListWidget>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Filter for the export and import file dialogs, JSON files first and then any file; it holds
// non-ASCII text, so each use passes it through QString::fromUtf8.
const char* const kDataSetFileFilter = "数据集文件 (*.json);;所有文件 (*.*)";
// Bare file name; sessionSettingsPath places it in the data folder, and restoreSession and
// rememberSession each open it afresh on every call.
const char* const kSessionFileName = "window_session.ini";
// The dataset's index and name are stored side by side so restoreSession can check that the
// remembered index still points at a dataset of the same name.
const char* const kSessionDataSetIndex = "session/dataSetIndex";
const char* const kSessionDataSetName = "session/dataSetName";
// Stores the hand-type combo box index; restoreSession accepts only 0 or 1 from it.
const char* const kSessionHand = "session/hand";

// Column of the form's joint grid that takes the drawn hand, beside the reset button.
constexpr int kPreviewColumn = 4;

// Creates a push button owned by parent, with an object name findChild can look it up by and the
// given tool tip; placing it in a layout is left to the caller.
QPushButton* makeButton(QWidget* parent, const char* objectName, const QString& text, const QString& toolTip)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setToolTip(toolTip);
    return button;
}

// Inserts widget right after anchor in the layout that holds anchor.
void insertAfter(QBoxLayout* layout, QWidget* anchor, QWidget* widget)
{
    // indexOf gives -1 when anchor is not in this layout; the widget then goes at the end.
    // Otherwise it goes one past the anchor, e.g. anchor at 2 in a five-item row puts the widget
    // at 3 and shifts the rest right.
    const int index = layout->indexOf(anchor);
    layout->insertWidget(index < 0 ? layout->count() : index + 1, widget);
}

} // namespace

// The data folder joined with the session file name; nothing here creates the folder.
QString FingerConfigWidget::sessionSettingsPath()
{
    return QDir(ConfigManager::dataFolder()).filePath(QLatin1String(kSessionFileName));
}

// Adds the tool widgets to the generated form's group boxes and layouts and creates the link
// monitor, pose player and history. It must run before connectTools, which connects the members
// set here; until the player and history exist, updateToolStates does nothing.
void FingerConfigWidget::buildTools()
{
    Ui::FingerConfigWidget* ui = m_ui;

    // The drawn hand and its playback controls beside the joint controls.
    auto* previewArea = new QWidget(ui->groupBox_fingerControl);
    // Object names let the program's snapshot mode and tests find these widgets by name.
    previewArea->setObjectName(QStringLiteral("previewArea"));
    auto* previewLayout = new QVBoxLayout(previewArea);
    // No margins, so the preview column lines up with the joint rows beside it.
    previewLayout->setContentsMargins(0, 0, 0, 0);
    m_handPreview = new HandPreviewWidget(previewArea);
    m_handPreview->setToolTip(QStringLiteral("当前姿态预览"));
    // Stretch 1 gives the drawn hand the column's spare height, leaving the play row and check box
    // at their natural size.
    previewLayout->addWidget(m_handPreview, 1);
    auto* playRow = new QHBoxLayout;
    m_playPreviewButton = makeButton(previewArea, "pushButton_playPreview", QStringLiteral("预览播放"),
                                     QStringLiteral("按每条数据的延时在预览中播放当前数据集"));
    m_stopPreviewButton = makeButton(previewArea, "pushButton_stopPreview", QStringLiteral("停止"),
                                     QStringLiteral("停止预览播放"));
    playRow->addWidget(m_playPreviewButton);
    playRow->addWidget(m_stopPreviewButton);
    previewLayout->addLayout(playRow);
    m_playOnHandBox = new QCheckBox(QStringLiteral("同时在手上播放"), previewArea);
    m_playOnHandBox->setObjectName(QStringLiteral("checkBox_playOnHand"));
    m_playOnHandBox->setToolTip(QStringLiteral("播放时把每条数据依次发送到已连接的手 (需确认)"));
    previewLayout->addWidget(m_playOnHandBox);
    // Reading the hand's pose fills the same controls: under the reset button.
    m_readPositionButton =
        makeButton(ui->groupBox_fingerControl, "pushButton_readPosition", QStringLiteral("读取当前位置"),
                   QStringLiteral("把已连接的手当前的手指位置读入滑块"));
    // The grid is found by object name at run time; if it is not found, neither the preview area
    // nor the read button is put in any layout.
    if (auto* grid =
            ui->groupBox_fingerControl->findChild<QGridLayout*>(QStringLiteral("gridLayout_fingers"))) {
        // One row per pose field in column 4, so the drawn hand spans the full height of the joint
        // rows; e.g. with 10 rows it covers rows 0 to 9 in a single column.
        grid->addWidget(previewArea, 0, kPreviewColumn, static_cast<int>(m_poseRows.size()), 1);
        grid->addWidget(m_readPositionButton, 1, kPreviewColumn - 1);
    }

    // Parented to the content widget; insertAfter places it directly after the send button in the
    // file-operations row.
    m_verifyPresetButton = makeButton(m_content, "pushButton_verifyPreset", QStringLiteral("校验Preset"),
                                      QStringLiteral("读回手部的Preset数据并与当前数据集逐条比较"));
    insertAfter(ui->horizontalLayout_fileOps, ui->pushButton_sendToHardware, m_verifyPresetButton);

    m_renameDataSetButton = makeButton(ui->groupBox_dataset, "pushButton_renameDataset",
                                       QStringLiteral("重命名"), QStringLiteral("重命名当前数据集"));
    m_duplicateDataSetButton = makeButton(ui->groupBox_dataset, "pushButton_duplicateDataset",
                                          QStringLiteral("复制"), QStringLiteral("复制当前数据集"));
    // Each insert anchors on the button placed just before it, so the row ends up as delete,
    // rename, duplicate, export, import.
    insertAfter(ui->horizontalLayout_dataset, ui->pushButton_deleteDataset, m_renameDataSetButton);
    insertAfter(ui->horizontalLayout_dataset, m_renameDataSetButton, m_duplicateDataSetButton);
    m_exportDataSetButton =
        makeButton(ui->groupBox_dataset, "pushButton_exportDataset", QStringLiteral("导出"),
                   QStringLiteral("把当前数据集导出为单独的JSON文件"));
    m_importDataSetButton = makeButton(ui->groupBox_dataset, "pushButton_importDataset",
                                       QStringLiteral("导入"), QStringLiteral("从JSON文件导入一个数据集"));
    insertAfter(ui->horizontalLayout_dataset, m_duplicateDataSetButton, m_exportDataSetButton);
    insertAfter(ui->horizontalLayout_dataset, m_exportDataSetButton, m_importDataSetButton);

    m_undoButton = makeButton(ui->groupBox_dataList, "pushButton_undo", QStringLiteral("撤销"),
                              QStringLiteral("撤销上一次数据修改 (Ctrl+Z)"));
    m_redoButton = makeButton(ui->groupBox_dataList, "pushButton_redo", QStringLiteral("重做"),
                              QStringLiteral("重做撤销的修改 (Ctrl+Shift+Z)"));
    // Undo and redo go below the move-down button in the data list's button column, undo first.
    insertAfter(ui->verticalLayout_buttons, ui->pushButton_moveDown, m_undoButton);
    insertAfter(ui->verticalLayout_buttons, m_undoButton, m_redoButton);

    // The link's health at the right of the status bar.
    if (auto* mainLayout = qobject_cast<QBoxLayout*>(layout())) {
        // The index is read before the status bar is removed, so the wrapping row takes its old
        // place. If the status bar is not in this layout, the index is -1 and insertWidget appends
        // the row at the end.
        const int index = mainLayout->indexOf(m_statusBar);
        auto* statusRow = new QWidget(this);
        statusRow->setObjectName(QStringLiteral("statusRow"));
        auto* rowLayout = new QHBoxLayout(statusRow);
        rowLayout->setContentsMargins(0, 0, 6, 0);
        rowLayout->setSpacing(4);
        // The status bar is moved into the new row with stretch 1, so it takes the width and the
        // health indicator keeps its own size at the right.
        mainLayout->removeWidget(m_statusBar);
        rowLayout->addWidget(m_statusBar, 1);
        m_linkHealth = new LinkHealthWidget(statusRow);
        // Uses the status bar's height at this moment; later changes to that height are not
        // followed.
        m_linkHealth->setFixedHeight(m_statusBar->height());
        rowLayout->addWidget(m_linkHealth);
        mainLayout->insertWidget(index, statusRow);
    }

    // The monitor, player and history are children of this window and are deleted with it; the
    // history is handed m_dataSets, the collection its undo steps are about.
    m_linkMonitor = new LinkHealthMonitor(this);
    m_posePlayer = new PosePlayer(this);
    m_history = new DataSetHistory(m_dataSets, this);

    // Both the main Return key and the keypad Enter, so Ctrl with either one adds a pose.
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), ui->pushButton_addData);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), ui->pushButton_addData);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_U), ui->pushButton_updateData);
    addShortcut(QKeySequence(Qt::Key_Delete), ui->pushButton_deleteData);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), ui->pushButton_moveUp);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), ui->pushButton_moveDown);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), m_undoButton);
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), m_redoButton);
    // These tool tips replace the form's own tool tips for the same buttons, adding the shortcut
    // to each.
    ui->pushButton_addData->setToolTip(QStringLiteral("添加数据 (Ctrl+Enter)"));
    ui->pushButton_updateData->setToolTip(QStringLiteral("更新数据 (Ctrl+U)"));
    ui->pushButton_deleteData->setToolTip(QStringLiteral("删除数据 (Delete)"));
    ui->pushButton_moveUp->setToolTip(QStringLiteral("上移 (Ctrl+Up)"));
    ui->pushButton_moveDown->setToolTip(QStringLiteral("下移 (Ctrl+Down)"));
}

// Each shortcut belongs to this window and fires whenever the window is active, whichever child
// has focus.
void FingerConfigWidget::addShortcut(const QKeySequence& keys, QPushButton* button)
{
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    // The button's own rules decide: a disabled button ignores its shortcut too.
    connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled())
            button->click();
    });
}

// Connects the widgets buildTools created, so it needs m_hardware, the player, the history, the
// monitor and m_linkHealth to exist when it runs.
void FingerConfigWidget::connectTools()
{
    Ui::FingerConfigWidget* ui = m_ui;
    // Each joint spin box change redraws the hand from the controls; updatePreview skips this
    // while playback runs.
    for (const PoseRow& row : m_poseRows)
        connect(row.spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &FingerConfigWidget::updatePreview);
    // A hand change mirrors the drawn hand at once and is remembered; rememberSession itself
    // ignores it while the session is restored or the form refreshes.
    connect(ui->comboBox_handType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        m_handPreview->setLeftHand(!chosenRightHand());
        rememberSession();
    });
    connect(ui->comboBox_dataset, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FingerConfigWidget::rememberSession);

    connect(m_playPreviewButton, &QPushButton::clicked, this, &FingerConfigWidget::onPlayPreviewClicked);
    connect(m_stopPreviewButton, &QPushButton::clicked, this, &FingerConfigWidget::onStopPreviewClicked);
    // During playback the player sets the drawn pose directly, which is why updatePreview leaves
    // the drawing alone while playing.
    connect(m_posePlayer, &PosePlayer::poseShown, m_handPreview, &HandPreviewWidget::setPose);
    connect(m_posePlayer, &PosePlayer::poseStarted, this, &FingerConfigWidget::onPreviewPoseStarted);
    // Finishing and stopping both end in onPreviewEnded; they differ only in the status text.
    connect(m_posePlayer, &PosePlayer::finished, this, [this] {
        m_statusBar->setText(QStringLiteral("预览播放结束"));
        onPreviewEnded();
    });
    connect(m_posePlayer, &PosePlayer::stopped, this, [this] {
        m_statusBar->setText(QStringLiteral("预览播放已停止"));
        onPreviewEnded();
    });

    // The read results arrive as their own signals and are only stored here. onToolRequestFinished
    // uses them when requestFinished reports the matching kind, so they must be set before that
    // result arrives.
    connect(m_hardware, &ZtRobotHardwareInterface::fingerPositionRead, this,
            [this](const FingerData& pose) { m_positionRead = pose; });
    connect(m_hardware, &ZtRobotHardwareInterface::presetRead, this,
            [this](const std::list<SZtRobotHandPose>& poses) { m_presetRead = poses; });
    // This handler does only the tools' follow-up work for each finished request kind.
    connect(m_hardware, &ZtRobotHardwareInterface::requestFinished, this,
            &FingerConfigWidget::onToolRequestFinished);
    connect(m_readPositionButton, &QPushButton::clicked, this, &FingerConfigWidget::onReadPositionClicked);
    connect(m_verifyPresetButton, &QPushButton::clicked, this, &FingerConfigWidget::onVerifyPresetClicked);
    connect(m_renameDataSetButton, &QPushButton::clicked, this, &FingerConfigWidget::onRenameDataSetClicked);
    connect(m_duplicateDataSetButton, &QPushButton::clicked, this,
            &FingerConfigWidget::onDuplicateDataSetClicked);
    connect(m_exportDataSetButton, &QPushButton::clicked, this, &FingerConfigWidget::onExportDataSetClicked);
    connect(m_importDataSetButton, &QPushButton::clicked, this, &FingerConfigWidget::onImportDataSetClicked);

    QUndoStack* stack = m_history->stack();
    // The buttons drive the undo stack directly; the form is brought back into line through the
    // restored signal connected below.
    connect(m_undoButton, &QPushButton::clicked, stack, &QUndoStack::undo);
    connect(m_redoButton, &QPushButton::clicked, stack, &QUndoStack::redo);
    // The undo and redo buttons follow the stack's state, not the other tool conditions.
    connect(stack, &QUndoStack::canUndoChanged, this, &FingerConfigWidget::updateToolStates);
    connect(stack, &QUndoStack::canRedoChanged, this, &FingerConfigWidget::updateToolStates);
    connect(m_history, &DataSetHistory::restored, this, &FingerConfigWidget::onHistoryRestored);

    connect(m_linkMonitor, &LinkHealthMonitor::healthChanged, m_linkHealth, &LinkHealthWidget::setHealth);
    // Between the regular readings too, when the hardware reports something.
    connect(m_hardware, &ZtRobotHardwareInterface::systemStatusChanged, m_linkMonitor,
            &LinkHealthMonitor::poll, Qt::QueuedConnection);
    connect(m_hardware, &ZtRobotHardwareInterface::hardwareConnected, m_linkMonitor,
            &LinkHealthMonitor::poll);
    connect(m_hardware, &ZtRobotHardwareInterface::hardwareDisconnected, m_linkMonitor,
            &LinkHealthMonitor::poll);
    connect(m_linkHealth, &LinkHealthWidget::detailsRequested, this,
            &FingerConfigWidget::onLinkHealthClicked);
}

void FingerConfigWidget::updatePreview()
{
    // While playing, the player draws the hand.
    if (!m_posePlayer->isPlaying())
        m_handPreview->setPose(poseFromControls());
}

void FingerConfigWidget::updateToolStates()
{
    // Calls that come before buildTools has created the player and history do nothing.
    if (!m_posePlayer || !m_history)
        return;
    const DataSet* dataSet = selectedDataSet();
    const bool hasPoses = dataSet && !dataSet->isEmpty();
    const bool playing = m_posePlayer->isPlaying();
    // Requests to the hand: one at a time, none while the link is down or the window closes.
    const bool handFree = m_connected && !m_hardware->isBusy() && !m_hardware->isLinkLost() && !m_closing;
    m_playPreviewButton->setEnabled(hasPoses && !playing);
    m_stopPreviewButton->setEnabled(playing);
    m_playOnHandBox->setEnabled(handFree && !playing);
    // Each update puts back the buttons' normal labels, so any other label set on them lasts only
    // until the next update.
    m_readPositionButton->setText(QStringLiteral("读取当前位置"));
    m_readPositionButton->setEnabled(handFree && !playing);
    m_verifyPresetButton->setText(QStringLiteral("校验Preset"));
    m_verifyPresetButton->setEnabled(handFree && hasPoses && !playing);
    // Import needs no selected dataset and is never disabled here.
    m_renameDataSetButton->setEnabled(dataSet != nullptr);
    m_duplicateDataSetButton->setEnabled(dataSet != nullptr);
    m_exportDataSetButton->setEnabled(dataSet != nullptr);
    m_undoButton->setEnabled(m_history->stack()->canUndo());
    m_redoButton->setEnabled(m_history->stack()->canRedo());
}

DataSetSelection FingerConfigWidget::currentSelection() const
{
    // Either part may be -1 when no dataset or no row is chosen.
    return {m_ui->comboBox_dataset->currentIndex(), m_ui->listWidget_dataSequence->currentRow()};
}

void FingerConfigWidget::selectDataSet(int index)
{
    const int count = m_ui->comboBox_dataset->count();
    if (count == 0)
        return;
    // Clamped to the chooser's range: e.g. with three datasets, 5 selects 2 and -1 selects 0. An
    // empty chooser is left alone.
    m_ui->comboBox_dataset->setCurrentIndex(std::clamp(index, 0, count - 1));
}

void FingerConfigWidget::recordChange(const QString& text, std::vector<DataSet> before,
                                      const DataSetSelection& selectionBefore)
{
    // The after-selection is read at call time, so call this only once the change and its
    // reselection are done; before is moved into the history.
    m_history->record(text, std::move(before), selectionBefore, currentSelection());
}

void FingerConfigWidget::onHistoryRestored(const DataSetSelection& selection)
{
    // The chooser is rebuilt first because the restored datasets may differ in count and names.
    // The selection is then re-applied, clamped, and the row only if the restored dataset still
    // has it.
    refreshDataSetChooser();
    selectDataSet(selection.dataSet);
    const DataSet* dataSet = selectedDataSet();
    if (dataSet && selection.row >= 0 && selection.row < static_cast<int>(dataSet->size()))
        m_ui->listWidget_dataSequence->setCurrentRow(selection.row);
    updateButtonStates();
    // The restored state is saved at once, so the file matches what undo or redo put on screen.
    autoSave();
}

void FingerConfigWidget::onPlayPreviewClicked()
{
    const DataSet* dataSet = selectedDataSet();
    if (!dataSet || dataSet->isEmpty()) {
        DialogBoxes::error(this, QStringLiteral("无数据"), QStringLiteral("当前数据集为空，请先添加数据"));
        return;
    }
    // Cleared before the question, so a cancelled confirmation, an unchecked box or a lost
    // connection plays in the preview only.
    m_playingOnHand = false;
    if (m_playOnHandBox->isChecked() && m_connected) {
        const QString question =
            QStringLiteral("确定要在%1上播放数据集 \"%2\" (%3个数据) 吗？手将按每条数据的延时依次运动。")
                .arg(chosenHandName(), QString::fromStdString(dataSet->name))
                .arg(dataSet->size());
        if (!DialogBoxes::confirm(this, QStringLiteral("预览播放"), question))
            return;
        m_playingOnHand = true;
    }
    // The drawn pose is passed in as well as the dataset's poses.
    m_posePlayer->play(dataSet->dataSequence, m_handPreview->pose());
    updateToolStates();
}

void FingerConfigWidget::onStopPreviewClicked()
{
    m_posePlayer->stop();
}

void FingerConfigWidget::onPreviewPoseStarted(int index, const FingerData& pose)
{
    // index counts from 0 and the text from 1: index 0 of a four-pose timeline shows 1/4.
    m_statusBar->setText(
        QStringLiteral("预览播放: 第%1/%2条").arg(index + 1).arg(m_posePlayer->timeline().size()));
    if (m_playingOnHand)
        sendPlaybackPose(pose);
}

void FingerConfigWidget::sendPlaybackPose(const FingerData& pose)
{
    // The hand takes one pose at a time: a pose that comes while it still moves to the one
    // before waits, and a later one takes its place.
    if (m_hardware->isBusy()) {
        // Only the latest waiting pose is kept: if poses 3 and 4 both arrive while the hand still
        // moves to 2, 4 replaces 3 and 3 is never sent.
        m_pendingHandPose = pose;
        return;
    }
    // A refused send ends the whole playback, both on the hand and in the preview, before the
    // error is shown.
    if (!m_hardware->setFingerPosition(pose, true)) {
        m_playingOnHand = false;
        m_posePlayer->stop();
        DialogBoxes::error(this, QStringLiteral("播放失败"), m_hardware->lastError());
    }
}

void FingerConfigWidget::onPreviewEnded()
{
    m_playingOnHand = false;
    // The waiting pose is dropped so nothing is sent after the end; a later TestPosition result
    // then finds m_playingOnHand false and is ignored.
    m_pendingHandPose.reset();
    updatePreview();
    updateToolStates();
}

void FingerConfigWidget::onReadPositionClicked()
{
    // The current controls go with the request. The result comes later through fingerPositionRead
    // and requestFinished, and startedRequest is called only once the request has been accepted.
    if (!m_hardware->readFingerPosition(poseFromControls())) {
        DialogBoxes::error(this, QStringLiteral("读取失败"), m_hardware->lastError());
        return;
    }
    startedRequest(EZtHandRequestKind::ReadPosition);
}

void FingerConfigWidget::onVerifyPresetClicked()
{
    const DataSet* dataSet = selectedDataSet();
    if (!dataSet || dataSet->isEmpty()) {
        DialogBoxes::error(this, QStringLiteral("无数据"), QStringLiteral("当前数据集为空，请先添加数据"));
        return;
    }
    verifyPreset(dataSet->dataSequence);
}

void FingerConfigWidget::verifyPreset(const std::vector<FingerData>& poses)
{
    // A copy is kept because the read finishes later. The previous read is cleared so a failed or
    // short read is never compared with poses from an earlier one.
    m_posesToVerify = poses;
    m_presetRead.clear();
    if (!m_hardware->readPreset()) {
        m_statusBar->setText(QStringLiteral("校验失败 - 无法读回Preset数据"));
        DialogBoxes::error(this, QStringLiteral("校验失败"), m_hardware->lastError());
        return;
    }
    // Marks the read as this window's request, so its result gets the operator's box.
    startedRequest(EZtHandRequestKind::ReadPreset);
}

void FingerConfigWidget::onToolRequestFinished(EZtHandRequestKind kind, bool ok, const QString& error)
{
    switch (kind) {
    case EZtHandRequestKind::ReadPosition:
        if (!ok) {
            DialogBoxes::error(this, QStringLiteral("读取失败"), error);
            return;
        }
        // m_positionRead was filled by the fingerPositionRead signal for this same request.
        poseToControls(m_positionRead);
        updateButtonStates();
        m_statusBar->setText(QStringLiteral("已读取%1当前位置").arg(chosenHandName()));
        return;
    case EZtHandRequestKind::ReadPreset:
        showPresetCheck(ok, error);
        return;
    case EZtHandRequestKind::Send:
        // The check follows the result box of the send, which the window has shown by now.
        if (ok && !m_closing && !m_sentPoses.empty())
            verifyPreset(m_sentPoses);
        // Cleared whatever the outcome, so a later send result never checks poses from this one.
        m_sentPoses.clear();
        return;
    case EZtHandRequestKind::TestPosition:
        // TestPosition results matter here only during playback on the hand; otherwise they are
        // ignored here.
        if (!m_playingOnHand)
            return;
        if (!ok) {
            m_playingOnHand = false;
            m_posePlayer->stop();
            DialogBoxes::error(this, QStringLiteral("播放失败"), error);
        } else if (m_pendingHandPose) {
            const FingerData next = *m_pendingHandPose;
            m_pendingHandPose.reset();
            sendPlaybackPose(next);
        }
        return;
    default:
        return;
    }
}

void FingerConfigWidget::showPresetCheck(bool readOk, const QString& error)
{
    if (!readOk) {
        m_statusBar->setText(QStringLiteral("校验失败 - 无法读回Preset数据"));
        DialogBoxes::error(this, QStringLiteral("校验失败"), error);
        return;
    }
    const std::vector<PresetComparison::PoseDifference> differences =
        PresetComparison::compare(m_posesToVerify, m_presetRead);
    if (differences.empty()) {
        m_statusBar->setText(
            QStringLiteral("校验通过 - 手部Preset与数据集一致 (%1个数据)").arg(m_posesToVerify.size()));
        return;
    }
    m_statusBar->setText(QStringLiteral("校验失败 - %1条数据不一致").arg(differences.size()));
    // Each difference becomes one line of the box.
    DialogBoxes::error(this, QStringLiteral("校验失败"),
                       QStringLiteral("手部Preset与数据集不一致:\n%1")
                           .arg(PresetComparison::describe(differences).join(QLatin1Char('\n'))));
}

void FingerConfigWidget::onRenameDataSetClicked()
{
    DataSet* dataSet = selectedDataSet();
    if (!dataSet)
        return;
    const QString oldName = QString::fromStdString(dataSet->name);
    const QString name =
        DialogBoxes::askText(this, QStringLiteral("重命名数据集"), QStringLiteral("数据集名称:"), oldName);
    // An empty or unchanged name does nothing and records no undo step.
    if (name.isEmpty() || name == oldName)
        return;
    // Snapshot and selection are taken before the name changes, so undo brings back the old name
    // and the old selection.
    std::vector<DataSet> before = DataSetHistory::snapshot(m_dataSets);
    const DataSetSelection selectionBefore = currentSelection();
    dataSet->name = name.toStdString();
    refreshDataSetChooser();
    // Re-selected after the rebuild, because rebuilding the chooser can move its current index.
    selectDataSet(selectionBefore.dataSet);
    recordChange(QStringLiteral("重命名数据集"), std::move(before), selectionBefore);
    autoSave();
}

void FingerConfigWidget::onDuplicateDataSetClicked()
{
    const DataSet* dataSet = selectedDataSet();
    if (!dataSet)
        return;
    std::vector<DataSet> before = DataSetHistory::snapshot(m_dataSets);
    const DataSetSelection selectionBefore = currentSelection();
    // The poses and the name are copied out before addDataSet, so nothing read from dataSet is
    // needed once the collection has grown.
    const std::vector<FingerData> poses = dataSet->dataSequence;
    const QString name = QStringLiteral("%1 副本").arg(QString::fromStdString(dataSet->name));
    m_dataSets.addDataSet(name.toStdString());
    // The new dataset is the last one, so its poses are set through the last index.
    m_dataSets.getDataSet(m_dataSets.size() - 1)->dataSequence = poses;
    refreshDataSetChooser();
    selectDataSet(static_cast<int>(m_dataSets.size()) - 1);
    recordChange(QStringLiteral("复制数据集"), std::move(before), selectionBefore);
    autoSave();
}

void FingerConfigWidget::onExportDataSetClicked()
{
    const DataSet* dataSet = selectedDataSet();
    if (!dataSet)
        return;
    const QString name = QString::fromStdString(dataSet->name);
    // Suggests the dataset's name plus .json in the data folder, or dataset.json when the name is
    // empty; e.g. a set named wave suggests wave.json there.
    const QString suggested =
        QDir(ConfigManager::dataFolder())
            .filePath((name.isEmpty() ? QStringLiteral("dataset") : name) + QStringLiteral(".json"));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出数据集"), suggested,
                                                      QString::fromUtf8(kDataSetFileFilter));
    if (path.isEmpty())
        return;
    // A separate ConfigManager, so the export leaves m_config and its last error untouched.
    ConfigManager file;
    if (!file.exportDataSet(path, *dataSet)) {
        DialogBoxes::error(this, QStringLiteral("导出失败"), file.lastError());
        return;
    }
    m_statusBar->setText(QStringLiteral("已导出数据集 \"%1\" 到 %2").arg(name, path));
}

void FingerConfigWidget::onImportDataSetClicked()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("导入数据集"), ConfigManager::dataFolder(),
                                     QString::fromUtf8(kDataSetFileFilter));
    if (path.isEmpty())
        return;
    // Read into a dataset of its own: a refused file changes nothing here.
    ConfigManager file;
    // The imported set is added under the name read from the file, with its poses set through the
    // last index.
    DataSet imported;
    if (!file.importDataSet(path, imported)) {
        DialogBoxes::error(this, QStringLiteral("导入失败"), file.lastError());
        return;
    }
    std::vector<DataSet> before = DataSetHistory::snapshot(m_dataSets);
    const DataSetSelection selectionBefore = currentSelection();
    m_dataSets.addDataSet(imported.name);
    m_dataSets.getDataSet(m_dataSets.size() - 1)->dataSequence = imported.dataSequence;
    refreshDataSetChooser();
    selectDataSet(static_cast<int>(m_dataSets.size()) - 1);
    recordChange(QStringLiteral("导入数据集"), std::move(before), selectionBefore);
    autoSave();
    m_statusBar->setText(QStringLiteral("已导入数据集 \"%1\" (%2个数据)")
                             .arg(QString::fromStdString(imported.name))
                             .arg(imported.size()));
    // Warnings list the corrections made while reading; they are shown after the import has
    // already been applied and saved.
    if (!file.warnings().empty()) {
        QStringList lines;
        for (const ConfigManager::LoadWarning& warning : file.warnings())
            lines << warning.text;
        DialogBoxes::information(
            this, QStringLiteral("导入时已修正"),
            QStringLiteral("导入时修正了以下内容:\n%1").arg(lines.join(QLatin1Char('\n'))));
    }
}

void FingerConfigWidget::onLinkHealthClicked()
{
    DialogBoxes::information(this, QStringLiteral("链路状态"), m_linkHealth->detailsText());
}

void FingerConfigWidget::restoreSession()
{
    // UTF-8 so dataset names outside ASCII are stored and read back intact.
    QSettings settings(sessionSettingsPath(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    const int hand = settings.value(QLatin1String(kSessionHand), 0).toInt();
    // A missing key reads as 0 and selects the first entry; any value other than 0 or 1 leaves the
    // combo box as it is.
    if (hand == 0 || hand == 1)
        m_ui->comboBox_handType->setCurrentIndex(hand);
    // Set here directly because setCurrentIndex with an unchanged index emits no signal that would
    // update the drawn hand.
    m_handPreview->setLeftHand(!chosenRightHand());

    // The remembered index when it still holds the remembered name, else the first dataset of
    // that name: the file may have changed since.
    const int index = settings.value(QLatin1String(kSessionDataSetIndex), -1).toInt();
    const std::string name = settings.value(QLatin1String(kSessionDataSetName)).toString().toStdString();
    const std::vector<std::string> names = m_dataSets.dataSetNames();
    // E.g. stored index 2, name grip, datasets now a, grip, b: index 2 holds b, so the search
    // picks 1. If no dataset has that name, the current selection stays.
    int chosen = -1;
    if (index >= 0 && index < static_cast<int>(names.size()) && names[static_cast<size_t>(index)] == name)
        chosen = index;
    for (size_t i = 0; chosen < 0 && i < names.size(); ++i) {
        if (names[i] == name)
            chosen = static_cast<int>(i);
    }
    if (chosen >= 0)
        selectDataSet(chosen);
    // From here on, selection changes are written to the session file.
    m_restoringSession = false;
}

void FingerConfigWidget::rememberSession()
{
    // Not the passing states of a refresh or of the start.
    if (m_restoringSession || m_updating)
        return;
    QSettings settings(sessionSettingsPath(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.setValue(QLatin1String(kSessionHand), m_ui->comboBox_handType->currentIndex());
    const int index = m_ui->comboBox_dataset->currentIndex();
    settings.setValue(QLatin1String(kSessionDataSetIndex), index);
    // The combo box text is stored as the name, and on restore it is compared with the dataset
    // names.
    settings.setValue(QLatin1String(kSessionDataSetName), m_ui->comboBox_dataset->currentText());
}
