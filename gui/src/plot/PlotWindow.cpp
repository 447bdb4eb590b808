// PlotWindow: the hand's motion over time in a window of its own: the live plot, the
// recorder, the replay of a recording and its conversion into a dataset.
#include "PlotWindow.h"

#include "HandPlotView.h"
#include "document/PoseDocument.h"
#include "hardware/HandSession.h"
#include "hardware/ZtRobotHardwareInterface.h"
#include "plot/HandReplayer.h"
#include "plot/HandSampler.h"
#include "plot/RecordingDataSet.h"
#include "widgets/DialogBoxes.h"
#include "widgets/HandPreviewWidget.h"

#include <ZtRobotPoseData/ConfigManager.h>
#include <ZtRobotPoseData/PoseFields.h>

#include <QBoxLayout>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cmath>

using namespace ZtRobotRecordingUtils;

namespace {

// File dialog filter, recordings as CSV first and any file second; it is converted from UTF-8
// where the dialog is opened.
const char* const kCsvFilter = "录制文件 (*.csv);;所有文件 (*)";

// The recordings subfolder of the configured data folder, where both the recorder and the open
// dialog start; it is only created when a recording starts.
QString recordingsFolder()
{
    return QDir(ConfigManager::dataFolder()).filePath(QStringLiteral("recordings"));
}

// Makes a button, gives it an object name so it can be found by that name, and appends it to row;
// parent owns it.
QPushButton* addButton(QBoxLayout* row, QWidget* parent, const char* name, const QString& text,
                       const QString& tip)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    row->addWidget(button);
    return button;
}

} // namespace

// The sampler, replayer and view are made before buildControls because it connects the stop button
// straight to the replayer and puts the view into the layout.
PlotWindow::PlotWindow(const Parts& parts, QWidget* parent) : QWidget(parent, Qt::Window), m_parts(parts)
{
    setObjectName(QStringLiteral("plotWindow"));
    setWindowTitle(QStringLiteral("曲线 - 手指角度、录制与回放"));
    m_sampler = new HandSampler(parts.session, this);
    m_replayer = new HandReplayer(parts.session->hardware(), this);
    m_view = new HandPlotView(this);
    m_frameTimer = new QTimer(this);
    // At most one redraw per tick, about 30 a second, however fast samples arrive.
    m_frameTimer->setInterval(kFrameMs);
    buildControls();
    resize(900, 560);

    connect(m_frameTimer, &QTimer::timeout, this, &PlotWindow::drawFrame);
    // A sample only marks the picture as stale, so many samples between two ticks cost one redraw
    // in drawFrame.
    connect(m_sampler, &HandSampler::sampled, this, [this] { m_dirty = true; });
    connect(m_sampler, &HandSampler::recordingChanged, this, [this](const QString& message) {
        setStatus(message);
        updateControls();
    });
    // Only a replay on the drawn hand moves the preview: each joint's degrees are rounded to a
    // whole number, e.g. 41.6 becomes 42. The view's mark follows the recording's time only while
    // the recording is what the view shows.
    connect(m_replayer, &HandReplayer::stepReached, this,
            [this](const SZtRobotJointAngles& degrees, long, double recordingMs) {
                if (m_replayer->target() == HandReplayer::Target::Preview) {
                    FingerData pose = m_parts.preview->pose();
                    for (std::size_t i = 0; i < PoseFields::kJoints.size(); ++i)
                        PoseFields::kJoints[i].set(pose, static_cast<int32_t>(std::lround(degrees[i])));
                    m_parts.preview->setPose(pose);
                    if (m_showingRecording)
                        m_view->setMark(recordingMs);
                }
            });
    connect(m_replayer, &HandReplayer::finished, this, &PlotWindow::onReplayFinished);
    // The main window's stop ends a replay on the hand at once.
    connect(parts.session, &HandSession::stopRequested, m_replayer, &HandReplayer::stop);
    connect(parts.session, &HandSession::controlsChanged, this, [this] {
        // The window goes away: nothing more is sent.
        if (m_parts.session->isClosing())
            m_replayer->stop();
        updateControls();
    });
    // Connection changes decide which buttons are enabled.
    connect(parts.session, &HandSession::statusChanged, this, &PlotWindow::updateControls);
    updateControls();
    // The interval and the shown span come from the sampler's and the view's constants, so the
    // text follows them.
    setStatus(QStringLiteral("连接手部后显示其手指角度（每 %1 ms 读取一次，显示最近 %2 s）")
                  .arg(HandSampler::kIntervalMs)
                  .arg(HandPlotView::kWindowMs / 1000));
}

