// The plot window end to end: the controller simulator on loopback, the real movement
// library, the real window and its plot window on the offscreen platform, driven as an
// operator would. Holds whether the simulated hand takes a position at once or moves to it.
#include "BoxAnswerer.h"
#include "DocPictures.h"
#include "LoopbackProfile.h"
#include "WidgetLookup.h"
#include "app/ApplicationStartup.h"
#include "hardware/ZtRobotHardwareInterface.h"
#include "plot/HandPlotView.h"
#include "plot/HandReplayer.h"
#include "plot/HandSampler.h"
#include "plot/PlotWindow.h"
#include "plot/TimePlot.h"
#include "widgets/HandPreviewWidget.h"
#include "widgets/LinkHealthWidget.h"
#include "window/FingerConfigWidget.h"

#include <ZtRobotPoseData/ConfigManager.h>
#include <ZtRobotPoseData/PoseFields.h>
#include <ZtRobotRecording/HandRecording.h>

#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QUndoStack>
#include <QtTest>
#include <ZtRobotTestSupport/TempDataHome.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using ZtRobotSim::ControllerSimulator;
using ZtRobotSim::SimDeviceModel;
using namespace ZtRobotRecordingUtils;

namespace {

constexpr uint8 kRightHand = 1;
constexpr uint8 kLeftHand = 2;
constexpr uint8 kHandMotor = 8;
constexpr uint16 kEnableSubCmd = 1;
constexpr uint16 kFingerPositionSubCmd = 2002;
// Readiness needs a connection and the devices' creation: generous, waits end early.
constexpr int kReadyTimeoutMs = 15000;
// A simulated hand that moves takes up to a second for a whole stroke.
constexpr int kMotionTimeoutMs = 10000;

const char* const kAngleBoxes[] = {"spinBox_thumb_bend", "spinBox_index_bend", "spinBox_middle_bend",
                                   "spinBox_ring_bend",  "spinBox_pinky_bend", "spinBox_thumb_side",
                                   "spinBox_thumb_open"};

uint16 u16At(const std::vector<uint8>& bytes, size_t offset)
{
    return static_cast<uint16>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Whether every angle is within 1 degree of the wanted ones.
bool near(const SZtRobotJointAngles& got, const SZtRobotJointAngles& wanted)
{
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::abs(got[i] - wanted[i]) > 1.0)
            return false;
    }
    return true;
}

// A right-hand recording written by the library's writer: the angles at each time.
QString writeRecording(const QString& path, const std::vector<std::pair<double, SZtRobotJointAngles>>& rows)
{
    CZtRobotCsvWriter writer;
    std::string error;
    if (!writer.Open(path.toStdString(), HandColumns({ZtRobotHandUtils::kRightHandId}), {"test motion"},
                     &error))
        qFatal("cannot write %s: %s", qPrintable(path), error.c_str());
    for (const auto& [timeMs, angles] : rows) {
        double values[1 + ZtRobotHandUtils::kJointCount] = {timeMs};
        std::copy(angles.begin(), angles.end(), values + 1);
        writer.WriteRow(values, 1 + ZtRobotHandUtils::kJointCount);
    }
    writer.Close();
    return path;
}

// Every joint sweeping between two poses and back over durationMs, a row every stepMs.
std::vector<std::pair<double, SZtRobotJointAngles>> sweep(double durationMs, double stepMs)
{
    std::vector<std::pair<double, SZtRobotJointAngles>> rows;
    for (double t = 0; t <= durationMs + 1e-9; t += stepMs) {
        const double phase = std::sin(3.14159265358979 * t / durationMs);
        SZtRobotJointAngles angles{};
        for (std::size_t i = 0; i < angles.size(); ++i)
            angles[i] = 10 + (60 + 10 * double(i)) * phase;
        rows.emplace_back(t, angles);
    }
    return rows;
}

} // namespace

