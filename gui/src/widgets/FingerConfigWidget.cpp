/*
 * Builds a frameless window for editing named datasets of finger poses (joint values plus a
 * delay), keeping them in a config file and sending them to a robot hand through a hardware
 * interface. The constructor lays out the form, adds one label, spin box and slider row per pose
 * field, connects signals, loads the file into m_dataSets and then starts the hardware and link
 * monitor. Each edit handler snapshots m_dataSets and the selection, changes the collection,
 * refreshes the lists, records the change and autosaves. A hardware request records its kind in
 * startedRequest; only a matching requestFinished clears that state and shows its result box.
 * Closing saves, asks about changes that could not be saved, then waits for the hardware's
 * shutdownFinished before the window really closes.
 */
#include "FingerConfigWidget.h"

#include "ClickableSlider.h"
#include "CustomTitleBar.h"
#include "DialogBoxes.h"
#include "FramelessResizer.h"
#include "hardware/LinkHealthMonitor.h"
#include "hardware/ZtRobotHardwareInterface.h"
#include "preview/PosePlayer.h"
#include "ui_FingerConfigWidget.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QFileDialog>
#include <QGridLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>

namespace {

// Name of the dataset added whenever the collection would otherwise be empty: at startup when the
// file fails to open or holds no dataset, and after the last dataset is deleted.
const char* const kDefaultDataSetName = "默认数据集";
// Filter string for both file dialogs; Qt separates filters with ";;", so JSON files are offered
// first and every file second.
const char* const kConfigFileFilter = "配置文件 (*.json);;所有文件 (*.*)";

// Margins give the title area the same 6px gap at the top and sides as the content below, with
// none at the bottom so the two meet.
const char* const kTitleAreaStyle = "QWidget {    margin: 6px 6px 0px 6px;    background: transparent;}";

// Side margins match the content's 6px sides, so the status bar lines up under the content.
const char* const kStatusBarStyle =
    "QLabel {    background: rgba(40, 40, 40, 0.9);    border: none;    color: #a0a0a0;"
    "    font-size: 12px;    padding: 4px 12px;    margin: 0px 6px 0px 6px;}";

// Set on m_content, so it cascades to every widget of the form; the QWidget#FingerConfigWidget
// rule matches only a widget with that object name.
const char* const kContentStyle = R"(
QWidget {
    background: rgba(26, 26, 26, 0.95);
    border-radius: 4px;
}
QWidget#FingerConfigWidget {
    margin: 0px 6px 6px 6px;
}
QPushButton {
    height: 30px; min-height: 30px; max-height: 30px;
    background: rgba(45, 45, 45, 0.8);
    border: 1px solid rgba(80, 80, 80, 0.6);
    border-radius: 4px;
    color: #e0e0e0;
    font-size: 12px; font-weight: normal;
    padding: 0px 12px;
}
QPushButton:hover {
    background: rgba(60, 60, 60, 0.9);
    border: 1px solid rgba(100, 100, 100, 0.8);
    color: #ffffff;
}
QPushButton:pressed {
    background: rgba(35, 35, 35, 0.9);
    border: 1px solid rgba(60, 60, 60, 0.8);
}
QPushButton:disabled {
    background: rgba(25, 25, 25, 0.5);
    border: 1px solid rgba(40, 40, 40, 0.4);
    color: rgba(120, 120, 120, 0.6);
}
QGroupBox {
    font-weight: bold;
    color: #b0b0b0;
    border: 1px solid rgba(80, 80, 80, 0.4);
    border-radius: 6px;
    margin: 4px 0px;
    padding-top: 10px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 10px;
    padding: 0px 8px;
    color: #d0d0d0;
    font-size: 12px;
}
QSpinBox {
    height: 24px;
    background: rgba(35, 35, 35, 0.8);
    border: 1px solid rgba(60, 60, 60, 0.6);
    border-radius: 3px;
    color: #e0e0e0;
    padding: 0px 4px;
}
QSpinBox::up-button {
    subcontrol-origin: border; subcontrol-position: top right;
    width: 16px; border: none; background: transparent;
}
QSpinBox::down-button {
    subcontrol-origin: border; subcontrol-position: bottom right;
    width: 16px; border: none; background: transparent;
}
QSpinBox::up-arrow {
    image: url(:/window/arrow_up.png);
    width: 9px; height: 5px;
}
QSpinBox::down-arrow {
    image: url(:/window/arrow_down.png);
    width: 9px; height: 5px;
}
QSpinBox::up-arrow:disabled, QSpinBox::up-arrow:off,
QSpinBox::down-arrow:disabled, QSpinBox::down-arrow:off {
    image: url(:/window/arrow_off.png);
}
QComboBox {
    height: 26px;
    background: rgba(35, 35, 35, 0.8);
    border: 1px solid rgba(60, 60, 60, 0.6);
    border-radius: 3px;
    color: #e0e0e0;
    padding: 0px 8px;
}
QComboBox QAbstractItemView {
    background: #232323;
    color: #e0e0e0;
    border: 1px solid rgba(70, 130, 180, 0.6);
    selection-background-color: rgba(70, 130, 180, 0.6);
    outline: none;
}
QComboBox QAbstractItemView::item {
    min-height: 22px;
    padding: 0px 8px;
}
QSlider::groove:horizontal {
    height: 6px;
    background: rgba(40, 40, 40, 0.8);
    border: 1px solid #00ccff;
    border-radius: 3px;
}
QSlider::handle:horizontal {
    width: 18px;
    margin: -6px 0px;
    border-radius: 9px;
    background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 #4a9eff, stop: 1 #2e7bd6);
    border: 1px solid #00ccff;
}
QSlider::handle:horizontal:hover {
    background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 #5ba8ff, stop: 1 #3a85e0);
}
QSlider::handle:horizontal:pressed {
    background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 #3a85e0, stop: 1 #2565c4);
}
QSlider::sub-page:horizontal {
    background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #4a9eff, stop: 1 #2e7bd6);
    border-radius: 3px;
}
QListWidget {
    background: rgba(30, 30, 30, 0.8);
    border: 1px solid rgba(60, 60, 60, 0.4);
    border-radius: 4px;
    color: #e0e0e0;
}
QScrollBar:vertical {
    width: 10px;
    background: rgba(20, 20, 20, 0.9);
    border-radius: 0px;
}
QScrollBar::handle:vertical {
    background: rgba(70, 130, 180, 0.8);
    border-radius: 4px;
    min-height: 24px;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    height: 0px;
}
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {
    background: transparent;
}
QLabel {
    color: #c0c0c0;
}
QMessageBox {
    background: rgba(35, 35, 35, 0.95);
    border: 1px solid rgba(70, 130, 180, 0.6);
    border-radius: 6px;
}
QMessageBox QDialogButtonBox QPushButton {
    height: 20px; min-height: 20px; max-height: 20px;
    min-width: 70px; max-width: 120px;
    font-size: 11px;
    padding: 0px 8px;
    margin: 2px;
    background: rgba(45, 45, 45, 0.8);
    border: 1px solid rgba(80, 80, 80, 0.6);
    border-radius: 4px;
    color: #e0e0e0;
}
)";

