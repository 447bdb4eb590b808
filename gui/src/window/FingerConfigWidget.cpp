// FingerConfigWidget: the frame, the wiring of document, models, panels and hand session,
// closing and the remembered session. The file row is in FingerConfigWidgetFileRow.cpp.
#include "FingerConfigWidget.h"

#include "CustomTitleBar.h"
#include "FramelessResizer.h"
#include "document/PoseDocument.h"
#include "hardware/HandSession.h"
#include "hardware/LinkHealthMonitor.h"
#include "hardware/ZtRobotHardwareInterface.h"
#include "models/PoseSequenceModel.h"
#include "plot/PlotWindow.h"
#include "preview/PosePlayer.h"
#include "ui_FingerConfigWidget.h"
#include "widgets/DialogBoxes.h"
#include "widgets/HandStopButton.h"
#include "widgets/LinkHealthWidget.h"
#include "widgets/StyleSheets.h"

#include <ZtRobotPoseData/ConfigManager.h>
#include <ZtRobotPoseData/PoseFields.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QUndoStack>

namespace {

// The session file lives in ConfigManager::dataFolder(); its three keys share the "session" group.
const char* const kSessionFileName = "window_session.ini";
const char* const kSessionDataSetIndex = "session/dataSetIndex";
const char* const kSessionDataSetName = "session/dataSetName";
const char* const kSessionHand = "session/hand";

} // namespace

// The order of steps matters. buildFrame creates m_ui's widgets, which the panels, the focus
// chain, the shortcuts and the connections all look up. The document is opened before the models
// are built on it. The status row already exists before connectParts wires m_linkHealth to it. The
// hardware is started only after every connection is in place.
FingerConfigWidget::FingerConfigWidget(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), m_ui(new Ui::FingerConfigWidget)
{
    buildFrame();
    m_document = new PoseDocument(ConfigManager::defaultConfigPath(), this);
    // open() reports its problems as notices, and each one is shown in its own warning box before
    // the window appears.
    for (const ConfigFileGuard::Notice& notice : m_document->open())
        DialogBoxes::warning(this, notice.title, notice.text);
    m_sequence = new PoseSequenceModel(m_document, this);
    m_hardware = new ZtRobotHardwareInterface(this);
    m_session = new HandSession(m_hardware, this);
    // The monitor belongs to the hardware interface; this is only a pointer kept for the
    // connections below.
    m_linkMonitor = m_hardware->linkMonitor();
    attachPanels();
    orderFocusChain();
    connectFileRow();
    addShortcuts();
    connectParts();
    // The stop leads the status row: always in sight, whatever the content scrolls to.
    m_stopButton = new HandStopButton(m_session, m_statusBar->parentWidget());
    m_stopButton->setFixedHeight(m_statusBar->height());
    // Index 0 puts the stop button ahead of the status label, in the row that buildStatusRow made,
    // at the label's fixed 24 px height.
    static_cast<QBoxLayout*>(m_statusBar->parentWidget()->layout())->insertWidget(0, m_stopButton);
    // The plot, the recorder and the replay, in a window of their own, opened from the action
    // row beside the file buttons (the hardware row has no width to spare at 1280 px).
    PlotWindow::install({m_session, m_document, handPreview()}, this,
                        findChild<QWidget*>(QStringLiteral("pushButton_saveConfig")));

    // Selects the first dataset with no row chosen, before the rescue and the remembered session
    // can change the choice.
    showSelection({0, -1});
    // The rescue runs before restoreSession, so the remembered dataset is looked up by name among
    // whatever datasets are there after the rescue.
    offerRescue();
    restoreSession();
    m_ui->groupBox_hardware->updateStatus();
    updateControls();

    // A second copy watches the link and the hands but drives nothing.
    m_hardware->setWatchOnly(m_document->file().isReadOnly());
    const bool hardwareStarted = m_hardware->initialize();
    // The error box appears only if start-up failed and left a message; a failure without a
    // message shows only in the address label.
    if (!hardwareStarted && !m_hardware->lastError().isEmpty())
        DialogBoxes::error(this, QStringLiteral("硬件初始化失败"), m_hardware->lastError());
    m_controllerAddress->setText(hardwareStarted
                                     ? QStringLiteral("控制器 %1").arg(m_hardware->controllerAddress())
                                     : QStringLiteral("控制器 未启动"));
    // Which profile the address came from, in full.
    const QString profile = m_hardware->profilePath();
    m_controllerAddress->setToolTip(
        QStringLiteral("控制器的地址和端口，来自配置文件：%1")
            .arg(profile.isEmpty() ? QStringLiteral("（未找到 Profile.ini，使用内置默认地址）") : profile));

    // Within the screen's free area, however small or scaled it is.
    const QRect available = screen() ? screen()->availableGeometry() : QRect(QPoint(), kPreferredSize);
    // The minimum size is set before resizing, then the window is centred. For an available area
    // of 1920×1040, centre (959,519), and a 1280×800 window, rect centre (639,399), the top-left
    // lands at (320,120).
    setMinimumSize(minimumFor(available.size()));
    resize(initialSize(available.size()));
    move(available.center() - rect().center());
    // Not "ready" before a controller has answered: the ready report says so when it comes.
    const ConfigFileGuard& file = m_document->file();
    // The first word says whether this copy is read-only or is still waiting for the controller;
    // the configuration file's path follows.
    m_statusBar->setText(
        QStringLiteral("%1 - 配置文件: %2")
            .arg(file.isReadOnly() ? QStringLiteral("只读") : QStringLiteral("等待控制器"), file.path()));
    // A second copy says so for as long as it is open, whatever the status line says later.
    m_readOnlyMark->setVisible(file.isReadOnly());
    // The suffix is appended only once, here, to the title that the title bar was built with.
    if (file.isReadOnly())
        m_titleBar->titleLabel()->setText(m_titleBar->titleLabel()->text() + QStringLiteral("  [只读]"));
}