class PlotWindowTest : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sampleRingKeepsTheLatestWithinItsCapacity();
    void longRecordingIsThinnedKeepingItsPeaks();
    void livePlotFollowsConnectedHandAndPausesOnRequest();
    void recordWritesTheRecordersCsv();
    void refusedFileSaysItsLineAndSendsNothing_data();
    void refusedFileSaysItsLineAndSendsNothing();
    void replayOnDrawnHandMovesThePreview();
    void replayOnHandOnlyAfterConfirmation();
    void rowTheHandRefusesStopsTheReplayThere();
    void recordingBecomesDataSetsOfKeyPoses();

  private:
    void openWindowAndPlot(bool connect);
    void setPoseAndTest(const SZtRobotJointAngles& angles);
    template <class T> T* child(const char* name) { return requiredChild<T>(m_window.get(), name); }
    void clickPlot(const char* name) { clickButton(m_plot, name); }
    QList<SZtRobotJointAngles> positionsSent();
    void waitForEarlierRequests();
    QString path(const char* name) const { return QDir(m_home->path()).filePath(QLatin1String(name)); }

    std::unique_ptr<ControllerSimulator> m_simulator;
    std::unique_ptr<SimDeviceModel> m_model;
    std::unique_ptr<ZtRobotTestSupport::TempDataHome> m_home;
    std::unique_ptr<BoxAnswerer> m_boxes;
    std::unique_ptr<FingerConfigWidget> m_window;
    PlotWindow* m_plot = nullptr;
};

void PlotWindowTest::initTestCase()
{
    m_simulator = std::make_unique<ControllerSimulator>();
    m_model = std::make_unique<SimDeviceModel>(*m_simulator);
    QVERIFY(m_simulator->Start(0));
    QVERIFY(writeLoopbackProfile(m_simulator->Port()));
    QVERIFY(ApplicationStartup::applyTheme(*qApp));
}

void PlotWindowTest::cleanupTestCase()
{
    m_model.reset();
    m_simulator->Stop();
}

void PlotWindowTest::init()
{
    m_home = std::make_unique<ZtRobotTestSupport::TempDataHome>();
    m_boxes = std::make_unique<BoxAnswerer>();
    for (uint8 hand : {kRightHand, kLeftHand}) {
        m_simulator->SetStoredValue(hand, kHandMotor, 0, kEnableSubCmd, {0, 0, 0, 0});
        m_model->SetDeviceResult(hand, kHandMotor, kFingerPositionSubCmd, 0);
    }
}

void PlotWindowTest::cleanup()
{
    m_plot = nullptr;
    m_window.reset();
    QCOMPARE(m_boxes->unexpected(), 0);
    QVERIFY(m_boxes->allAnswered());
    m_boxes.reset();
    m_home.reset();
    QTRY_COMPARE_WITH_TIMEOUT(m_simulator->OpenConnections(), 0u, 5000);
}

void PlotWindowTest::openWindowAndPlot(bool connect)
{
    m_boxes->clickButton(QStringLiteral("确定")); // "系统就绪"
    m_window = std::make_unique<FingerConfigWidget>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->hardware()->isSystemReady(), kReadyTimeoutMs);
    QTRY_VERIFY(!m_window->hardware()->isBusy());
    // Made when first opened, a window of its own.
    QVERIFY(!m_window->findChild<PlotWindow*>(QStringLiteral("plotWindow")));
    clickButton(m_window.get(), "pushButton_plot");
    m_plot = m_window->findChild<PlotWindow*>(QStringLiteral("plotWindow"));
    QVERIFY(m_plot);
    QVERIFY(QTest::qWaitForWindowExposed(m_plot));
    QVERIFY(m_plot->isWindow());
    // Opening it again shows the same one.
    clickButton(m_window.get(), "pushButton_plot");
    QCOMPARE(m_window->findChildren<PlotWindow*>().size(), 1);
    if (!connect)
        return;
    QTRY_VERIFY(m_window->linkHealth()->health().state == LinkHealth::State::Up);
    m_boxes->clickButton(QStringLiteral("确定")); // "连接成功"
    clickButton(m_window.get(), "pushButton_connectHardware");
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QTRY_VERIFY(!m_window->hardware()->isBusy());
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("连接成功"));
}