// Red look used while connected, when the same button disconnects; each state repeats the whole
// QPushButton rule because the button's own sheet replaces it.
const char* const kConnectButtonConnectedStyle =
    "QPushButton {    height: 30px; min-height: 30px; max-height: 30px;"
    "    background: rgba(140, 60, 60, 0.8);    border: 1px solid rgba(160, 80, 80, 0.8);"
    "    border-radius: 4px;    color: white;    font-size: 12px;    font-weight: normal;"
    "    padding: 0px 12px;}"
    "QPushButton:hover {    background: rgba(160, 80, 80, 0.9);    border: 1px solid rgba(180, 100, 100, "
    "0.9);}"
    "QPushButton:pressed {    background: rgba(120, 40, 40, 0.9);    border: 1px solid rgba(140, 60, 60, "
    "0.8);}"
    "QPushButton:disabled {    background: rgba(70, 45, 45, 0.5);    border: 1px solid rgba(90, 60, 60, 0.5);"
    "    color: rgba(160, 140, 140, 0.6);}";

// Green look used while disconnected, when the button connects.
const char* const kConnectButtonDisconnectedStyle =
    "QPushButton {    height: 30px; min-height: 30px; max-height: 30px;"
    "    background: rgba(60, 140, 60, 0.8);    border: 1px solid rgba(80, 160, 80, 0.8);"
    "    border-radius: 4px;    color: white;    font-size: 12px;    font-weight: normal;"
    "    padding: 0px 12px;}"
    "QPushButton:hover {    background: rgba(80, 160, 80, 0.9);    border: 1px solid rgba(100, 180, 100, "
    "0.9);}"
    "QPushButton:pressed {    background: rgba(40, 120, 40, 0.9);    border: 1px solid rgba(60, 140, 60, "
    "0.8);}"
    "QPushButton:disabled {    background: rgba(45, 70, 45, 0.5);    border: 1px solid rgba(60, 90, 60, 0.5);"
    "    color: rgba(140, 160, 140, 0.6);}";

// The status label's look; only the colours differ between the three states.
QString statusValueStyle(const char* background, const char* border, const char* color)
{
    // A multi-argument arg fills %1 to %3 in one pass. For example background "rgba(60, 140, 60,
    // 0.3)", border "rgba(80, 160, 80, 0.8)" and colour "#90c690" give the green connected look.
    return QStringLiteral("background: %1;border: 1px solid %2;color: %3;font-weight: bold;"
                          "font-size: 12px;padding: 6px 12px;border-radius: 4px;"
                          "text-transform: uppercase;letter-spacing: 1px;"
                          "font-family: 'Consolas', monospace;")
        .arg(QLatin1String(background), QLatin1String(border), QLatin1String(color));
}

// The small per-hand labels: one colour per enable state.
QString handStateStyle(const char* color, const char* border)
{
    // Same single-pass fill as above, with text colour first and border second.
    return QStringLiteral("color: %1;border: 1px solid %2;border-radius: 4px;padding: 4px 8px;"
                          "font-size: 12px;font-weight: bold;")
        .arg(QLatin1String(color), QLatin1String(border));
}

QString handStateText(const QString& hand, EZtHandState state)
{
    // Unavailable leaves the switch and falls through to the shared return below, which also
    // covers any value outside the four named cases. Example: ("右手", Enabled) gives "右手: 已启用".
    switch (state) {
    case EZtHandState::Enabled:
        return QStringLiteral("%1: 已启用").arg(hand);
    case EZtHandState::Disabled:
        return QStringLiteral("%1: 未启用").arg(hand);
    case EZtHandState::Unknown:
        return QStringLiteral("%1: 未知").arg(hand);
    case EZtHandState::Unavailable:
        break;
    }
    return QStringLiteral("%1: 不可用").arg(hand);
}

void showHandState(QLabel* label, const QString& hand, EZtHandState state)
{
    label->setText(handStateText(hand, state));
    // Green for enabled, grey for disabled, amber for unknown and red for unavailable, the same
    // hues the status label uses for its states.
    switch (state) {
    case EZtHandState::Enabled:
        label->setStyleSheet(handStateStyle("#90c690", "rgba(80, 160, 80, 0.8)"));
        break;
    case EZtHandState::Disabled:
        label->setStyleSheet(handStateStyle("#b0b0b0", "rgba(120, 120, 120, 0.8)"));
        break;
    case EZtHandState::Unknown:
        label->setStyleSheet(handStateStyle("#e0a060", "rgba(200, 130, 60, 0.8)"));
        break;
    case EZtHandState::Unavailable:
        label->setStyleSheet(handStateStyle("#c69090", "rgba(160, 80, 80, 0.8)"));
        break;
    }
}

// "[row] 拇指:a,b,c 食指:d ... 延时:Nms": each finger once, where it first appears in the
// joint table, with its joints' values in table order.
QString poseLine(int row, const FingerData& pose)
{
    // Parallel lists: values[i] holds the joint numbers of fingers[i].
    QStringList fingers;
    QList<QStringList> values;
    for (const PoseField& joint : PoseFields::kJoints) {
        const QString finger = QString::fromUtf8(joint.finger);
        // The linear search keeps fingers in order of first appearance and still groups a finger
        // whose joints are not adjacent in kJoints.
        int at = fingers.indexOf(finger);
        if (at < 0) {
            fingers << finger;
            values << QStringList();
            at = fingers.size() - 1;
        }
        // Example: if kJoints lists two thumb joints a and b and then an index joint c, fingers
        // ends as [拇指, 食指] and values as [[a, b], [c]].
        values[at] << QString::number(joint.of(pose));
    }
    // One-based, so the first pose shows as "[1]".
    QString line = QStringLiteral("[%1]").arg(row + 1);
    for (int i = 0; i < fingers.size(); ++i)
        line += QStringLiteral(" %1:%2").arg(fingers[i], values[i].join(QLatin1Char(',')));
    const PoseField& delay = PoseFields::kDelay;
    // The delay comes last, after every finger, with its own label and suffix instead of a finger
    // name.
    return line + QStringLiteral(" %1:%2%3")
                      .arg(QString::fromUtf8(delay.label))
                      .arg(delay.of(pose))
                      .arg(QString::fromUtf8(delay.suffix));
}

} // namespace

// The window's own pictures (spin-box arrows) are built into this static library, whose
// resources the program registers by hand.
static void registerWindowResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this free function outside
    // the unnamed namespace.
    Q_INIT_RESOURCE(window);
}