PlotWindow::~PlotWindow() = default;

// The button is inserted right after anchor only when anchor's parent has a box layout; otherwise
// it is made but placed by no layout.
void PlotWindow::install(const Parts& parts, QWidget* window, QWidget* anchor)
{
    auto* button = new QPushButton(QStringLiteral("曲线"), anchor->parentWidget());
    button->setObjectName(QStringLiteral("pushButton_plot"));
    button->setToolTip(QStringLiteral("在单独的窗口中显示手指角度曲线，录制、回放并转为数据集"));
    if (auto* row = qobject_cast<QBoxLayout*>(anchor->parentWidget()->layout()))
        row->insertWidget(row->indexOf(anchor) + 1, button);
    // Made when first asked for: until then it costs nothing.
    connect(button, &QPushButton::clicked, window, [parts, window] {
        // Looked up by object name among window's direct children, so repeated clicks show, raise
        // and focus the one plot window instead of making another; closing it only hides it, so it
        // is found again.
        auto* plot = window->findChild<PlotWindow*>(QStringLiteral("plotWindow"), Qt::FindDirectChildrenOnly);
        if (!plot)
            plot = new PlotWindow(parts, window);
        plot->show();
        plot->raise();
        plot->activateWindow();
    });
}

// Two button rows above the plot, the plot taking all spare height (stretch 1), and a wrapping
// status line below it.
void PlotWindow::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* liveRow = new QHBoxLayout;
    m_pause = addButton(liveRow, this, "pushButton_plotPause", QStringLiteral("暂停"),
                        QStringLiteral("冻结曲线（读取与录制照常进行）"));
    m_record = addButton(liveRow, this, "pushButton_plotRecord", QStringLiteral("录制"),
                         QStringLiteral("把所连接手的手指角度写入CSV文件（与命令行录制的格式相同）"));
    m_open = addButton(liveRow, this, "pushButton_plotOpen", QStringLiteral("打开录制..."),
                       QStringLiteral("显示一个录制文件的曲线，以便回放或转为数据集"));
    m_live = addButton(liveRow, this, "pushButton_plotLive", QStringLiteral("实时"),
                       QStringLiteral("回到所连接手的实时曲线"));
    liveRow->addStretch(1);
    layout->addLayout(liveRow);

    auto* replayRow = new QHBoxLayout;
    auto* speedLabel = new QLabel(QStringLiteral("速度"), this);
    replayRow->addWidget(speedLabel);
    m_speed = new QDoubleSpinBox(this);
    m_speed->setObjectName(QStringLiteral("doubleSpinBox_replaySpeed"));
    // The speed goes to the replayer with each start; onReplayHandClicked divides the recording's
    // times by it, so 2.0 plays twice as fast.
    m_speed->setRange(kMinReplaySpeed, kMaxReplaySpeed);
    m_speed->setSingleStep(0.1);
    m_speed->setDecimals(1);
    m_speed->setValue(1.0);
    m_speed->setSuffix(QStringLiteral(" x"));
    speedLabel->setBuddy(m_speed);
    replayRow->addWidget(m_speed);
    m_replayPreview = addButton(replayRow, this, "pushButton_replayPreview", QStringLiteral("回放"),
                                QStringLiteral("在画出的手上按录制的时间回放"));
    m_replayHand =
        addButton(replayRow, this, "pushButton_replayHand", QStringLiteral("在手上回放"),
                  QStringLiteral("确认后在所连接的手上回放：先软启动到第一行，再按录制的时间发送"));
    m_replayStop = addButton(replayRow, this, "pushButton_replayStop", QStringLiteral("停止回放"),
                             QStringLiteral("立即停止回放"));
    m_toDataSet = addButton(replayRow, this, "pushButton_toDataSet", QStringLiteral("转为数据集"),
                            QStringLiteral("取动作变化最大的至多%1个关键姿态（含到下一个的延时）作为新数据集")
                                .arg(DataSet::kMaxPoses));
    replayRow->addStretch(1);
    layout->addLayout(replayRow);

    layout->addWidget(m_view, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("label_plotStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    connect(m_pause, &QPushButton::clicked, this, &PlotWindow::onPauseClicked);
    connect(m_record, &QPushButton::clicked, this, &PlotWindow::onRecordClicked);
    connect(m_open, &QPushButton::clicked, this, &PlotWindow::onOpenClicked);
    connect(m_live, &QPushButton::clicked, this, &PlotWindow::onLiveClicked);
    connect(m_replayPreview, &QPushButton::clicked, this, &PlotWindow::onReplayPreviewClicked);
    connect(m_replayHand, &QPushButton::clicked, this, &PlotWindow::onReplayHandClicked);
    connect(m_replayStop, &QPushButton::clicked, m_replayer, &HandReplayer::stop);
    connect(m_toDataSet, &QPushButton::clicked, this, &PlotWindow::onToDataSetClicked);
}

// Every button is derived from the current state here, so each handler only changes state and then
// calls this; it must run after anything that changes recording, replay or connection state.
void PlotWindow::updateControls()
{
    // A hand counts as usable only when it is connected, its link is not lost and the session is
    // not closing.
    const bool connected =
        m_parts.session->isConnected() && !m_parts.session->isLinkLost() && !m_parts.session->isClosing();
    const bool replaying = m_replayer->isRunning();
    m_pause->setText(m_paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
    m_pause->setEnabled(!m_showingRecording);
    m_record->setText(m_sampler->isRecording() ? QStringLiteral("停止录制") : QStringLiteral("录制"));
    // Stopping stays possible while recording even after the link is lost, so a recording can
    // always be ended.
    m_record->setEnabled(m_sampler->isRecording() || connected);
    m_open->setEnabled(!replaying);
    // Back to live only from a shown recording, and not during a replay.
    m_live->setEnabled(m_showingRecording && !replaying);
    m_speed->setEnabled(!replaying);
    m_replayPreview->setEnabled(hasRecording() && !replaying);
    m_replayHand->setEnabled(hasRecording() && !replaying && connected);
    m_replayStop->setEnabled(replaying);
    // Conversion reads only the loaded recording, so it stays available during a replay.
    m_toDataSet->setEnabled(hasRecording() && !m_parts.session->isClosing());
}

void PlotWindow::setStatus(const QString& text)
{
    m_status->setText(text);
}

void PlotWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sampling for the picture and the redraw timer run only while the window is shown.
    m_sampler->setWanted(true);
    m_frameTimer->start();
}

void PlotWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A recording goes on while the window is hidden; the picture does not.
    m_sampler->setWanted(false);
    m_frameTimer->stop();
}