void PlotWindowTest::setPoseAndTest(const SZtRobotJointAngles& angles)
{
    for (std::size_t i = 0; i < angles.size(); ++i)
        child<QSpinBox>(kAngleBoxes[i])->setValue(static_cast<int>(angles[i]));
    m_boxes->clickButton(QStringLiteral("确定")); // "测试成功"
    clickButton(m_window.get(), "pushButton_testPosition");
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("测试成功"));
    QTRY_VERIFY(!m_window->hardware()->isBusy());
}

// Waits until a reading asked for now has been answered: the worker takes requests in turn
// and the link keeps their order, so whatever was asked before it has reached the simulator.
void PlotWindowTest::waitForEarlierRequests()
{
    constexpr long kMarkerRow = -1000; // tells this reading from the sampler's own
    bool answered = false;
    const QMetaObject::Connection watch = connect(
        m_window->hardware(), &ZtRobotHardwareInterface::sideRequestFinished, this,
        [&answered](const SZtHandSideResult& result) { answered = answered || result.row == kMarkerRow; });
    const auto stopWatching = qScopeGuard([watch] { disconnect(watch); });
    SZtHandSideRequest marker;
    marker.row = kMarkerRow;
    QVERIFY(m_window->hardware()->postSideRequest(marker));
    QTRY_VERIFY_WITH_TIMEOUT(answered, kReadyTimeoutMs);
}

QList<SZtRobotJointAngles> PlotWindowTest::positionsSent()
{
    QList<SZtRobotJointAngles> sent;
    for (const ZtRobotSim::SSimFrame& frame : m_simulator->ReceivedFrames()) {
        constexpr size_t kAnglesSize = 2 * FingerData::kJointCount;
        if (frame.SubCmd != kFingerPositionSubCmd || frame.Payload.size() < kAnglesSize)
            continue;
        // The angles x 10 close the payload.
        const size_t first = frame.Payload.size() - kAnglesSize;
        SZtRobotJointAngles angles{};
        for (std::size_t i = 0; i < angles.size(); ++i)
            angles[i] = u16At(frame.Payload, first + 2 * i) / 10.0;
        sent << angles;
    }
    return sent;
}

void PlotWindowTest::sampleRingKeepsTheLatestWithinItsCapacity()
{
    HandSampleRing ring;
    QCOMPARE(ring.latest(), nullptr);
    const std::size_t bytes = ring.bytes();
    // Three times round: an hour costs what the first fill did.
    const std::size_t total = 3 * HandSampleRing::kCapacity + 7;
    for (std::size_t n = 0; n < total; ++n) {
        HandSample sample;
        sample.timeMs = 50.0 * double(n);
        sample.degrees[0] = double(n % 180);
        ring.push(sample);
    }
    QCOMPARE(ring.size(), HandSampleRing::kCapacity);
    QCOMPARE(ring.pushed(), total);
    QCOMPARE(ring.bytes(), bytes);
    QCOMPARE(ring.at(0).timeMs, 50.0 * double(total - HandSampleRing::kCapacity));
    QCOMPARE(ring.latest()->timeMs, 50.0 * double(total - 1));
    for (std::size_t i = 1; i < ring.size(); ++i)
        QVERIFY(ring.at(i).timeMs > ring.at(i - 1).timeMs);
    // The plot's 30 s: 601 samples at 20 Hz, both ends included.
    const std::size_t first = ring.firstWithin(HandPlotView::kWindowMs);
    QCOMPARE(ring.size() - first, std::size_t(601));
    QCOMPARE(ring.at(first).timeMs, ring.latest()->timeMs - HandPlotView::kWindowMs);
    ring.clear();
    QCOMPARE(ring.size(), 0u);
}