// Frameless: the window draws its own frame in paintEvent and its own title bar. m_hardware is
// parented to the window and so deleted with it.
FingerConfigWidget::FingerConfigWidget(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), m_ui(new Ui::FingerConfigWidget),
      m_hardware(new ZtRobotHardwareInterface(this)), m_configFile(ConfigManager::defaultConfigPath())
{
    // Registered before buildWindow, whose stylesheet points at the arrow pictures under :/window.
    registerWindowResources();
    // buildWindow runs setupUi before buildPoseRows looks for the grid, and connectForm needs the
    // rows already built.
    buildWindow();
    buildPoseRows();
    connectForm();
    buildTools();
    connectHardware();
    // After the hardware's own slots, so a request's result box is closed before the tools
    // act on the same result (the check after a send).
    connectTools();

    // The collection is loaded and never left empty before the chooser is filled, so the chooser
    // has an entry to select and selectedDataSet finds a dataset.
    loadStartupConfig();
    refreshDataSetChooser();
    restoreSession();
    updatePreview();
    updateButtonStates();
    updateConnectionStatus();
    updateHandStates();

    // Started after every connect above, so signals emitted while starting already reach this
    // window's slots. A failure with an empty lastError shows no box.
    const bool hardwareStarted = m_hardware->initialize();
    if (!hardwareStarted && !m_hardware->lastError().isEmpty())
        DialogBoxes::error(this, QStringLiteral("硬件初始化失败"), m_hardware->lastError());
    // The link monitor only runs when the hardware interface started.
    if (hardwareStarted)
        m_linkMonitor->start();

    // Within the screen's free area, however small or scaled it is.
    setMinimumSize(kMinimumSize);
    // With no screen the preferred size stands in for the free area, so the window gets the
    // preferred size clamped to its minimum.
    const QRect available = screen() ? screen()->availableGeometry() : QRect(QPoint(), kPreferredSize);
    resize(initialSize(available.size()));
    // Centres the window within the free area of the screen.
    move(available.center() - rect().center());
    // "只读" when the file opened read-only, otherwise "就绪", followed by the file's path.
    m_statusBar->setText(QStringLiteral("%1 - 配置文件: %2")
                             .arg(m_configFile.isReadOnly() ? QStringLiteral("只读") : QStringLiteral("就绪"),
                                  m_configFile.path()));
}

// Called once the layout exists, so the width beside the content can be measured.
QSize FingerConfigWidget::initialSize(const QSize& available) const
{
    // The frame, the margins and a vertical scroll bar beside the content.
    const int besideContent = width() - m_contentScroll->viewport()->width() +
                              m_contentScroll->verticalScrollBar()->sizeHint().width();
    // Example: window width 1000, viewport 980 and scroll bar hint 10 give besideContent 30; with
    // a content minimum of 900 the wanted width is max(preferred width, 930).
    const QSize wanted(std::max(kPreferredSize.width(), m_content->minimumSizeHint().width() + besideContent),
                       kPreferredSize.height());
    // Clamped to the free area first, then raised to kMinimumSize, so the minimum wins even on a
    // screen smaller than it.
    return wanted.boundedTo(available).expandedTo(kMinimumSize);
}

FingerConfigWidget::~FingerConfigWidget()
{
    // Its stack reports on its way out, when the buttons it would update are gone already.
    delete m_history;
    // Cleared so anything reached later in this destructor finds no stack instead of a freed one.
    m_history = nullptr;
    // Last chance to keep the operator's work, even an empty collection (never over
    // another copy's file or a file not yet kept).
    if (m_configFile.isReadOnly())
        qDebug() << "只读窗口，配置未保存:" << m_configFile.path();
    else if (m_configFile.save(m_dataSets))
        qDebug() << "配置已自动保存到:" << m_configFile.path();
    else
        qDebug() << "自动保存配置失败:" << m_configFile.lastError();
    // The link monitor stops before the hardware interface is uninitialized.
    m_linkMonitor->stop();
    m_hardware->uninitialize();
    // Only the generated Ui struct is freed here; the widgets it points to belong to m_content
    // through Qt parenting.
    delete m_ui;
}

void FingerConfigWidget::buildWindow()
{
    // The 3px margin leaves room for the 2px frame that paintEvent draws one pixel in from the
    // edge.
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(3, 3, 3, 3);
    mainLayout->setSpacing(0);

    auto* titleArea = new QWidget(this);
    titleArea->setObjectName(QStringLiteral("titleArea"));
    titleArea->setStyleSheet(QLatin1String(kTitleAreaStyle));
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
    // No parent here; setWidget hands ownership to the scroll area.
    m_content = new QWidget;
    m_ui->setupUi(m_content);
    // Zeroed so the scroll area may shrink the form below its designed minimum and scroll instead.
    m_content->setMinimumSize(0, 0);
    m_content->setStyleSheet(QLatin1String(kContentStyle));
    m_contentScroll->setWidget(m_content);
    // Stretch 1: only the content grows with the window; title and status bar keep their heights.
    mainLayout->addWidget(m_contentScroll, 1);

    m_statusBar = new QLabel(QStringLiteral("系统初始化中..."), this);
    m_statusBar->setObjectName(QStringLiteral("label_statusBar"));
    m_statusBar->setStyleSheet(QLatin1String(kStatusBarStyle));
    // Fixed at 24px so the status bar never grows with the window or its text.
    m_statusBar->setFixedHeight(24);
    mainLayout->addWidget(m_statusBar);

    // Parented to the window, so it lives and dies with it and is never touched again here.
    new FramelessResizer(this);
    // The resize cursor follows the mouse over the widgets along the edges.
    for (QWidget* edgeWidget : {static_cast<QWidget*>(this), titleArea, static_cast<QWidget*>(m_titleBar),
                                m_contentScroll->viewport(), m_content, static_cast<QWidget*>(m_statusBar)})
        edgeWidget->setMouseTracking(true);

    // The drop-downs are as wide as their longest item, so no name is cut off.
    for (QComboBox* combo : {m_ui->comboBox_handType, m_ui->comboBox_dataset})
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    // Loading and saving through file dialogs sit in the file row.
    connect(m_ui->pushButton_loadConfig, &QPushButton::clicked, this,
            &FingerConfigWidget::onLoadConfigClicked);
    connect(m_ui->pushButton_saveConfig, &QPushButton::clicked, this,
            &FingerConfigWidget::onSaveConfigClicked);
}

void FingerConfigWidget::buildPoseRows()
{
    // The pose rows are placed into this named grid inside the finger group box.
    auto* grid = m_ui->groupBox_fingerControl->findChild<QGridLayout*>(QStringLiteral("gridLayout_fingers"));
    // m_poseRows has one row per entry of PoseFields::kAll; index i is both the field and the grid
    // row.
    for (size_t i = 0; i < m_poseRows.size(); ++i) {
        const PoseField* field = PoseFields::kAll[i];
        const QString control = QString::fromUtf8(field->control);
        PoseRow& row = m_poseRows[i];
        row.field = field;

        row.label =
            new QLabel(QString::fromUtf8(field->label) + QLatin1Char(':'), m_ui->groupBox_fingerControl);
        row.label->setObjectName(QStringLiteral("label_") + control);

        row.spinBox = new QSpinBox(m_ui->groupBox_fingerControl);
        row.spinBox->setObjectName(QStringLiteral("spinBox_") + control);
        // Spin box and slider share the field's range, so the two linked controls never clamp a
        // value differently.
        row.spinBox->setRange(field->minimum, field->maximum);
        row.spinBox->setSuffix(QString::fromUtf8(field->suffix));

        row.slider = new ClickableSlider(Qt::Horizontal, m_ui->groupBox_fingerControl);
        row.slider->setObjectName(QStringLiteral("slider_") + control);
        row.slider->setRange(field->minimum, field->maximum);
        row.slider->setTickPosition(QSlider::TicksBelow);
        row.slider->setSingleStep(1);
        // Single and page steps are both 1, so keys move the slider one unit at a time.
        row.slider->setPageStep(1);

        // Columns are label, spin box and slider; the row equals the field's index.
        const int gridRow = static_cast<int>(i);
        grid->addWidget(row.label, gridRow, 0);
        grid->addWidget(row.spinBox, gridRow, 1);
        grid->addWidget(row.slider, gridRow, 2);
    }
}