// Finds the text for the kind by a linear search of the table; a kind that is not in the table
// leaves the text empty. The elapsed time is shown in seconds with one decimal, so Send at 2345 ms
// gives the Send text followed by "2.3 s".
QString FingerConfigWidget::pendingText(EZtHandRequestKind kind, qint64 elapsedMs)
{
    static const struct
    {
        EZtHandRequestKind kind;
        const char* text;
    } kTexts[] = {
        {EZtHandRequestKind::CreateDevices, "创建设备中..."},
        {EZtHandRequestKind::ReadHands, "读取手部状态..."},
        {EZtHandRequestKind::ReadPosition, "读取中..."},
        {EZtHandRequestKind::ReadPreset, "校验中..."},
        {EZtHandRequestKind::Connect, "连接中..."},
        {EZtHandRequestKind::Disconnect, "断开中..."},
        {EZtHandRequestKind::TestPosition, "测试中..."},
        {EZtHandRequestKind::Send, "发送中..."},
        {EZtHandRequestKind::ClearPreset, "清除中..."},
        {EZtHandRequestKind::Shutdown, "停止中..."},
    };
    QString text;
    for (const auto& entry : kTexts) {
        if (entry.kind == kind)
            text = QString::fromUtf8(entry.text);
    }
    return QStringLiteral("%1 %2 s").arg(text).arg(static_cast<double>(elapsedMs) / 1000.0, 0, 'f', 1);
}

// The timer re-enters this method every kPendingRefreshMs while a request is in progress, so the
// shown time keeps counting. The first call after the interface becomes idle stops the timer and
// hides the mark.
void FingerConfigWidget::updatePendingRequest()
{
    if (!m_hardware->isBusy()) {
        m_pendingTimer->stop();
        m_pendingRequest->hide();
        return;
    }
    if (!m_pendingTimer->isActive())
        m_pendingTimer->start();
    m_pendingRequest->setText(pendingText(m_hardware->busyRequest(), m_hardware->busyElapsedMs()));
    m_pendingRequest->show();
}

void FingerConfigWidget::showAnswerState()
{
    // While the controller is silent, each answer-state change overwrites the status line with the
    // seconds so far. m_showedUnanswered makes sure the recovery message appears only once after
    // such a silence, and only if the link stands and the system is ready.
    const int seconds = m_hardware->unansweredSeconds();
    m_linkHealth->setUnansweredSeconds(seconds);
    if (seconds > 0) {
        m_statusBar->setText(
            QStringLiteral("控制器无应答 %1 s - 手部控制暂不可用，等待控制器应答...").arg(seconds));
        m_showedUnanswered = true;
    } else if (m_showedUnanswered) {
        m_showedUnanswered = false;
        if (!m_hardware->isLinkLost() && m_hardware->isSystemReady())
            m_statusBar->setText(QStringLiteral("控制器已恢复应答"));
    }
}