void PlotWindowTest::longRecordingIsThinnedKeepingItsPeaks()
{
    // 200 s at 100 Hz, flat but for one row where a finger jumps.
    SZtRobotHandRecording recording;
    recording.hands = {ZtRobotHandUtils::kRightHandId};
    constexpr std::size_t kRows = 20000;
    constexpr std::size_t kSpikeRow = 12345;
    for (std::size_t row = 0; row < kRows; ++row) {
        std::vector<double> degrees(ZtRobotHandUtils::kJointCount, 40.0);
        if (row == kSpikeRow)
            degrees[2] = 170;
        recording.rows.push_back({10.0 * double(row), degrees});
    }
    HandPlotView view;
    view.showRecording(recording, 0);
    QCOMPARE(view.timeRange(), qMakePair(0.0, 200.0));
    const QVector<QPointF>& points = view.fingerPoints(2);
    QVERIFY(points.size() <= HandPlotView::kMaxDrawnPoints);
    QVERIFY(points.size() >= HandPlotView::kMaxDrawnPoints / 2);
    QVERIFY(points.contains(QPointF(kSpikeRow * 10.0 / 1000, 170)));
    for (int i = 1; i < points.size(); ++i)
        QVERIFY(points[i].x() >= points[i - 1].x());
    QCOMPARE(points.front(), QPointF(0, 40));
    QVERIFY(view.roundTripPlot()->isHidden());
}

void PlotWindowTest::livePlotFollowsConnectedHandAndPausesOnRequest()
{
    openWindowAndPlot(false);
    HandSampler* sampler = m_plot->sampler();
    // Shown, but no hand connected: nothing is asked of the controller (its timer, the only
    // thing that asks, does not run).
    QVERIFY(!sampler->isSampling());
    QCOMPARE(sampler->ring().size(), 0u);

    m_boxes->clickButton(QStringLiteral("确定"));
    QTRY_VERIFY(m_window->linkHealth()->health().state == LinkHealth::State::Up);
    clickButton(m_window.get(), "pushButton_connectHardware");
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QTRY_VERIFY(sampler->isSampling());

    const SZtRobotJointAngles pose = {30, 45, 60, 75, 90, 20, 40};
    setPoseAndTest(pose);
    QTRY_VERIFY_WITH_TIMEOUT(sampler->ring().latest() && near(sampler->ring().latest()->degrees, pose),
                             kMotionTimeoutMs);
    m_plot->drawFrame();
    HandPlotView* view = m_plot->view();
    for (int joint = 0; joint < FingerData::kJointCount; ++joint) {
        const QVector<QPointF>& points = view->fingerPoints(joint);
        QCOMPARE(view->fingerName(joint), QString::fromUtf8(PoseFields::kJoints[std::size_t(joint)].label));
        QVERIFY(!points.isEmpty());
        QVERIFY2(std::abs(points.back().y() - pose[std::size_t(joint)]) <= 1.0,
                 qPrintable(view->fingerName(joint)));
    }
    // The time axis: the last 30 s, ending at the newest sample once there are 30 s of them.
    const QPair<double, double> shownTime = view->timeRange();
    QCOMPARE(shownTime.second - shownTime.first, HandPlotView::kWindowMs / 1000);
    QCOMPARE(shownTime.second, std::max(view->fingerPoints(0).back().x(), HandPlotView::kWindowMs / 1000));
    // The round trip comes from the library's statistics of the same link.
    QTRY_VERIFY(!view->roundTripPoints().isEmpty());

    // Paused, the picture stands while the samples go on.
    clickPlot("pushButton_plotPause");
    QVERIFY(m_plot->isPaused());
    QCOMPARE(child<QPushButton>("pushButton_plotPause")->text(), QStringLiteral("继续"));
    const QPointF lastShown = view->fingerPoints(1).back();
    const std::size_t pushed = sampler->ring().pushed();
    QTRY_VERIFY(sampler->ring().pushed() >= pushed + 3);
    m_plot->drawFrame();
    QCOMPARE(view->fingerPoints(1).back(), lastShown);
    clickPlot("pushButton_plotPause");
    m_plot->drawFrame();
    QVERIFY(view->fingerPoints(1).back().x() > lastShown.x());

    // Disconnected, the reads stop: the sampler's timer no longer runs, and the read that
    // was out, taken by the worker before the disconnection, was answered before it.
    const std::size_t before = sampler->ring().pushed();
    m_boxes->clickButton(QStringLiteral("确定"));
    clickButton(m_window.get(), "pushButton_connectHardware");
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QTRY_VERIFY(!sampler->isSampling());
    QTRY_VERIFY(!m_window->hardware()->isBusy());
    QVERIFY(sampler->ring().pushed() <= before + 1); // at most the read that was out
}