void FingerConfigWidget::connectForm()
{
    Ui::FingerConfigWidget* ui = m_ui;
    // Also fires while refreshDataSetChooser clears and refills the chooser; this slot does not
    // check m_updating.
    connect(ui->comboBox_dataset, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FingerConfigWidget::onDataSetSelectionChanged);
    connect(ui->pushButton_newDataset, &QPushButton::clicked, this, &FingerConfigWidget::onNewDataSetClicked);
    connect(ui->pushButton_deleteDataset, &QPushButton::clicked, this,
            &FingerConfigWidget::onDeleteDataSetClicked);
    connect(ui->pushButton_addData, &QPushButton::clicked, this, &FingerConfigWidget::onAddDataClicked);
    connect(ui->pushButton_updateData, &QPushButton::clicked, this, &FingerConfigWidget::onUpdateDataClicked);
    connect(ui->pushButton_deleteData, &QPushButton::clicked, this, &FingerConfigWidget::onDeleteDataClicked);
    connect(ui->pushButton_moveUp, &QPushButton::clicked, this, &FingerConfigWidget::onMoveUpClicked);
    connect(ui->pushButton_moveDown, &QPushButton::clicked, this, &FingerConfigWidget::onMoveDownClicked);
    connect(ui->listWidget_dataSequence, &QListWidget::currentRowChanged, this,
            &FingerConfigWidget::onDataSequenceSelectionChanged);
    connect(ui->pushButton_reset, &QPushButton::clicked, this, &FingerConfigWidget::onResetClicked);
    connect(ui->pushButton_clearPreset, &QPushButton::clicked, this,
            &FingerConfigWidget::onClearPresetClicked);
    connect(ui->pushButton_sendToHardware, &QPushButton::clicked, this,
            &FingerConfigWidget::onSendToHardwareClicked);
    // Both buttons reach the same toggle slot; updateConnectionControls hides the disconnect
    // button, so the connect button does both jobs.
    connect(ui->pushButton_connectHardware, &QPushButton::clicked, this,
            &FingerConfigWidget::onToggleHardwareConnectionClicked);
    connect(ui->pushButton_disconnectHardware, &QPushButton::clicked, this,
            &FingerConfigWidget::onToggleHardwareConnectionClicked);
    connect(ui->pushButton_testPosition, &QPushButton::clicked, this,
            &FingerConfigWidget::onTestCurrentPositionClicked);
    connect(ui->comboBox_handType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FingerConfigWidget::onHandTypeSelectionChanged);

    for (const PoseRow& row : m_poseRows) {
        // Two-way link between slider and spin box; the loop stops because setValue emits only
        // when the value really changes.
        connect(row.slider, &QSlider::valueChanged, row.spinBox, &QSpinBox::setValue);
        connect(row.spinBox, QOverload<int>::of(&QSpinBox::valueChanged), row.slider, &QSlider::setValue);
        // The delay row gets its own slot; both slots only refresh the buttons, and do nothing
        // while m_updating is set.
        if (row.field == &PoseFields::kDelay)
            connect(row.spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
                    &FingerConfigWidget::onDelayValueChanged);
        else
            connect(row.spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
                    &FingerConfigWidget::onJointValueChanged);
    }
}

void FingerConfigWidget::connectHardware()
{
    // These connections use the default connection type; only systemStatusChanged below is forced
    // to be queued.
    connect(m_hardware, &ZtRobotHardwareInterface::hardwareConnected, this,
            &FingerConfigWidget::onHardwareConnected);
    connect(m_hardware, &ZtRobotHardwareInterface::hardwareDisconnected, this,
            &FingerConfigWidget::onHardwareDisconnected);
    connect(m_hardware, &ZtRobotHardwareInterface::errorOccurred, this, &FingerConfigWidget::onHardwareError);
    connect(m_hardware, &ZtRobotHardwareInterface::dataTransmissionCompleted, this,
            &FingerConfigWidget::onDataTransmissionCompleted);
    connect(m_hardware, &ZtRobotHardwareInterface::systemReady, this, &FingerConfigWidget::onSystemReady);
    // Emitted on the library's thread too: always delivered through this window's event queue.
    connect(m_hardware, &ZtRobotHardwareInterface::systemStatusChanged, this,
            &FingerConfigWidget::onSystemStatusChanged, Qt::QueuedConnection);
    connect(m_hardware, &ZtRobotHardwareInterface::requestFinished, this,
            &FingerConfigWidget::onHardwareRequestFinished);
    connect(m_hardware, &ZtRobotHardwareInterface::busyChanged, this,
            &FingerConfigWidget::onHardwareBusyChanged);
    connect(m_hardware, &ZtRobotHardwareInterface::handStatesChanged, this,
            &FingerConfigWidget::onHandStatesChanged);
    connect(m_hardware, &ZtRobotHardwareInterface::linkStateChanged, this,
            &FingerConfigWidget::onLinkStateChanged);
    // Closing waits for the hardware to stop; then the window really closes.
    connect(m_hardware, &ZtRobotHardwareInterface::shutdownFinished, this, [this] {
        // Only a close that already passed the save and question steps continues; close()
        // re-enters closeEvent with m_closing set.
        if (m_closing)
            close();
    });
}

void FingerConfigWidget::loadStartupConfig()
{
    qDebug() << "正在从以下路径加载配置:" << m_configFile.path();
    std::vector<ConfigFileGuard::Notice> notices;
    // open fills m_dataSets and may add notices even when it succeeds; they are shown once loading
    // is done.
    if (m_configFile.open(m_dataSets, notices)) {
        qDebug() << "配置加载成功，数据集数量:" << m_dataSets.size();
    } else {
        qDebug() << "加载配置失败或配置文件不存在，创建默认数据集";
        m_dataSets.addDataSet(kDefaultDataSetName);
    }
    // Also covers a file that opened but held no dataset.
    if (m_dataSets.isEmpty())
        m_dataSets.addDataSet(kDefaultDataSetName);
    // One warning box per notice, shown before the window is on screen.
    for (const ConfigFileGuard::Notice& notice : notices)
        DialogBoxes::warning(this, notice.title, notice.text);
}

DataSet* FingerConfigWidget::selectedDataSet()
{
    // Chooser entries follow dataSetNames order, so its index is the dataset index; -1 from an
    // empty chooser gives null.
    const int index = m_ui->comboBox_dataset->currentIndex();
    return index < 0 ? nullptr : m_dataSets.getDataSet(static_cast<size_t>(index));
}

FingerData FingerConfigWidget::poseFromControls() const
{
    // Each row writes its field from its spin box into a default pose.
    FingerData pose;
    for (const PoseRow& row : m_poseRows)
        row.field->set(pose, row.spinBox->value());
    return pose;
}