// Takes the larger of the preferred width and the content's minimum width plus what lies beside
// it. With a window 1000 px wide, a 970 px viewport and a 17 px scroll bar, besideContent is 47,
// so content needing 1300 px asks for at least 1347 px. The result is then clipped to the screen
// and raised to the minimum again.
QSize FingerConfigWidget::initialSize(const QSize& available) const
{
    // The frame, the margins and a vertical scroll bar beside the content.
    const int besideContent = width() - m_contentScroll->viewport()->width() +
                              m_contentScroll->verticalScrollBar()->sizeHint().width();
    const QSize wanted(std::max(kPreferredSize.width(), m_content->minimumSizeHint().width() + besideContent),
                       kPreferredSize.height());
    return wanted.boundedTo(available).expandedTo(minimumFor(available));
}

// The parts are disconnected first, so that the document's closing save and the hardware's
// shutdown cannot call back into this window while it is being destroyed. The document closes
// before the hardware is uninitialised. m_ui is deleted by hand because it is not a QObject.
FingerConfigWidget::~FingerConfigWidget()
{
    // Nothing the parts report on their way out reaches this half-gone window.
    for (QObject* part : std::initializer_list<QObject*>{
             m_ui->groupBox_hardware, m_ui->groupBox_dataset, m_ui->groupBox_fingerControl,
             m_ui->groupBox_dataList, m_session, m_document, m_document->history()->stack()})
        disconnect(part, nullptr, this, nullptr);
    // Last chance to keep the operator's work.
    m_document->close();
    m_hardware->uninitialize();
    delete m_ui;
}

const DataSetManager& FingerConfigWidget::dataSets() const
{
    return m_document->dataSets();
}

HandPreviewWidget* FingerConfigWidget::handPreview() const
{
    return m_ui->groupBox_fingerControl->handPreview();
}

PosePlayer* FingerConfigWidget::posePlayer() const
{
    return m_ui->groupBox_fingerControl->player();
}

DataSetHistory* FingerConfigWidget::history() const
{
    return m_document->history();
}

// Static, so the path can be worked out without a window.
QString FingerConfigWidget::sessionSettingsPath()
{
    return QDir(ConfigManager::dataFolder()).filePath(QLatin1String(kSessionFileName));
}

// The frame is a column of the title area, the scrolling content and the status line. The form is
// set up on m_content, not on the window itself.
void FingerConfigWidget::buildFrame()
{
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(3, 3, 3, 3);
    mainLayout->setSpacing(0);

    auto* titleArea = new QWidget(this);
    titleArea->setObjectName(QStringLiteral("titleArea"));
    titleArea->setStyleSheet(StyleSheets::load("title_area"));
    auto* titleLayout = new QVBoxLayout(titleArea);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);
    m_titleBar = new CustomTitleBar(this);
    titleLayout->addWidget(m_titleBar);
    mainLayout->addWidget(titleArea);

    // The content scrolls where the screen is smaller than its natural size, so every
    // control stays reachable on a small or scaled screen.
    m_contentScroll = new QScrollArea(this);
    m_contentScroll->setObjectName(QStringLiteral("scrollArea_content"));
    m_contentScroll->setFrameShape(QFrame::NoFrame);
    m_contentScroll->setWidgetResizable(true);
    m_contentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content = new QWidget;
    m_ui->setupUi(m_content);
    // Clears any minimum size the form gave, so the scroll area and not the content limits how
    // small the window can get.
    m_content->setMinimumSize(0, 0);
    m_content->setStyleSheet(StyleSheets::load("content"));
    m_contentScroll->setWidget(m_content);
    mainLayout->addWidget(m_contentScroll, 1);

    m_statusBar = new QLabel(QStringLiteral("系统初始化中..."), this);
    m_statusBar->setObjectName(QStringLiteral("label_statusBar"));
    m_statusBar->setStyleSheet(StyleSheets::load("status_bar"));
    m_statusBar->setFixedHeight(24);
    mainLayout->addWidget(m_statusBar);

    // The resizer is parented to the window, so Qt deletes it with the window.
    new FramelessResizer(this);
    // The resize cursor follows the mouse over the widgets along the edges.
    for (QWidget* edgeWidget : {static_cast<QWidget*>(this), titleArea, static_cast<QWidget*>(m_titleBar),
                                m_contentScroll->viewport(), m_content, static_cast<QWidget*>(m_statusBar)})
        edgeWidget->setMouseTracking(true);

    m_verifyPresetButton = new QPushButton(QStringLiteral("校验Preset"), m_content);
    m_verifyPresetButton->setObjectName(QStringLiteral("pushButton_verifyPreset"));
    m_verifyPresetButton->setToolTip(QStringLiteral("读回手部的Preset数据并与当前数据集逐条比较"));
    // The verify button is placed right after the send button. This has to happen before
    // buildActionRow takes horizontalLayout_fileOps apart.
    const int sendAt = m_ui->horizontalLayout_fileOps->indexOf(m_ui->pushButton_sendToHardware);
    m_ui->horizontalLayout_fileOps->insertWidget(sendAt + 1, m_verifyPresetButton);
    buildActionRow();

    buildStatusRow();
}