void PlotWindowTest::recordWritesTheRecordersCsv()
{
    openWindowAndPlot(true);
    // No file to choose first: it records at once into the recordings folder.
    QVERIFY(!m_plot->hasRecording());
    clickPlot("pushButton_plotRecord");
    QVERIFY(m_plot->sampler()->isRecording());
    const QString file = m_plot->sampler()->recordingPath();
    QVERIFY2(QFileInfo(file).fileName().startsWith(QStringLiteral("hand-")), qPrintable(file));
    QCOMPARE(child<QPushButton>("pushButton_plotRecord")->text(), QStringLiteral("停止录制"));
    const SZtRobotJointAngles pose = {50, 60, 70, 80, 90, 30, 30};
    setPoseAndTest(pose);
    QTRY_VERIFY_WITH_TIMEOUT(near(m_plot->sampler()->ring().latest()->degrees, pose), kMotionTimeoutMs);
    const long reached = m_plot->sampler()->recordedRows();
    QTRY_VERIFY_WITH_TIMEOUT(m_plot->sampler()->recordedRows() >= std::max(20L, reached + 3),
                             kMotionTimeoutMs);
    clickPlot("pushButton_plotRecord");
    QVERIFY(!m_plot->sampler()->isRecording());
    QVERIFY2(m_plot->statusLabel()->text().contains(QStringLiteral("录制完成")),
             qPrintable(m_plot->statusLabel()->text()));
    // What was just recorded is there to replay and convert, without opening it.
    QVERIFY(m_plot->hasRecording());
    QVERIFY(child<QPushButton>("pushButton_replayHand")->isEnabled());
    QVERIFY(child<QPushButton>("pushButton_toDataSet")->isEnabled());

    SZtRobotHandRecording recording;
    SZtRobotRecordingError error;
    QVERIFY2(ReadHandRecording(file.toStdString(), &recording, &error), error.ToString().c_str());
    QCOMPARE(recording.hands, std::vector<int>{ZtRobotHandUtils::kRightHandId});
    QCOMPARE(long(recording.rows.size()), m_plot->sampler()->recordedRows());
    QCOMPARE(recording.rows.front().timeMs, 0.0);
    QCOMPARE(recording.samplesMissed, m_plot->sampler()->missedSamples());
    QCOMPARE(recording.reportsDropped, std::int64_t(0));
    QVERIFY(!recording.truncatedTail);
    // The rows are about a sampling interval apart and the hand's last angles are there.
    const double spanMs = recording.rows.back().timeMs;
    QVERIFY(spanMs >= (recording.rows.size() - 1) * HandSampler::kIntervalMs * 0.5);
    QVERIFY(near(recording.Angles(recording.rows.size() - 1, 0), pose));
    QFile text(file);
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QByteArray content = text.readAll();
    QVERIFY(content.contains("time_ms,right_thumb_bend_deg,"));
    QVERIFY(content.contains("# samples_missed="));
}