void FingerConfigWidget::poseToControls(const FingerData& pose)
{
    // Set so the value slots skip a button refresh for each row; the sliders still follow through
    // their links.
    m_updating = true;
    for (const PoseRow& row : m_poseRows)
        row.spinBox->setValue(row.field->of(pose));
    m_updating = false;
}

void FingerConfigWidget::refreshDataSetChooser()
{
    // Cleared and refilled under m_updating, then the first dataset is selected; callers that want
    // another selection set it afterwards.
    m_updating = true;
    m_ui->comboBox_dataset->clear();
    for (const std::string& name : m_dataSets.dataSetNames())
        m_ui->comboBox_dataset->addItem(QString::fromStdString(name));
    if (m_ui->comboBox_dataset->count() > 0)
        m_ui->comboBox_dataset->setCurrentIndex(0);
    m_updating = false;
    // Called again after the flag is cleared, so the list matches the final selection.
    refreshDataList();
}

void FingerConfigWidget::refreshDataList()
{
    // Clearing resets the current row to -1, which fires onDataSequenceSelectionChanged; with no
    // row it loads nothing into the controls.
    m_ui->listWidget_dataSequence->clear();
    const DataSet* dataSet = selectedDataSet();
    if (!dataSet)
        return;
    for (size_t i = 0; i < dataSet->size(); ++i)
        m_ui->listWidget_dataSequence->addItem(poseLine(static_cast<int>(i), dataSet->dataSequence[i]));
}

void FingerConfigWidget::updateButtonStates()
{
    const DataSet* dataSet = selectedDataSet();
    const int row = m_ui->listWidget_dataSequence->currentRow();
    const int count = dataSet ? static_cast<int>(dataSet->size()) : 0;
    // A row counts as selected only in a non-empty dataset with a current row.
    const bool rowSelected = dataSet && count > 0 && row >= 0;

    m_ui->pushButton_deleteDataset->setEnabled(dataSet != nullptr);
    m_ui->pushButton_addData->setEnabled(dataSet != nullptr);
    m_ui->pushButton_updateData->setEnabled(rowSelected);
    m_ui->pushButton_deleteData->setEnabled(rowSelected);
    // Example with 3 poses: row 0 enables only down, row 2 enables only up; with 1 pose at row 0
    // both stay disabled.
    m_ui->pushButton_moveUp->setEnabled(rowSelected && row > 0);
    m_ui->pushButton_moveDown->setEnabled(rowSelected && row < count - 1);
    // The send button depends on the dataset being non-empty, so the connection controls are
    // refreshed with the rest.
    updateConnectionControls();
}

void FingerConfigWidget::updateConnectionControls()
{
    const DataSet* dataSet = selectedDataSet();
    QPushButton* connectButton = m_ui->pushButton_connectHardware;
    // Texts and looks are reset on every call and overwritten further down while a request runs,
    // so the "...中" text reverts once the interface is no longer busy.
    if (m_connected) {
        connectButton->setText(QStringLiteral("断开硬件"));
        connectButton->setToolTip(QStringLiteral("断开与机器人手部硬件设备的连接"));
        connectButton->setStyleSheet(QLatin1String(kConnectButtonConnectedStyle));
    } else {
        connectButton->setText(QStringLiteral("连接硬件"));
        connectButton->setToolTip(QStringLiteral("连接到机器人手部硬件设备"));
        connectButton->setStyleSheet(QLatin1String(kConnectButtonDisconnectedStyle));
    }
    m_ui->pushButton_testPosition->setText(QStringLiteral("测试当前位置"));
    m_ui->pushButton_sendToHardware->setText(QStringLiteral("发送到硬件"));
    m_ui->pushButton_clearPreset->setText(QStringLiteral("清除Preset"));

    // One request at a time, and none while the link is down: nothing would answer.
    const bool busy = m_hardware->isBusy();
    const bool free = !busy && !m_hardware->isLinkLost() && !m_closing;
    m_ui->pushButton_disconnectHardware->hide();
    // While connected the button disconnects, so only then may it be enabled without a device for
    // the chosen hand.
    connectButton->setEnabled(free && (m_connected || chosenHandHasDevice()));
    m_ui->pushButton_testPosition->setEnabled(free && m_connected);
    m_ui->pushButton_sendToHardware->setEnabled(free && m_connected && dataSet && !dataSet->isEmpty());
    // Clearing the preset needs no connection, only a free interface.
    m_ui->pushButton_clearPreset->setEnabled(free);
    // Changing the hand reads both hands from the controller.
    m_ui->comboBox_handType->setEnabled(!busy && !m_closing);

    updateToolStates();

    // Only a busy interface with a result this window is awaiting changes a button's text; the
    // default case covers request kinds this window shows no text for.
    if (!busy || !m_awaitingResult)
        return;
    // The button that started the request says so until its answer is in.
    switch (m_awaitedKind) {
    case EZtHandRequestKind::Connect:
        connectButton->setText(QStringLiteral("连接中..."));
        break;
    case EZtHandRequestKind::Disconnect:
        connectButton->setText(QStringLiteral("断开中..."));
        break;
    case EZtHandRequestKind::TestPosition:
        m_ui->pushButton_testPosition->setText(QStringLiteral("测试中..."));
        break;
    case EZtHandRequestKind::Send:
        m_ui->pushButton_sendToHardware->setText(QStringLiteral("发送中..."));
        break;
    case EZtHandRequestKind::ClearPreset:
        m_ui->pushButton_clearPreset->setText(QStringLiteral("清除中..."));
        break;
    case EZtHandRequestKind::ReadPosition:
        m_readPositionButton->setText(QStringLiteral("读取中..."));
        break;
    case EZtHandRequestKind::ReadPreset:
        m_verifyPresetButton->setText(QStringLiteral("校验中..."));
        break;
    default:
        break;
    }
}

void FingerConfigWidget::updateHandStates()
{
    // true selects the right hand, false the left.
    showHandState(m_ui->label_rightHandState, QStringLiteral("右手"), m_hardware->handState(true));
    showHandState(m_ui->label_leftHandState, QStringLiteral("左手"), m_hardware->handState(false));
}

void FingerConfigWidget::updateConnectionStatus()
{
    const QString hand = chosenHandName();
    QLabel* status = m_ui->label_statusValue;
    // Checked in order lost link, connected, device available, unavailable; a lost link shows
    // amber even while m_connected is still true.
    if (m_hardware->isLinkLost()) {
        status->setText(QStringLiteral("连接中断 - %1").arg(hand));
        status->setStyleSheet(
            statusValueStyle("rgba(160, 100, 40, 0.3)", "rgba(200, 130, 60, 0.8)", "#e0a060"));
    } else if (m_connected) {
        status->setText(QStringLiteral("已连接 - %1").arg(hand));
        status->setStyleSheet(
            statusValueStyle("rgba(60, 140, 60, 0.3)", "rgba(80, 160, 80, 0.8)", "#90c690"));
    } else if (chosenHandHasDevice()) {
        status->setText(QStringLiteral("未连接 - %1可用").arg(hand));
        status->setStyleSheet(
            statusValueStyle("rgba(140, 140, 60, 0.3)", "rgba(160, 160, 80, 0.8)", "#c6c690"));
    } else {
        status->setText(QStringLiteral("未连接 - %1不可用").arg(hand));
        status->setStyleSheet(
            statusValueStyle("rgba(140, 60, 60, 0.3)", "rgba(160, 80, 80, 0.8)", "#c69090"));
    }
    // Device presence and link state also decide which buttons are enabled.
    updateConnectionControls();
}