// Moves every item of the form's file row into a new row that is not inside the scroll area.
void FingerConfigWidget::buildActionRow()
{
    // The file row and the hand's actions stay below the content, outside its scrolling:
    // on a small screen they are in reach without scrolling.
    auto* actionRow = new QWidget(this);
    actionRow->setObjectName(QStringLiteral("actionRow"));
    actionRow->setStyleSheet(StyleSheets::load("content"));
    actionRow->setMouseTracking(true);
    auto* rowLayout = new QHBoxLayout(actionRow);
    QHBoxLayout* fileOps = m_ui->horizontalLayout_fileOps;
    rowLayout->setContentsMargins(9, 4, 9, 4);
    rowLayout->setSpacing(fileOps->spacing());
    // For a widget, only the layout item is deleted and the widget moves to the new row; spacers
    // and other items are moved as they are.
    while (QLayoutItem* item = fileOps->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            rowLayout->addWidget(widget);
            delete item;
        } else {
            rowLayout->addItem(item);
        }
    }
    // The emptied layout is removed and deleted, and the form's pointer is cleared so nothing
    // refers to the deleted layout.
    m_ui->verticalLayout->removeItem(fileOps);
    delete fileOps;
    m_ui->horizontalLayout_fileOps = nullptr;
    auto* mainLayout = static_cast<QBoxLayout*>(layout());
    // The new row goes directly below the scroll area, above the status line.
    mainLayout->insertWidget(mainLayout->indexOf(m_contentScroll) + 1, actionRow);
}

// Takes the status label out of the main layout and puts, at the same index, a row that holds it
// (stretch 1) and the marks to its right.
void FingerConfigWidget::buildStatusRow()
{
    // The link's health at the right of the status bar.
    auto* mainLayout = static_cast<QBoxLayout*>(layout());
    const int index = mainLayout->indexOf(m_statusBar);
    auto* statusRow = new QWidget(this);
    statusRow->setObjectName(QStringLiteral("statusRow"));
    auto* rowLayout = new QHBoxLayout(statusRow);
    rowLayout->setContentsMargins(0, 0, 6, 0);
    rowLayout->setSpacing(4);
    mainLayout->removeWidget(m_statusBar);
    rowLayout->addWidget(m_statusBar, 1);
    statusRow->setStyleSheet(StyleSheets::load("status_marks"));
    // Each mark gets the status label's fixed height, so the row stays one line high.
    const auto addMark = [statusRow, rowLayout, this](const char* name, const QString& toolTip) {
        auto* mark = new QLabel(statusRow);
        mark->setObjectName(QLatin1String(name));
        mark->setToolTip(toolTip);
        mark->setFixedHeight(m_statusBar->height());
        rowLayout->addWidget(mark);
        return mark;
    };
    m_pendingRequest =
        addMark("label_pendingRequest", QStringLiteral("正在等待控制器回答的请求及其已等待的时间"));
    // The pending mark stays hidden until updatePendingRequest finds a request in progress. The
    // read-only mark stays hidden unless the constructor shows it for a read-only file.
    m_pendingRequest->hide();
    m_readOnlyMark =
        addMark("label_readOnly", QStringLiteral("另一个程序正在使用数据文件夹：本窗口的修改不会保存"));
    m_readOnlyMark->setText(QStringLiteral("只读"));
    m_readOnlyMark->hide();
    m_controllerAddress =
        addMark("label_controllerAddress", QStringLiteral("控制器的地址和端口（Profile.ini）"));
    m_linkHealth = new LinkHealthWidget(statusRow);
    m_linkHealth->setFixedHeight(m_statusBar->height());
    rowLayout->addWidget(m_linkHealth);
    // This timer only drives the pending mark's counter; updatePendingRequest starts and stops it.
    m_pendingTimer = new QTimer(this);
    m_pendingTimer->setInterval(kPendingRefreshMs);
    connect(m_pendingTimer, &QTimer::timeout, this, &FingerConfigWidget::updatePendingRequest);
    mainLayout->insertWidget(index, statusRow);
}