void PlotWindowTest::refusedFileSaysItsLineAndSendsNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("line"); // 0: the file as a whole
    const QByteArray header =
        "time_ms,right_thumb_bend_deg,right_index_bend_deg,right_middle_bend_deg,"
        "right_ring_bend_deg,right_pinky_bend_deg,right_thumb_side_deg,right_thumb_open_deg\n";
    QTest::newRow("column in radians") << QByteArray("# comment\ntime_ms,right_thumb_bend_rad\n0,1\n") << 2;
    QTest::newRow("time going back") << header + "0,1,1,1,1,1,1,1\n20,1,1,1,1,1,1,1\n10,1,1,1,1,1,1,1\n" << 4;
    QTest::newRow("field missing") << header + "0,1,1,1,1,1,1,1\n20,1,1,1,1,1,1\n" << 3;
    QTest::newRow("angle beyond the hand") << header + "0,1,1,1,1,1,1,181\n" << 2;
    QTest::newRow("no rows") << header << 0;
}

void PlotWindowTest::refusedFileSaysItsLineAndSendsNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(int, line);
    // The real header's names, whatever the joints are called.
    std::string names;
    for (const std::string& column : HandColumns({ZtRobotHandUtils::kRightHandId}))
        names += (names.empty() ? "" : ",") + column;
    content.replace("time_ms,right_thumb_bend_deg,right_index_bend_deg,right_middle_bend_deg,"
                    "right_ring_bend_deg,right_pinky_bend_deg,right_thumb_side_deg,right_thumb_open_deg",
                    QByteArray::fromStdString(names));
    openWindowAndPlot(true);
    const QString file = path("refused.csv");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();
    const int sentBefore = positionsSent().size();

    m_boxes->chooseFile(file);
    m_boxes->clickButton(QStringLiteral("确定"));
    clickPlot("pushButton_plotOpen");
    QTRY_VERIFY(m_boxes->allAnswered());
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("无法打开录制文件"));
    if (line > 0)
        QVERIFY2(m_boxes->lastSeen().text.contains(QStringLiteral("第 %1 行").arg(line)),
                 qPrintable(m_boxes->lastSeen().text));
    QVERIFY(!m_plot->hasRecording());
    for (const char* name : {"pushButton_replayPreview", "pushButton_replayHand", "pushButton_toDataSet"})
        QVERIFY2(!child<QPushButton>(name)->isEnabled(), name);
    QCOMPARE(positionsSent().size(), sentBefore);
}

void PlotWindowTest::replayOnDrawnHandMovesThePreview()
{
    openWindowAndPlot(false);
    const auto rows = sweep(600, 20);
    const QString file = writeRecording(path("sweep.csv"), rows);
    m_boxes->chooseFile(file);
    clickPlot("pushButton_plotOpen");
    QVERIFY(m_plot->hasRecording());
    HandPlotView* view = m_plot->view();
    QCOMPARE(view->fingerPoints(0).size(), int(rows.size()));
    // The whole recording from 0, no round trip of its own, no mark before a replay.
    QCOMPARE(view->timeRange().first, 0.0);
    QVERIFY(view->timeRange().second >= rows.back().first / 1000);
    QVERIFY(view->roundTripPlot()->isHidden());
    QVERIFY(std::isnan(view->fingerPlot()->mark()));
    const int sentBefore = positionsSent().size();

    QSignalSpy steps(m_plot->replayer(), &HandReplayer::stepReached);
    QSignalSpy finished(m_plot->replayer(), &HandReplayer::finished);
    clickPlot("pushButton_replayPreview");
    QVERIFY(m_plot->replayer()->isRunning());
    QVERIFY(!child<QPushButton>("pushButton_replayPreview")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kMotionTimeoutMs);
    QVERIFY(finished.at(0).at(0).toBool());
    // It went through the motion, ending on the last row.
    QVERIFY(steps.count() >= 3);
    const FingerData shown = m_window->handPreview()->pose();
    for (int i = 0; i < FingerData::kJointCount; ++i)
        QVERIFY(std::abs(shown.joint(i) - rows.back().second[std::size_t(i)]) <= 1.0);
    QCOMPARE(positionsSent().size(), sentBefore); // the drawn hand only
    // The mark followed the replay to the recording's end.
    QVERIFY(std::abs(view->fingerPlot()->mark() - rows.back().first / 1000) <= 0.05);
}