void PlotWindow::drawFrame()
{
    // Nothing is drawn while paused, while a recording is shown, or when no sample came since the
    // last frame.
    if (m_paused || m_showingRecording || !m_dirty)
        return;
    // Cleared here, so the next redraw waits for the next sample.
    m_dirty = false;
    m_view->showLive(m_sampler->ring());
}

void PlotWindow::onPauseClicked()
{
    m_paused = !m_paused;
    // On resume the next tick redraws even without a new sample, catching up with what was sampled
    // while paused.
    if (!m_paused)
        m_dirty = true;
    updateControls();
}

void PlotWindow::onRecordClicked()
{
    if (m_sampler->isRecording()) {
        // What was just recorded is shown at once, ready to replay or convert.
        const QString recorded = m_sampler->recordingPath();
        m_sampler->stopRecording();
        // The status after stopping, which recordingChanged may just have set, starts the new
        // text; if the file cannot be shown, showRecordingFile has shown its error box and this
        // status stays.
        const QString finished = m_status->text();
        if (QFileInfo::exists(recorded) && showRecordingFile(recorded))
            setStatus(finished + QStringLiteral("（已载入，可直接回放或转为数据集）"));
        return;
    }
    // Recorded at once into the recordings folder, named by the time it starts.
    QDir().mkpath(recordingsFolder());
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // When hand-<stamp>.csv already exists, e.g. after two starts in the same second, -2, -3 and
    // so on are tried until a name is free.
    QString path = QDir(recordingsFolder()).filePath(QStringLiteral("hand-%1.csv").arg(stamp));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(recordingsFolder()).filePath(QStringLiteral("hand-%1-%2.csv").arg(stamp).arg(n));
    QString error;
    // On failure the sampler's error text is shown; the buttons are refreshed either way.
    if (!m_sampler->startRecording(path, &error))
        DialogBoxes::error(this, QStringLiteral("无法开始录制"), error);
    updateControls();
}