void FingerConfigWidget::attachPanels()
{
    m_ui->groupBox_hardware->attach(m_session);
    m_ui->groupBox_dataset->attach(m_document);
    m_ui->groupBox_fingerControl->attach(m_session, m_sequence);
    m_ui->groupBox_dataList->attach(m_document, m_sequence, m_ui->groupBox_fingerControl);
}

void FingerConfigWidget::orderFocusChain()
{
    // The form's controls, then the joints, then the tools. A control that is disabled while
    // it has the focus hands it on along this chain: from the playback buttons it must never
    // reach the pose list, whose first row would then be chosen and loaded into the joints.
    QStringList names = {
        "comboBox_handType",        "pushButton_connectHardware", "pushButton_disconnectHardware",
        "pushButton_testPosition",  "comboBox_dataset",           "pushButton_newDataset",
        "pushButton_deleteDataset", "pushButton_reset",           "listWidget_dataSequence",
        "pushButton_addData",       "pushButton_updateData",      "pushButton_deleteData",
        "pushButton_moveUp",        "pushButton_moveDown",        "pushButton_loadConfig",
        "pushButton_saveConfig",    "pushButton_clearPreset",     "pushButton_sendToHardware"};
    // Each pose field contributes its spin box and then its slider, in the order of
    // PoseFields::kAll.
    for (const PoseField* field : PoseFields::kAll)
        names << QStringLiteral("spinBox_%1").arg(QLatin1String(field->control))
              << QStringLiteral("slider_%1").arg(QLatin1String(field->control));
    names << "pushButton_playPreview"
          << "pushButton_stopPreview"
          << "checkBox_playOnHand"
          << "pushButton_readPosition"
          << "pushButton_verifyPreset"
          << "pushButton_renameDataset"
          << "pushButton_duplicateDataset"
          << "pushButton_exportDataset"
          << "pushButton_importDataset"
          << "pushButton_undo"
          << "pushButton_redo";
    // A name with no widget is skipped. previous keeps the last widget that was found, so the
    // chain runs across the gap without breaking.
    QWidget* previous = nullptr;
    for (const QString& name : names) {
        auto* widget = findChild<QWidget*>(name);
        if (previous && widget)
            QWidget::setTabOrder(previous, widget);
        previous = widget ? widget : previous;
    }
}

void FingerConfigWidget::addShortcuts()
{
    SequencePanel* list = m_ui->groupBox_dataList;
    const auto button = [list](const char* name) {
        return list->findChild<QPushButton*>(QLatin1String(name));
    };
    // Both Enter keys are bound because the main keyboard's Return and the keypad's Enter are
    // different keys.
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), button("pushButton_addData"));
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), button("pushButton_addData"));
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_U), button("pushButton_updateData"));
    addShortcut(QKeySequence(Qt::Key_Delete), button("pushButton_deleteData"));
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), button("pushButton_moveUp"));
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), button("pushButton_moveDown"));
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), list->undoButton());
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), list->redoButton());
}

void FingerConfigWidget::addShortcut(const QKeySequence& keys, QPushButton* button)
{
    auto* shortcut = new QShortcut(keys, this);
    // Limited to this window, so other top-level windows such as the plot window do not trigger
    // these shortcuts.
    shortcut->setContext(Qt::WindowShortcut);
    // The button's own rules decide: a disabled button ignores its shortcut too.
    connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled())
            button->click();
    });
}