void PlotWindowTest::replayOnHandOnlyAfterConfirmation()
{
    openWindowAndPlot(true);
    setPoseAndTest({0, 0, 0, 0, 0, 0, 0});
    const auto rows = sweep(2000, 20);
    const QString file = writeRecording(path("demo.csv"), rows);
    m_boxes->chooseFile(file);
    clickPlot("pushButton_plotOpen");
    QTRY_VERIFY(m_plot->sampler()->ring().latest());

    // Refused: nothing goes to the hand.
    const int sentBefore = positionsSent().size();
    m_boxes->clickButton(QStringLiteral("取消"));
    clickPlot("pushButton_replayHand");
    QTRY_VERIFY(m_boxes->allAnswered());
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("在手上回放"));
    QVERIFY(!m_plot->replayer()->isRunning());
    waitForEarlierRequests();
    QCOMPARE(positionsSent().size(), sentBefore);

    // Confirmed: the soft start then every row, in order, ending where the recording ends.
    QSignalSpy finished(m_plot->replayer(), &HandReplayer::finished);
    long rowReached = -1;
    const QMetaObject::Connection watch =
        connect(m_plot->replayer(), &HandReplayer::stepReached, this,
                [&rowReached](const SZtRobotJointAngles&, long row, double) {
                    rowReached = std::max(rowReached, row);
                });
    const auto stopWatching = qScopeGuard([watch] { disconnect(watch); });
    m_boxes->clickButton(QStringLiteral("确定"));
    clickPlot("pushButton_replayHand");
    QTRY_VERIFY(m_boxes->allAnswered());
    QVERIFY(m_plot->replayer()->isRunning());
    // The plot panel during the replay (most of the motion done), for the documentation.
    QTRY_VERIFY_WITH_TIMEOUT(rowReached >= long(0.8 * double(rows.size())), kMotionTimeoutMs);
    m_plot->drawFrame();
    saveDocPicture(*m_plot, "plot-panel");
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kMotionTimeoutMs);
    QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(finished.at(0).at(1).toString()));
    const QList<SZtRobotJointAngles> sent = positionsSent().mid(sentBefore);
    QVERIFY(sent.size() >= 2);
    QVERIFY(near(sent.back(), rows.back().second));
    // After the soft start, the rows in their order; skipped rows are counted, never silent.
    std::size_t row = 0;
    long rowsSent = 0;
    for (const SZtRobotJointAngles& angles : sent) {
        std::size_t at = row;
        while (at < rows.size() && !near(angles, rows[at].second))
            ++at;
        if (at == rows.size()) {
            QVERIFY2(rowsSent == 0, "a position sent out of the recording's order");
            continue; // a step of the soft start
        }
        row = at;
        ++rowsSent;
    }
    QVERIFY(rowsSent + m_plot->replayer()->skippedSteps() >= long(rows.size()));
    QTRY_VERIFY_WITH_TIMEOUT(near(m_plot->sampler()->ring().latest()->degrees, rows.back().second),
                             kMotionTimeoutMs);
}