bool FingerConfigWidget::chosenRightHand() const
{
    // Index 0 is the right hand; any other index, including -1 on an empty combo, counts as left.
    return m_ui->comboBox_handType->currentIndex() == 0;
}

QString FingerConfigWidget::chosenHandName() const
{
    return chosenRightHand() ? QStringLiteral("右手") : QStringLiteral("左手");
}

bool FingerConfigWidget::chosenHandHasDevice() const
{
    return m_hardware->hasHandDevice(chosenRightHand());
}

void FingerConfigWidget::autoSave()
{
    // An empty collection is never autosaved here; the destructor and closeEvent have their own
    // rules.
    if (m_dataSets.isEmpty())
        return;
    // Unsaved changes before this save mean an earlier save failed, so a success now replaces that
    // failure's status text.
    const bool failedBefore = m_configFile.hasUnsavedChanges();
    const ConfigFileGuard::SaveResult result = m_configFile.saveChange(m_dataSets);
    switch (result) {
    case ConfigFileGuard::SaveResult::Saved:
        qDebug() << "配置已自动保存到:" << m_configFile.path();
        if (failedBefore)
            m_statusBar->setText(QStringLiteral("配置已保存到: %1").arg(m_configFile.path()));
        break;
    case ConfigFileGuard::SaveResult::ReadOnly:
        m_statusBar->setText(QStringLiteral("只读 - 修改没有保存到 %1").arg(m_configFile.path()));
        break;
    case ConfigFileGuard::SaveResult::Failed:
    case ConfigFileGuard::SaveResult::FailedFirstTime:
        qDebug() << "自动保存配置失败:" << m_configFile.lastError();
        // Every later change tries again.
        m_statusBar->setText(
            QStringLiteral("自动保存失败: %1 - 下次修改时重试").arg(m_configFile.lastError()));
        // The box appears only on the first failure in a row; later failures only update the
        // status bar.
        if (result == ConfigFileGuard::SaveResult::FailedFirstTime)
            DialogBoxes::error(
                this, QStringLiteral("保存失败"),
                QStringLiteral("配置无法保存到 %1：\n%2\n\n下次修改时会再试；关闭程序前会先询问。")
                    .arg(m_configFile.path(), m_configFile.lastError()));
        break;
    }
}

void FingerConfigWidget::onDataSetSelectionChanged()
{
    refreshDataList();
    updateButtonStates();
}

void FingerConfigWidget::onNewDataSetClicked()
{
    // The suggested name is "新数据集"; an empty name ends the handler with nothing changed.
    const QString name = DialogBoxes::askText(this, QStringLiteral("新建数据集"),
                                              QStringLiteral("数据集名称:"), QStringLiteral("新数据集"));
    if (name.isEmpty())
        return;
    // Snapshot and selection are taken before the change, and recordChange comes after the new
    // selection is set; every edit handler below follows this order.
    std::vector<DataSet> before = DataSetHistory::snapshot(m_dataSets);
    const DataSetSelection selectionBefore = currentSelection();
    m_dataSets.addDataSet(name.toStdString());
    refreshDataSetChooser();
    // Selecting the chooser's last entry fires the selection slot, which lists its poses and
    // refreshes the buttons.
    m_ui->comboBox_dataset->setCurrentIndex(m_ui->comboBox_dataset->count() - 1);
    recordChange(QStringLiteral("新建数据集"), std::move(before), selectionBefore);
    autoSave();
}

void FingerConfigWidget::onDeleteDataSetClicked()
{
    // Read before the modal question, which is the only place it can be asked of the operator.
    const int index = m_ui->comboBox_dataset->currentIndex();
    const DataSet* dataSet = selectedDataSet();
    if (!dataSet)
        return;
    const QString question =
        QStringLiteral("确定要删除数据集 \"%1\" 吗？").arg(QString::fromStdString(dataSet->name));
    if (!DialogBoxes::confirm(this, QStringLiteral("删除数据集"), question))
        return;
    std::vector<DataSet> before = DataSetHistory::snapshot(m_dataSets);
    const DataSetSelection selectionBefore = currentSelection();
    m_dataSets.removeDataSet(static_cast<size_t>(index));
    refreshDataSetChooser();
    // Deleting the only dataset leaves the collection empty; the default dataset is added back so
    // the chooser is never empty.
    if (m_dataSets.isEmpty()) {
        m_dataSets.addDataSet(kDefaultDataSetName);
        refreshDataSetChooser();
    }
    // Recorded as one change, the re-added default included.
    recordChange(QStringLiteral("删除数据集"), std::move(before), selectionBefore);
    autoSave();
}

void FingerConfigWidget::onJointValueChanged()
{
    if (!m_updating)
        updateButtonStates();
}

void FingerConfigWidget::onDelayValueChanged()
{
    if (!m_updating)
        updateButtonStates();
}

void FingerConfigWidget::onAddDataClicked()
{
    DataSet* dataSet = selectedDataSet();
    if (!dataSet)
        return;
    // kMaxPoses is checked before the controls are read; the message states the limit as 40.
    if (dataSet->size() >= static_cast<size_t>(kMaxPoses)) {
        DialogBoxes::error(this, QStringLiteral("添加失败"), QStringLiteral("数据序列不能超过40条"));
        return;
    }
    FingerData pose;
    // On invalid values validPoseFromControls has already shown the error box.
    if (!validPoseFromControls(pose))
        return;
    std::vector<DataSet> before = DataSetHistory::snapshot(m_dataSets);
    const DataSetSelection selectionBefore = currentSelection();
    dataSet->addData(pose);
    refreshDataList();
    // The new pose is the last row; selecting it also loads it back into the controls.
    m_ui->listWidget_dataSequence->setCurrentRow(static_cast<int>(dataSet->size()) - 1);
    recordChange(QStringLiteral("添加数据"), std::move(before), selectionBefore);
    autoSave();
}

bool FingerConfigWidget::validPoseFromControls(FingerData& pose)
{
    pose = poseFromControls();
    // On failure the box names the ranges as its message gives them.
    if (pose.isValid())
        return true;
    DialogBoxes::error(this, QStringLiteral("数据无效"),
                       QStringLiteral("请检查关节角度范围 (0-180) 和延时值 (>=0ms)"));
    return false;
}

void FingerConfigWidget::onUpdateDataClicked()
{
    DataSet* dataSet = selectedDataSet();
    const int row = m_ui->listWidget_dataSequence->currentRow();
    if (!dataSet || row < 0)
        return;
    FingerData pose;
    if (!validPoseFromControls(pose))
        return;
    std::vector<DataSet> before = DataSetHistory::snapshot(m_dataSets);
    const DataSetSelection selectionBefore = currentSelection();
    dataSet->updateData(static_cast<size_t>(row), pose);
    refreshDataList();
    // The refresh cleared the selection, so the same row is selected again.
    m_ui->listWidget_dataSequence->setCurrentRow(row);
    recordChange(QStringLiteral("更新数据"), std::move(before), selectionBefore);
    autoSave();
}