void FingerConfigWidget::connectParts()
{
    PoseEditorPanel* editor = m_ui->groupBox_fingerControl;
    HardwarePanel* hardwarePanel = m_ui->groupBox_hardware;
    const auto error = [this](const QString& title, const QString& text) {
        DialogBoxes::error(this, title, text);
    };

    // From the start of a document change, rememberSession writes nothing; showSelection clears
    // the flag again.
    connect(m_document, &PoseDocument::aboutToChange, this, [this] { m_showing = true; });
    connect(m_document, &PoseDocument::selectionRequested, this, &FingerConfigWidget::showSelection);
    connect(m_document, &PoseDocument::statusMessage, m_statusBar, &QLabel::setText);
    connect(m_document, &PoseDocument::saveFailed, this, error);
    QUndoStack* stack = m_document->history()->stack();
    // A check's verdict was about the data as it was: after a change, undo or redo it is stale.
    connect(stack, &QUndoStack::indexChanged, this, [this] {
        const QString shown = m_statusBar->text();
        if (shown.startsWith(QStringLiteral("校验通过")) || shown.startsWith(QStringLiteral("校验失败")))
            m_statusBar->setText(QStringLiteral("数据已修改 - 上次的校验结果不再适用，请重新校验"));
    });
    // The undo and redo buttons follow the stack's canUndo and canRedo through the general update.
    connect(stack, &QUndoStack::canUndoChanged, this, &FingerConfigWidget::updateControls);
    connect(stack, &QUndoStack::canRedoChanged, this, &FingerConfigWidget::updateControls);

    connect(m_ui->groupBox_dataset, &DataSetPanel::dataSetChosen, this, &FingerConfigWidget::onDataSetChosen);
    connect(m_ui->groupBox_dataset, &DataSetPanel::statusMessage, m_statusBar, &QLabel::setText);
    connect(m_ui->groupBox_dataList, &SequencePanel::rowChosen, this, &FingerConfigWidget::onRowChosen);
    connect(editor, &PoseEditorPanel::poseEdited, this, &FingerConfigWidget::updateControls);
    connect(editor, &PoseEditorPanel::playbackChanged, this, &FingerConfigWidget::updateControls);
    connect(editor, &PoseEditorPanel::statusMessage, m_statusBar, &QLabel::setText);
    // A new hand choice mirrors the editor's side and is remembered at once.
    connect(hardwarePanel, &HardwarePanel::handChosen, this, [this, editor] {
        editor->setLeftHand(!m_session->chosenRightHand());
        rememberSession();
    });
    connect(hardwarePanel, &HardwarePanel::testPositionClicked, this,
            [this, editor] { m_session->testPosition(editor->pose()); });

    connect(m_session, &HandSession::controlsChanged, this, &FingerConfigWidget::updateControls);
    connect(m_session, &HandSession::statusChanged, this, [this, hardwarePanel] {
        hardwarePanel->updateStatus();
        updateControls();
    });
    connect(m_session, &HandSession::statusMessage, m_statusBar, &QLabel::setText);
    connect(m_session, &HandSession::information, this, [this](const QString& title, const QString& text) {
        DialogBoxes::information(this, title, text);
    });
    connect(m_session, &HandSession::error, this, error);
    connect(m_session, &HandSession::positionRead, this, [this, editor](const FingerData& pose) {
        editor->setPose(pose);
        updateControls();
    });
    // Every change of the busy state also refreshes the pending mark, which starts or stops its
    // timer.
    connect(m_hardware, &ZtRobotHardwareInterface::busyChanged, this, [this](bool busy) {
        if (busy)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
        updatePendingRequest();
    });
    connect(m_hardware, &ZtRobotHardwareInterface::answerStateChanged, this,
            &FingerConfigWidget::showAnswerState);
    // Closing waits for the hardware to stop; then the window really closes.
    connect(m_hardware, &ZtRobotHardwareInterface::shutdownFinished, this, [this] {
        if (m_session->isClosing())
            close();
    });

    connect(m_linkMonitor, &LinkHealthMonitor::healthChanged, m_linkHealth, &LinkHealthWidget::setHealth);
    // Between the regular readings too, when the hardware reports something.
    connect(m_hardware, &ZtRobotHardwareInterface::systemStatusChanged, m_linkMonitor,
            &LinkHealthMonitor::poll, Qt::QueuedConnection);
    connect(m_hardware, &ZtRobotHardwareInterface::hardwareConnected, m_linkMonitor,
            &LinkHealthMonitor::poll);
    connect(m_hardware, &ZtRobotHardwareInterface::hardwareDisconnected, m_linkMonitor,
            &LinkHealthMonitor::poll);
    connect(m_linkHealth, &LinkHealthWidget::detailsRequested, this, [this] {
        DialogBoxes::information(this, QStringLiteral("链路状态"), m_linkHealth->detailsText());
    });
}

// m_showing is set while the panels are steered, so the signals they send meanwhile do not
// remember a passing state. The dataset index is read back from the panel instead of taken from
// the selection, and the sequence is reloaded only when it shows a different dataset. The document
// then gets the row that the list really chose.
void FingerConfigWidget::showSelection(const DataSetSelection& selection)
{
    m_showing = true;
    m_ui->groupBox_dataset->choose(selection.dataSet);
    const int index = m_ui->groupBox_dataset->currentIndex();
    if (m_sequence->dataSetIndex() != index)
        m_sequence->showDataSet(index);
    m_ui->groupBox_dataList->choose(selection.row);
    m_showing = false;
    m_document->setSelection({index, m_ui->groupBox_dataList->currentRow()});
    updateControls();
    rememberSession();
}