void PlotWindowTest::rowTheHandRefusesStopsTheReplayThere()
{
    openWindowAndPlot(true);
    const auto rows = sweep(600, 20);
    m_boxes->chooseFile(writeRecording(path("refused-row.csv"), rows));
    clickPlot("pushButton_plotOpen");
    // The hand already where the recording starts: no soft start, the first row goes first.
    setPoseAndTest(rows.front().second);
    QTRY_VERIFY_WITH_TIMEOUT(near(m_plot->sampler()->ring().latest()->degrees, rows.front().second),
                             kMotionTimeoutMs);

    m_model->SetDeviceResult(kRightHand, kHandMotor, kFingerPositionSubCmd, 9);
    m_boxes->clickButton(QStringLiteral("确定")); // the confirmation
    m_boxes->clickButton(QStringLiteral("确定")); // the refusal
    clickPlot("pushButton_replayHand");
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    m_model->SetDeviceResult(kRightHand, kHandMotor, kFingerPositionSubCmd, 0);
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("回放中止"));
    QVERIFY2(m_boxes->lastSeen().text.contains(QStringLiteral("数据第 1 行")),
             qPrintable(m_boxes->lastSeen().text));
    QVERIFY(!m_plot->replayer()->isRunning());
    QCOMPARE(m_plot->statusLabel()->text(), m_boxes->lastSeen().text);
    QVERIFY(child<QPushButton>("pushButton_replayHand")->isEnabled());
}

void PlotWindowTest::recordingBecomesDataSetsOfKeyPoses()
{
    openWindowAndPlot(false);
    const auto rows = sweep(4000, 10);
    const QString file = writeRecording(path("grasp.csv"), rows);
    m_boxes->chooseFile(file);
    clickPlot("pushButton_plotOpen");
    QVERIFY(m_plot->hasRecording());
    saveDocPicture(*m_plot, "plot-recording");
    const std::size_t before = m_window->dataSets().size();
    clickPlot("pushButton_toDataSet");
    clickPlot("pushButton_toDataSet");
    QCOMPARE(m_window->dataSets().size(), before + 2);
    const DataSet* first = m_window->dataSets().getDataSet(before);
    const DataSet* second = m_window->dataSets().getDataSet(before + 1);
    QCOMPARE(QString::fromStdString(first->name), QStringLiteral("录制 grasp"));
    QCOMPARE(QString::fromStdString(second->name), QStringLiteral("录制 grasp (2)"));
    QVERIFY(first->size() >= 3);
    QVERIFY(first->size() <= DataSet::kMaxPoses);
    QCOMPARE(first->dataSequence, second->dataSequence);
    // From the first row to the last, each held until the next, within the editor's range
    // (the last pose's 0 becomes the least delay, and the status says so).
    int totalDelay = 0;
    for (std::size_t i = 0; i < first->size(); ++i) {
        QVERIFY(first->dataSequence[i].isValid());
        QVERIFY(first->dataSequence[i].delayMs >= PoseFields::kDelay.minimum);
        QVERIFY(first->dataSequence[i].delayMs <= PoseFields::kDelay.maximum);
        if (i + 1 < first->size())
            totalDelay += first->dataSequence[i].delayMs;
    }
    QCOMPARE(first->dataSequence.back().delayMs, PoseFields::kDelay.minimum);
    QVERIFY2(m_plot->statusLabel()->text().contains(QStringLiteral("已调整到范围内")),
             qPrintable(m_plot->statusLabel()->text()));
    QVERIFY(std::abs(totalDelay - rows.back().first) <= 1.0 * first->size());
    for (int i = 0; i < FingerData::kJointCount; ++i) {
        QVERIFY(std::abs(first->dataSequence.front().joint(i) - rows.front().second[std::size_t(i)]) <= 1.0);
        QVERIFY(std::abs(first->dataSequence.back().joint(i) - rows.back().second[std::size_t(i)]) <= 1.0);
    }
    // One undo takes a conversion back.
    m_window->history()->stack()->undo();
    QCOMPARE(m_window->dataSets().size(), before + 1);
}

QTEST_MAIN(PlotWindowTest)
#include "plot_test.moc"