void FingerConfigWidget::onDeleteDataClicked()
{
    DataSet* dataSet = selectedDataSet();
    const int row = m_ui->listWidget_dataSequence->currentRow();
    if (!dataSet || row < 0)
        return;
    // Asks first; closing the box counts as no.
    if (!DialogBoxes::confirm(this, QStringLiteral("删除数据"), QStringLiteral("确定要删除选中的数据吗？")))
        return;
    std::vector<DataSet> before = DataSetHistory::snapshot(m_dataSets);
    const DataSetSelection selectionBefore = currentSelection();
    dataSet->removeData(static_cast<size_t>(row));
    refreshDataList();
    // No row is selected after the refresh, so the buttons are refreshed here instead of through a
    // selection change.
    updateButtonStates();
    recordChange(QStringLiteral("删除数据"), std::move(before), selectionBefore);
    autoSave();
}

void FingerConfigWidget::onMoveUpClicked()
{
    DataSet* dataSet = selectedDataSet();
    const int row = m_ui->listWidget_dataSequence->currentRow();
    // Row 0 cannot move up, and -1 means no row is selected.
    if (!dataSet || row <= 0)
        return;
    std::vector<DataSet> before = DataSetHistory::snapshot(m_dataSets);
    const DataSetSelection selectionBefore = currentSelection();
    dataSet->moveDataUp(static_cast<size_t>(row));
    refreshDataList();
    // The selection follows the moved pose to its new row.
    m_ui->listWidget_dataSequence->setCurrentRow(row - 1);
    recordChange(QStringLiteral("上移"), std::move(before), selectionBefore);
    autoSave();
}

void FingerConfigWidget::onMoveDownClicked()
{
    DataSet* dataSet = selectedDataSet();
    const int row = m_ui->listWidget_dataSequence->currentRow();
    // Example with 3 poses: row 2 gives 2 >= 2 and returns, since the last row cannot move down.
    if (!dataSet || row < 0 || row >= static_cast<int>(dataSet->size()) - 1)
        return;
    std::vector<DataSet> before = DataSetHistory::snapshot(m_dataSets);
    const DataSetSelection selectionBefore = currentSelection();
    dataSet->moveDataDown(static_cast<size_t>(row));
    refreshDataList();
    m_ui->listWidget_dataSequence->setCurrentRow(row + 1);
    recordChange(QStringLiteral("下移"), std::move(before), selectionBefore);
    autoSave();
}

void FingerConfigWidget::onDataSequenceSelectionChanged()
{
    const DataSet* dataSet = selectedDataSet();
    const int row = m_ui->listWidget_dataSequence->currentRow();
    // The bounds check skips the -1 that a cleared list reports; the buttons are still refreshed.
    if (dataSet && row >= 0 && row < static_cast<int>(dataSet->size()))
        poseToControls(dataSet->dataSequence[static_cast<size_t>(row)]);
    updateButtonStates();
}

void FingerConfigWidget::onLoadConfigClicked()
{
    // The dialog opens at the default config path; an empty path means it was cancelled.
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("加载配置文件"), ConfigManager::defaultConfigPath(),
                                     QString::fromUtf8(kConfigFileFilter));
    if (path.isEmpty())
        return;
    std::vector<DataSet> before = DataSetHistory::snapshot(m_dataSets);
    const DataSetSelection selectionBefore = currentSelection();
    // m_config loads straight into m_dataSets; the snapshot taken before lets the change be
    // recorded.
    if (m_config.loadConfig(path, m_dataSets)) {
        refreshDataSetChooser();
        recordChange(QStringLiteral("加载配置文件"), std::move(before), selectionBefore);
        QString text = QStringLiteral("配置文件已成功加载");
        // Values outside the allowed ranges were loaded anyway, and the box lists how each one was
        // taken in.
        if (!m_config.warnings().empty())
            text += QStringLiteral("\n\n有数据超出范围，已按下列方式载入：\n") +
                    ConfigFileGuard::describeWarnings(m_config.warnings());
        DialogBoxes::information(this, QStringLiteral("加载成功"), text);
    } else {
        DialogBoxes::error(this, QStringLiteral("加载失败"), m_config.lastError());
    }
}

void FingerConfigWidget::onSaveConfigClicked()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("保存配置文件"), ConfigManager::defaultConfigPath(),
                                     QString::fromUtf8(kConfigFileFilter));
    if (path.isEmpty())
        return;
    // Writes to the chosen path through m_config; m_configFile and its path stay as they were.
    if (m_config.saveConfig(path, m_dataSets))
        DialogBoxes::information(this, QStringLiteral("保存成功"), QStringLiteral("配置文件已成功保存"));
    else
        DialogBoxes::error(this, QStringLiteral("保存失败"), m_config.lastError());
}

void FingerConfigWidget::onClearPresetClicked()
{
    // A false return means the request did not start, and lastError says why.
    if (m_hardware->clearPreset(chosenRightHand()))
        startedRequest(EZtHandRequestKind::ClearPreset);
    else
        DialogBoxes::error(this, QStringLiteral("清除失败"), m_hardware->lastError());
}

void FingerConfigWidget::onSendToHardwareClicked()
{
    const DataSet* dataSet = selectedDataSet();
    if (!dataSet || dataSet->isEmpty()) {
        DialogBoxes::error(this, QStringLiteral("无数据"), QStringLiteral("当前数据集为空，请先添加数据"));
        return;
    }
    if (!m_connected) {
        DialogBoxes::error(this, QStringLiteral("硬件未连接"), QStringLiteral("请先连接到硬件设备"));
        return;
    }
    const QString question = QStringLiteral("确定要发送数据集 \"%1\" (%2个数据) 到硬件设备吗？")
                                 .arg(QString::fromStdString(dataSet->name))
                                 .arg(dataSet->size());
    if (!DialogBoxes::confirm(this, QStringLiteral("发送数据"), question))
        return;
    // Copied: the dataset may change while the boxes below are open.
    const std::vector<FingerData> poses = dataSet->dataSequence;
    if (m_hardware->sendDataSequence(poses)) {
        // What the hand stores is read back and compared with this once the send is through.
        m_sentPoses = poses;
        startedRequest(EZtHandRequestKind::Send);
    } else {
        DialogBoxes::error(this, QStringLiteral("发送失败"), m_hardware->lastError());
    }
}

void FingerConfigWidget::onToggleHardwareConnectionClicked()
{
    if (m_connected) {
        if (m_hardware->disconnectHand())
            startedRequest(EZtHandRequestKind::Disconnect);
        else
            DialogBoxes::error(this, QStringLiteral("断开连接失败"), m_hardware->lastError());
    } else if (m_hardware->isInitialized()) {
        // Kept for the success text, so it names the hand that was asked for even if the choice
        // changes meanwhile.
        m_requestHandName = chosenHandName();
        if (m_hardware->connectHand(chosenRightHand()))
            startedRequest(EZtHandRequestKind::Connect);
        else
            DialogBoxes::error(this, QStringLiteral("连接失败"), m_hardware->lastError());
    } else {
        // Reached only while disconnected and with the hardware interface not initialized.
        DialogBoxes::error(this, QStringLiteral("硬件未初始化"),
                           QStringLiteral("请检查ZtRobotMovement SDK是否正确安装"));
    }
}