void FingerConfigWidget::onDataSetChosen(int index)
{
    m_sequence->showDataSet(index);
    m_document->setSelection({index, m_ui->groupBox_dataList->currentRow()});
    updateControls();
    rememberSession();
}

// A row choice is not remembered; only the hand and the dataset go into the session file.
void FingerConfigWidget::onRowChosen(int row)
{
    m_document->setSelection({m_ui->groupBox_dataset->currentIndex(), row});
    updateControls();
}

// Every panel and then the file row re-evaluate which of their controls are enabled; many signals
// funnel here.
void FingerConfigWidget::updateControls()
{
    m_ui->groupBox_dataset->updateControls();
    m_ui->groupBox_dataList->updateControls();
    m_ui->groupBox_hardware->updateControls();
    m_ui->groupBox_fingerControl->updateControls();
    updateFileRow();
}

void FingerConfigWidget::restoreSession()
{
    QSettings settings(sessionSettingsPath(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    const int hand = settings.value(QLatin1String(kSessionHand), 0).toInt();
    // Values other than 0 and 1 are ignored and the panel's hand stays as it is. The editor's side
    // is set either way.
    if (hand == 0 || hand == 1)
        m_ui->groupBox_hardware->setHandIndex(hand);
    m_ui->groupBox_fingerControl->setLeftHand(!m_session->chosenRightHand());

    // The remembered index when it still holds the remembered name, else the first dataset of
    // that name: the file may have changed since.
    const int index = settings.value(QLatin1String(kSessionDataSetIndex), -1).toInt();
    const std::string name = settings.value(QLatin1String(kSessionDataSetName)).toString().toStdString();
    const std::vector<std::string> names = m_document->dataSets().dataSetNames();
    int chosen = -1;
    // Example: remembered index 2 with name A, while the datasets are now A, B, C. Index 2 holds
    // C, so the loop below finds A at 0. If no dataset has the name, the choice from the
    // constructor stays.
    if (index >= 0 && index < static_cast<int>(names.size()) && names[static_cast<size_t>(index)] == name)
        chosen = index;
    for (size_t i = 0; chosen < 0 && i < names.size(); ++i) {
        if (names[i] == name)
            chosen = static_cast<int>(i);
    }
    if (chosen >= 0)
        m_ui->groupBox_dataset->choose(chosen);
    // From here on, rememberSession writes the session file.
    m_restoringSession = false;
}

void FingerConfigWidget::rememberSession()
{
    // Not the passing states of a change or of the start.
    if (m_restoringSession || m_showing)
        return;
    // All three keys are rewritten on each call; QSettings writes them to the file.
    QSettings settings(sessionSettingsPath(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.setValue(QLatin1String(kSessionHand), m_ui->groupBox_hardware->handIndex());
    settings.setValue(QLatin1String(kSessionDataSetIndex), m_ui->groupBox_dataset->currentIndex());
    settings.setValue(QLatin1String(kSessionDataSetName), m_ui->groupBox_dataset->currentName());
}

bool FingerConfigWidget::event(QEvent* event)
{
    // The glyph follows every state change, also those the window manager makes.
    if (event->type() == QEvent::WindowStateChange && m_titleBar) {
        m_titleBar->updateMaximizeButton();
        m_titleBar->update();
    }
    return QWidget::event(event);
}

void FingerConfigWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The 2 px frame is drawn one pixel in from each edge, so the pen stays inside the window.
    QPen framePen(QColor(70, 130, 180, 160), 2);
    framePen.setCapStyle(Qt::RoundCap);
    framePen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(framePen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));

    const int w = width();
    const int h = height();
    // Eight short accent lines, from 8 to 25 px from each corner, two along the edges at each
    // corner.
    painter.setPen(QPen(QColor(90, 150, 200, 100), 1));
    painter.drawLine(8, 1, 25, 1);
    painter.drawLine(1, 8, 1, 25);
    painter.drawLine(w - 25, 1, w - 8, 1);
    painter.drawLine(w - 2, 8, w - 2, 25);
    painter.drawLine(1, h - 25, 1, h - 8);
    painter.drawLine(8, h - 2, 25, h - 2);
    painter.drawLine(w - 2, h - 25, w - 2, h - 8);
    painter.drawLine(w - 25, h - 2, w - 8, h - 2);
}

// Close runs twice. The first call saves, asks the questions, marks the session as closing and
// asks the hardware to stop, then refuses to close. shutdownFinished calls close() again; that
// call skips the questions and is accepted once the hardware no longer reports itself initialised.
// m_letGoOnClose keeps the answer between the two calls.
void FingerConfigWidget::closeEvent(QCloseEvent* event)
{
    if (!m_session->isClosing()) {
        // Saved first; changes the file could not take are dropped only when the operator says so.
        if (!m_document->saveBeforeClose() &&
            !DialogBoxes::confirm(this, QStringLiteral("未保存的修改"), m_document->file().unsavedQuestion(),
                                  DialogBoxes::EDefaultAnswer::Cancel)) {
            event->ignore();
            return;
        }
        // Asked after the save question, so cancelling the save question never disables the hand.
        m_letGoOnClose = askDisableOnClose();
        m_session->beginClosing();
        posePlayer()->stop();
        rememberSession();
    }
    // The library stops on the worker thread after the request in progress and the hand's
    // release when asked for (at most one time-out each); the window stays responsive
    // meanwhile and closes when it is done.
    if (m_hardware->isInitialized()) {
        m_hardware->requestShutdown(m_letGoOnClose);
        m_statusBar->setText(QStringLiteral("正在关闭 - 等待硬件请求结束并停止硬件接口..."));
        event->ignore();
        return;
    }
    event->accept();
}

void FingerConfigWidget::offerRescue()
{
    // An empty path means there is no broken copy and nothing to offer.
    const QString broken = m_document->file().brokenCopy();
    if (broken.isEmpty())
        return;
    ConfigManager reader;
    DataSetManager rescued;
    // When nothing can be read from the broken copy, no question is asked.
    if (!reader.rescueConfig(broken, rescued))
        return;
    QStringList names;
    for (const std::string& name : rescued.dataSetNames())
        names << QStringLiteral("\"%1\"").arg(QString::fromStdString(name));
    QString question =
        QStringLiteral("损坏的配置文件 %1 中，出错位置之前的 %2 个数据集还能读出：\n%3\n（%4）\n\n"
                       "要恢复这些数据集吗？它们将替换当前的默认数据集，可以撤销。")
            .arg(broken)
            .arg(rescued.size())
            .arg(names.join(QStringLiteral("、")), reader.lastError());
    if (!reader.warnings().empty())
        question += QStringLiteral("\n\n有数据超出范围，将按下列方式恢复：\n") +
                    ConfigFileGuard::describeWarnings(reader.warnings());
    // Choice 0 is the restore button; closing the box or choosing the other button keeps the
    // current datasets.
    if (DialogBoxes::choose(this, QStringLiteral("恢复数据集"), question,
                            {QStringLiteral("恢复"), QStringLiteral("不恢复")}, 0) != 0)
        return;
    const std::vector<DataSet> dataSets = DataSetHistory::snapshot(rescued);
    // The replacement runs through the document's edit, so it goes on the undo stack and can be
    // undone, and it selects the first rescued dataset with no row chosen.
    m_document->edit(QStringLiteral("恢复数据集"), [&dataSets](DataSetManager& target) {
        target.assign(dataSets);
        return DataSetSelection{0, -1};
    });
    m_statusBar->setText(QStringLiteral("已从 %1 恢复 %2 个数据集").arg(broken).arg(rescued.size()));
}

bool FingerConfigWidget::askDisableOnClose()
{
    // No question when no hand is connected, when the link is lost or when this copy is read-only;
    // then the hand is not disabled on close.
    if (!m_session->isConnected() || m_session->isLinkLost() || m_session->isReadOnly())
        return false;
    const QString question =
        QStringLiteral("%1仍处于启用状态。关闭窗口前禁用它吗？\n\n"
                       "禁用：通过控制器禁用该手后再关闭（控制器无应答时最多等待一次超时）。\n"
                       "保持启用：该手保持当前状态。")
            .arg(m_session->chosenHandName());
    // Closing the box counts as the safe answer.
    return DialogBoxes::choose(this, QStringLiteral("关闭前禁用手部"), question,
                               {QStringLiteral("禁用"), QStringLiteral("保持启用")}, 0) == 0;
}