void PlotWindow::onOpenClicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("打开录制文件"),
                                                      recordingsFolder(), QString::fromUtf8(kCsvFilter));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    showRecordingFile(path);
}

bool PlotWindow::showRecordingFile(const QString& path)
{
    SZtRobotHandRecording recording;
    SZtRobotRecordingError error;
    // On failure nothing is replaced: the previous recording, its path and what the view shows all
    // stay.
    if (!ReadHandRecording(path.toStdString(), &recording, &error)) {
        // The line prefix is added only when the reader reports a line above zero.
        const QString where = error.line > 0 ? QStringLiteral("第 %1 行：").arg(error.line) : QString();
        DialogBoxes::error(
            this, QStringLiteral("无法打开录制文件"),
            QStringLiteral("%1\n%2%3\n\n没有发送任何位置。请选择由“录制”或命令行录制写出的CSV文件。")
                .arg(path, where, QString::fromStdString(error.message)));
        return false;
    }
    // A file with no data rows is refused as well; replay and conversion read rows.back() and rely
    // on at least one row.
    if (recording.rows.empty()) {
        DialogBoxes::error(this, QStringLiteral("无法打开录制文件"),
                           QStringLiteral("%1\n文件中没有数据行：没有可显示或回放的内容。").arg(path));
        return false;
    }
    // Only now is the recording taken over; hasRecording becomes true through the path.
    m_recording = std::move(recording);
    m_recordingPath = path;
    m_showingRecording = true;
    m_view->showRecording(m_recording, handIndexForReplay());
    // The length is the last row's time in seconds with one decimal.
    QString text =
        QStringLiteral("已打开 %1：%2 行，%3 s")
            .arg(QFileInfo(path).fileName())
            .arg(m_recording.rows.size())
            .arg(m_recording.rows.empty() ? 0.0 : m_recording.rows.back().timeMs / 1000, 0, 'f', 1);
    if (m_recording.truncatedTail)
        text += QStringLiteral("（文件末尾的半行未读）");
    setStatus(text);
    updateControls();
    return true;
}

void PlotWindow::onLiveClicked()
{
    // Marking dirty and drawing at once shows the latest samples right away rather than at the
    // next tick, unless paused.
    m_showingRecording = false;
    m_dirty = true;
    drawFrame();
    updateControls();
}

int PlotWindow::handIndexForReplay() const
{
    // The chosen hand's id is looked up in the recording; when the recording has no columns for
    // it, the first group, index 0, is played.
    const int handId =
        m_parts.session->chosenRightHand() ? ZtRobotHandUtils::kRightHandId : ZtRobotHandUtils::kLeftHandId;
    const int index = m_recording.HandIndex(handId);
    return index >= 0 ? index : 0;
}

void PlotWindow::onReplayPreviewClicked()
{
    // The replay on the drawn hand starts from the pose the preview shows now.
    SZtRobotJointAngles from{};
    const FingerData shown = m_parts.preview->pose();
    for (std::size_t i = 0; i < PoseFields::kJoints.size(); ++i)
        from[i] = shown.joint(static_cast<int>(i));
    // When started from the live plot, the view switches to the recording so the mark has a curve
    // to follow.
    if (!m_showingRecording) {
        m_showingRecording = true;
        m_view->showRecording(m_recording, handIndexForReplay());
    }
    QString error;
    if (!m_replayer->start(m_recording, handIndexForReplay(), from, m_speed->value(),
                           HandReplayer::Target::Preview, &error)) {
        DialogBoxes::error(this, QStringLiteral("无法回放"), error);
        return;
    }
    setStatus(QStringLiteral("正在画出的手上回放..."));
    updateControls();
}