void FingerConfigWidget::onTestCurrentPositionClicked()
{
    if (m_hardware->testCurrentPosition(poseFromControls()))
        startedRequest(EZtHandRequestKind::TestPosition);
    else
        DialogBoxes::error(this, QStringLiteral("测试失败"), m_hardware->lastError());
}

// Every request started from this window passes through here; the button that started it shows its
// in-progress text until the answer arrives.
void FingerConfigWidget::startedRequest(EZtHandRequestKind kind)
{
    m_awaitingResult = true;
    m_awaitedKind = kind;
    updateConnectionControls();
}

void FingerConfigWidget::onHardwareRequestFinished(EZtHandRequestKind kind, bool ok, QString error)
{
    // Results of requests this window did not start, or of another kind, are ignored here.
    if (!m_awaitingResult || kind != m_awaitedKind)
        return;
    m_awaitingResult = false;
    // The buttons are restored before the result box opens, since the box is modal.
    updateConnectionControls();
    showRequestResult(kind, ok, error);
}

void FingerConfigWidget::showRequestResult(EZtHandRequestKind kind, bool ok, const QString& error)
{
    struct SOutcome
    {
        EZtHandRequestKind kind;
        const char* successTitle;
        const char* successText;
        const char* failureTitle;
    };
    // ReadPosition and ReadPreset have no entry, so their results show no box here; the loop ends
    // without a match.
    static const SOutcome kOutcomes[] = {
        {EZtHandRequestKind::Connect, "连接成功", "已成功连接到%1", "连接失败"},
        {EZtHandRequestKind::Disconnect, "断开连接", "已断开硬件连接", "断开连接失败"},
        {EZtHandRequestKind::TestPosition, "测试成功", "已发送当前位置到硬件", "测试失败"},
        {EZtHandRequestKind::Send, "发送成功", "数据序列已开始发送到硬件", "发送失败"},
        {EZtHandRequestKind::ClearPreset, "清除成功", "Preset数据已清除", "清除失败"},
    };
    for (const SOutcome& outcome : kOutcomes) {
        if (outcome.kind != kind)
            continue;
        // A request finishing during close reports on the status bar only.
        if (m_closing) {
            // The window is going away: a box would only hold the close up.
            m_statusBar->setText(
                ok ? QString::fromUtf8(outcome.successTitle)
                   : QStringLiteral("%1: %2").arg(QString::fromUtf8(outcome.failureTitle), error));
        } else if (ok) {
            QString text = QString::fromUtf8(outcome.successText);
            // Only the connect text has a %1 placeholder.
            if (kind == EZtHandRequestKind::Connect)
                text = text.arg(m_requestHandName);
            DialogBoxes::information(this, QString::fromUtf8(outcome.successTitle), text);
        } else {
            DialogBoxes::error(this, QString::fromUtf8(outcome.failureTitle), error);
        }
        return;
    }
}

void FingerConfigWidget::onHardwareBusyChanged(bool busy)
{
    // The busy cursor covers the whole window while any request runs.
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    updateConnectionControls();
}

void FingerConfigWidget::onHandStatesChanged()
{
    updateHandStates();
    updateConnectionStatus();
}

// The flag is unused; hand states and link state are read back from m_hardware.
void FingerConfigWidget::onLinkStateChanged(bool)
{
    updateHandStates();
    updateConnectionStatus();
}

void FingerConfigWidget::onHandTypeSelectionChanged()
{
    // The combo is disabled while busy, so this never starts while another request runs.
    m_hardware->setHandType(chosenRightHand());
}

void FingerConfigWidget::onHardwareConnected()
{
    m_connected = true;
    updateConnectionStatus();
}

void FingerConfigWidget::onHardwareDisconnected()
{
    m_connected = false;
    updateConnectionStatus();
}

void FingerConfigWidget::onHardwareError(QString error)
{
    DialogBoxes::error(this, QStringLiteral("硬件错误"), error);
}

void FingerConfigWidget::onDataTransmissionCompleted()
{
    DialogBoxes::information(this, QStringLiteral("数据发送完成"),
                             QStringLiteral("数据序列已成功发送到硬件"));
}

void FingerConfigWidget::onSystemReady()
{
    // Shown from the event loop, not inside the hardware interface's signal, so its own
    // status line is shown first and nothing re-enters it while the box is open.
    QTimer::singleShot(0, this, [this] {
        DialogBoxes::information(this, QStringLiteral("系统就绪"),
                                 QStringLiteral("ZtRobotMovement系统已就绪，可以连接硬件设备"));
        // Runs after the modal box closes, telling the hardware which hand is chosen now.
        m_hardware->setHandType(chosenRightHand());
    });
}

void FingerConfigWidget::onSystemStatusChanged(QString statusMessage)
{
    m_statusBar->setText(statusMessage);
}

void FingerConfigWidget::onResetClicked()
{
    // A default pose except for the delay; poseToControls sets m_updating, so the buttons are not
    // refreshed row by row.
    FingerData reset;
    reset.delayMs = kResetDelayMs;
    poseToControls(reset);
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

    // The 2px frame is drawn on a rect inset one pixel on each side, so it stays inside the
    // widget.
    QPen framePen(QColor(70, 130, 180, 160), 2);
    framePen.setCapStyle(Qt::RoundCap);
    framePen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(framePen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));

    const int w = width();
    const int h = height();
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

void FingerConfigWidget::closeEvent(QCloseEvent* event)
{
    // Only the first close runs this part; the close that follows shutdownFinished finds m_closing
    // set and skips it.
    if (!m_closing) {
        // Saved first; changes the file could not take are dropped only when the operator says so.
        if (!m_dataSets.isEmpty() && m_configFile.save(m_dataSets))
            qDebug() << "配置已自动保存到:" << m_configFile.path();
        if (m_configFile.hasUnsavedChanges() &&
            !DialogBoxes::confirm(this, QStringLiteral("未保存的修改"), m_configFile.unsavedQuestion())) {
            event->ignore();
            return;
        }
        // From here on the controls are disabled and request results go to the status bar instead
        // of boxes.
        m_closing = true;
        m_posePlayer->stop();
        m_linkMonitor->stop();
        rememberSession();
        // With m_closing set, every hardware button turns disabled here.
        updateConnectionControls();
    }
    // The library stops on the worker thread after the request in progress (at most one
    // time-out); the window stays responsive meanwhile and closes when it is done.
    if (m_hardware->isInitialized()) {
        m_hardware->requestShutdown();
        m_statusBar->setText(QStringLiteral("正在关闭 - 等待硬件请求结束并停止硬件接口..."));
        event->ignore();
        return;
    }
    // Reached once the hardware interface is no longer initialized, including the close that
    // follows shutdownFinished.
    event->accept();
}