void PlotWindow::onReplayHandClicked()
{
    // The soft start begins at the hand's last read position, so with no sample yet there is no
    // starting point and nothing is sent.
    const HandSample* latest = m_sampler->ring().latest();
    if (!latest) {
        DialogBoxes::error(this, QStringLiteral("无法回放"),
                           QStringLiteral("尚未读到手的当前位置（软启动从那里开始）：请稍候再试"));
        return;
    }
    const SZtRobotJointAngles from = latest->degrees;
    const int handIndex = handIndexForReplay();
    // Time to move from the current angles to the first row at the soft-start rate, put into the
    // question before anything is sent.
    const double softMs =
        SoftStartMs(from, m_recording.Angles(0, handIndex), HandReplayer::kSoftStartDegPerSecond);
    // Playback time after the soft start: the last row's time divided by the speed, e.g. 12000 ms
    // at 2.0 x gives 6 s.
    const double rowsMs = m_recording.rows.back().timeMs / m_speed->value();
    const QString question =
        QStringLiteral("将在%1上回放 %2：\n先以每关节至多 %3°/s 软启动到第一行 (%4 s)，"
                       "再按录制的时间以 %5 倍速发送 %6 行 (%7 s)。\n请确认手的周围没有障碍。继续吗？")
            .arg(m_parts.session->chosenHandName(), QFileInfo(m_recordingPath).fileName())
            .arg(HandReplayer::kSoftStartDegPerSecond)
            .arg(softMs / 1000, 0, 'f', 1)
            .arg(m_speed->value(), 0, 'f', 1)
            .arg(m_recording.rows.size())
            .arg(rowsMs / 1000, 0, 'f', 1);
    // Declining sends nothing and leaves the view as it was.
    if (!DialogBoxes::confirm(this, QStringLiteral("在手上回放"), question)) {
        setStatus(QStringLiteral("已取消回放：没有发送任何位置"));
        return;
    }
    // The hand itself is watched while it replays.
    onLiveClicked();
    QString error;
    if (!m_replayer->start(m_recording, handIndex, from, m_speed->value(), HandReplayer::Target::Hand,
                           &error)) {
        DialogBoxes::error(this, QStringLiteral("无法回放"), error);
        return;
    }
    // Set only after start succeeded; onReplayFinished clears it again.
    m_parts.session->setReplayingOnHand(true);
    setStatus(QStringLiteral("正在%1上回放 (软启动 %2 s)...")
                  .arg(m_parts.session->chosenHandName())
                  .arg(softMs / 1000, 0, 'f', 1));
    updateControls();
}

void PlotWindow::onReplayFinished(bool completed, const QString& message)
{
    // Cleared at every finish, also after a replay on the drawn hand, where it was never set.
    m_parts.session->setReplayingOnHand(false);
    setStatus(message);
    updateControls();
    // An error box appears only for an unfinished replay on the hand whose message contains 拒绝;
    // any other end is reported in the status line alone.
    if (!completed && m_replayer->target() == HandReplayer::Target::Hand &&
        message.contains(QStringLiteral("拒绝")))
        DialogBoxes::error(this, QStringLiteral("回放中止"), message);
}

void PlotWindow::onToDataSetClicked()
{
    // Named "录制 " plus the file's base name, then made unique against the document's datasets.
    const std::string base =
        QStringLiteral("录制 %1").arg(QFileInfo(m_recordingPath).completeBaseName()).toStdString();
    const std::string name = RecordingDataSet::uniqueName(m_parts.document->dataSets(), base);
    int adjusted = 0;
    DataSet made = RecordingDataSet::fromRecording(m_recording, handIndexForReplay(), name, &adjusted);
    // An empty result means the chosen hand had no rows; the document is left unchanged.
    if (made.isEmpty()) {
        DialogBoxes::error(this, QStringLiteral("无法转为数据集"), QStringLiteral("录制中没有这只手的数据"));
        return;
    }
    // Counted before made is handed to the edit.
    const std::size_t poses = made.size();
    // The new dataset is appended last and given the key poses, and the returned selection points
    // at that last dataset with index 0 inside it.
    m_parts.document->edit(QStringLiteral("录制转为数据集"), [&made](DataSetManager& dataSets) {
        dataSets.addDataSet(made.name);
        dataSets.getDataSet(dataSets.size() - 1)->dataSequence = made.dataSequence;
        return DataSetSelection{static_cast<int>(dataSets.size()) - 1, 0};
    });
    QString status =
        QStringLiteral("已新建数据集 \"%1\"：%2 个关键姿态").arg(QString::fromStdString(name)).arg(poses);
    // Delays that fromRecording clamped are reported together with the editor's range.
    if (adjusted > 0)
        status += QStringLiteral("；%1 个延时超出编辑器的范围 (%2–%3 ms)，已调整到范围内")
                      .arg(adjusted)
                      .arg(PoseFields::kDelay.minimum)
                      .arg(PoseFields::kDelay.maximum);
    setStatus(status);
}
