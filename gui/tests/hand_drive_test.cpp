// Who may drive the hand and how it is stopped: a read-only copy of the window drives
// nothing, and the stop ends a replay on the hand at once and holds the hand where it is.
// The controller simulator runs in-process on loopback, the movement library is the real
// one, the windows are real widgets offscreen.
#include "BoxAnswerer.h"
#include "DocPictures.h"
#include "LoopbackProfile.h"
#include "WidgetLookup.h"
#include "app/ApplicationStartup.h"
#include "hardware/HandSession.h"
#include "hardware/ZtRobotHardwareInterface.h"
#include "plot/HandReplayer.h"
#include "plot/HandSampler.h"
#include "plot/PlotWindow.h"
#include "widgets/HandStopButton.h"
#include "widgets/LinkHealthWidget.h"
#include "window/CustomTitleBar.h"
#include "window/FingerConfigWidget.h"
#include <ZtRobotPoseData/ConfigManager.h>
#include <ZtRobotRecording/HandRecording.h>

#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>
#include <ZtRobotTestSupport/TempDataHome.h>

#include <cmath>
#include <memory>

using ZtRobotRecordingUtils::SZtRobotJointAngles;
using ZtRobotSim::ControllerSimulator;
using ZtRobotSim::SimDeviceModel;

namespace {

// Hand ids as the simulator keys its stored values. init resets the enable value of both hands
// before each test, so every test starts with neither hand enabled.
constexpr uint8 kRightHand = 1;
constexpr uint8 kLeftHand = 2;
constexpr uint8 kHandMotor = 8;
// The enable sub-command is read back to see whether a hand is enabled. Frames with the position
// sub-command are the ones positionsSent decodes and the read-only test forbids.
constexpr uint16 kEnableSubCmd = 1;
constexpr uint16 kFingerPositionSubCmd = 2002;
// One generous bound for every wait on readiness, busy state and dialog answers, since connecting
// goes over a real loopback socket.
constexpr int kReadyTimeoutMs = 15000;
// The stop's promise: the replay ends and the hand is told to stay within this long.
constexpr qint64 kStopBoundMs = 100;

// Object names of the buttons that connect, move or reconfigure the hand; the read-only copy must
// show every one of them disabled.
const char* const kHandButtons[] = {"pushButton_connectHardware", "pushButton_testPosition",
                                    "pushButton_sendToHardware", "pushButton_clearPreset"};

bool near(const SZtRobotJointAngles& got, const SZtRobotJointAngles& wanted)
{
    for (std::size_t i = 0; i < got.size(); ++i)
        if (std::abs(got[i] - wanted[i]) > 1.0)
            return false;
    return true;
}

} // namespace

// Drives real FingerConfigWidget windows against one ControllerSimulator shared by all tests, so
// each test must leave no connection open for the next.
class HandDriveTest : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void readOnlyCopyWatchesAndDrivesNothing();
    void stopEndsAReplayAtOnceAndHoldsTheHand();
    void checkVerdictIsClearedByAChangeAndProfileIsNamed();

  private:
    void openConnectedWindow(std::unique_ptr<FingerConfigWidget>& window);
    QList<SZtRobotJointAngles> positionsSent();
    QString recordingPath() const { return QDir(m_home->path()).filePath(QStringLiteral("sweep.csv")); }

    // The simulator and its device model live for the whole test case; the data home and the
    // dialog answerer are rebuilt for each test.
    std::unique_ptr<ControllerSimulator> m_simulator;
    std::unique_ptr<SimDeviceModel> m_model;
    std::unique_ptr<ZtRobotTestSupport::TempDataHome> m_home;
    std::unique_ptr<BoxAnswerer> m_boxes;
};

// Port 0 lets the system pick a free port; that port is then written into the loopback profile, so
// the windows connect to this simulator.
void HandDriveTest::initTestCase()
{
    m_simulator = std::make_unique<ControllerSimulator>();
    m_model = std::make_unique<SimDeviceModel>(*m_simulator);
    QVERIFY(m_simulator->Start(0));
    QVERIFY(writeLoopbackProfile(m_simulator->Port()));
    QVERIFY(ApplicationStartup::applyTheme(*qApp));
}

// The model built on the simulator is released before the simulator is stopped.
void HandDriveTest::cleanupTestCase()
{
    m_model.reset();
    m_simulator->Stop();
}

// Each test starts from a config holding one data set with a single pose, which is why the verify
// test expects a verdict over one entry.
void HandDriveTest::init()
{
    m_home = std::make_unique<ZtRobotTestSupport::TempDataHome>();
    m_boxes = std::make_unique<BoxAnswerer>();
    for (uint8 hand : {kRightHand, kLeftHand})
        m_simulator->SetStoredValue(hand, kHandMotor, 0, kEnableSubCmd, {0, 0, 0, 0});
    DataSetManager dataSets;
    dataSets.addDataSet("抓取");
    dataSets.getDataSet(0)->addData(FingerData(10, 20, 30, 40, 50, 60, 70, 500));
    // A fresh temporary home may lack the config directory, so it is created before saving.
    QVERIFY(QDir().mkpath(QFileInfo(m_home->configPath()).path()));
    ConfigManager config;
    QVERIFY(config.saveConfig(m_home->configPath(), dataSets));
}

// Any dialog the answerer had no answer queued for fails the test. Waiting for zero open
// connections keeps one test's windows from still holding the shared simulator when the next test
// begins.
void HandDriveTest::cleanup()
{
    QCOMPARE(m_boxes->unexpected(), 0);
    m_boxes.reset();
    m_home.reset();
    QTRY_COMPARE_WITH_TIMEOUT(m_simulator->OpenConnections(), 0u, 5000);
}

// Answers are queued before the action that raises each box: the ready box appears once the window
// shows, the connected box after the connect click. A QVERIFY failure here only leaves this
// helper, so callers check currentTestFailed themselves.
void HandDriveTest::openConnectedWindow(std::unique_ptr<FingerConfigWidget>& window)
{
    m_boxes->clickButton(QStringLiteral("确定")); // "系统就绪"
    window = std::make_unique<FingerConfigWidget>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(window->hardware()->isSystemReady(), kReadyTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!window->hardware()->isBusy(), kReadyTimeoutMs);
    m_boxes->clickButton(QStringLiteral("确定")); // "连接成功"
    clickButton(window.get(), "pushButton_connectHardware");
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!window->hardware()->isBusy(), kReadyTimeoutMs);
}

// Decodes every position frame received so far. The last 2*kJointCount payload bytes hold one
// little-endian 16-bit value per joint in tenths of a degree; bytes 0xC2 0x01 give 450, that is
// 45.0 degrees. Other sub-commands and shorter payloads are skipped.
QList<SZtRobotJointAngles> HandDriveTest::positionsSent()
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
            angles[i] = (frame.Payload[first + 2 * i] | (frame.Payload[first + 2 * i + 1] << 8)) / 10.0;
        sent << angles;
    }
    return sent;
}

void HandDriveTest::readOnlyCopyWatchesAndDrivesNothing()
{
    std::unique_ptr<FingerConfigWidget> first;
    openConnectedWindow(first);
    // Stops here if opening the window already failed, since the helper cannot end the test
    // itself.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(requiredChild<QLabel>(first.get(), "label_statusValue")->text(),
             QStringLiteral("已连接 - 右手"));

    // The second copy on the same data folder: read-only, it watches.
    m_boxes->clickButton(QStringLiteral("确定")); // "数据文件夹正在使用"
    m_boxes->clickButton(QStringLiteral("确定")); // "系统就绪"
    auto second = std::make_unique<FingerConfigWidget>();
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QVERIFY(second->readOnlyMark()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!second->hardware()->isBusy(), kReadyTimeoutMs);
    // It sees the right hand enabled (by the first copy) but does not take it as its own.
    QTRY_COMPARE(requiredChild<QLabel>(second.get(), "label_rightHandState")->text(),
                 QStringLiteral("右手: 已启用"));
    // Its own status names it read-only, while the link health still reports the link as fine.
    QCOMPARE(requiredChild<QLabel>(second.get(), "label_statusValue")->text(), QStringLiteral("只读 - 右手"));
    QVERIFY(second->linkHealth()->text().startsWith(QStringLiteral("链路 正常")));
    // Every hand button and the stop button must be disabled. The connect button's tooltip carries
    // the same refusal text that lastError reports below.
    for (const char* name : kHandButtons)
        QVERIFY2(!requiredChild<QPushButton>(second.get(), name)->isEnabled(), name);
    QVERIFY(!second->stopButton()->isEnabled());
    QCOMPARE(requiredChild<QPushButton>(second.get(), "pushButton_connectHardware")->toolTip(),
             ZtRobotHardwareInterface::watchOnlyRefusal());
    saveDocPictureAt1366x768(*second, "window-read-only-copy-1366x768");

    // Nor does it drive the hand when asked directly.
    ZtRobotHardwareInterface* hardware = second->hardware();
    // Beyond the disabled buttons, each driving call on its hardware interface must return false
    // and leave it idle. No frame after framesBefore may carry a position; position frames with an
    // empty payload are tolerated.
    const int framesBefore = static_cast<int>(m_simulator->ReceivedFrames().size());
    QVERIFY(!hardware->connectHand(true));
    QCOMPARE(hardware->lastError(), ZtRobotHardwareInterface::watchOnlyRefusal());
    QVERIFY(!hardware->disconnectHand());
    QVERIFY(!hardware->sendDataSequence({FingerData(1, 2, 3, 4, 5, 6, 7, 500)}));
    QVERIFY(!hardware->clearPreset(true));
    QVERIFY(!hardware->setFingerPosition(FingerData(1, 2, 3, 4, 5, 6, 7, 0), true));
    SZtHandSideRequest move;
    move.kind = SZtHandSideRequest::Kind::Move;
    QVERIFY(!hardware->postSideRequest(move));
    QVERIFY(!hardware->isBusy());
    const std::vector<ZtRobotSim::SSimFrame> frames = m_simulator->ReceivedFrames();
    for (std::size_t i = static_cast<std::size_t>(framesBefore); i < frames.size(); ++i)
        QVERIFY2(frames[i].SubCmd != kFingerPositionSubCmd || frames[i].Payload.empty(),
                 "a position was sent");

    // Closing it asks nothing and lets go of nothing: the first copy's hand stays enabled.
    QTest::mouseClick(second->titleBar()->closeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!second->isVisible(), kReadyTimeoutMs);
    std::vector<uint8> enabled;
    QVERIFY(m_simulator->GetStoredValue(kRightHand, kHandMotor, 0, kEnableSubCmd, &enabled));
    QCOMPARE(enabled, (std::vector<uint8>{1, 0, 0, 0}));
    second.reset();
    first.reset();
}

void HandDriveTest::stopEndsAReplayAtOnceAndHoldsTheHand()
{
    std::unique_ptr<FingerConfigWidget> window;
    openConnectedWindow(window);
    if (QTest::currentTestFailed())
        return;
    HandStopButton* stop = window->stopButton();
    QVERIFY(stop->isVisible());
    QVERIFY(stop->isEnabled());
    // The stop button exposes motion through its "moving" property: "false" while idle, "true"
    // during a replay.
    QCOMPARE(stop->property("moving").toString(), QStringLiteral("false"));

    // A long sweep, so the stop comes in its middle.
    std::vector<std::pair<double, SZtRobotJointAngles>> rows;
    {
        // Writes one row every 20 ms over 20 s, 1001 rows. Each joint follows 10 +
        // 150*sin(pi*t/20000), rising from 10 to 160 degrees at t = 10000 and falling back, so the
        // hand is mid-motion when the stop comes.
        ZtRobotRecordingUtils::CZtRobotCsvWriter writer;
        std::string error;
        QVERIFY(writer.Open(recordingPath().toStdString(),
                            ZtRobotRecordingUtils::HandColumns({ZtRobotHandUtils::kRightHandId}), {"sweep"},
                            &error));
        for (double t = 0; t <= 20000; t += 20) {
            double values[1 + ZtRobotHandUtils::kJointCount] = {t};
            for (int i = 0; i < ZtRobotHandUtils::kJointCount; ++i)
                values[1 + i] = 10 + 150 * std::sin(3.14159265358979 * t / 20000);
            writer.WriteRow(values, 1 + ZtRobotHandUtils::kJointCount);
        }
        writer.Close();
    }
    // Opens the plot window and loads the recording through the queued file choice. It then waits
    // for a first sample before starting the replay on the hand.
    clickButton(window.get(), "pushButton_plot");
    auto* plot = window->findChild<PlotWindow*>(QStringLiteral("plotWindow"));
    QVERIFY(plot);
    QVERIFY(QTest::qWaitForWindowExposed(plot));
    m_boxes->chooseFile(recordingPath());
    clickButton(plot, "pushButton_plotOpen");
    QTRY_VERIFY(plot->sampler()->ring().latest());
    m_boxes->clickButton(QStringLiteral("确定")); // "在手上回放"
    clickButton(plot, "pushButton_replayHand");
    QTRY_VERIFY(m_boxes->allAnswered());
    QVERIFY(plot->replayer()->isRunning());
    QTRY_COMPARE(stop->property("moving").toString(), QStringLiteral("true"));
    // Well into the motion.
    QTRY_VERIFY_WITH_TIMEOUT(positionsSent().size() > 40, kReadyTimeoutMs);

    auto* session = window->findChild<HandSession*>();
    QVERIFY(session);
    QElapsedTimer stopped;
    qint64 heldAtMs = -1;
    const QString holding = QStringLiteral("已停止 - 右手保持在当前位置");
    // Records the time of the first holding message only; later repeats are ignored by the
    // heldAtMs guard.
    connect(session, &HandSession::statusMessage, this, [&](const QString& line) {
        if (line == holding && heldAtMs < 0)
            heldAtMs = stopped.elapsed();
    });
    // The key, from the plot window where the replay runs.
    plot->activateWindow();
    QTRY_VERIFY(plot->isActiveWindow());
    stopped.start();
    QTest::keyClick(plot, HandStopButton::kKey);
    QVERIFY(!plot->replayer()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(heldAtMs >= 0, 5000);
    const qint64 stopMs = heldAtMs;
    qInfo("replay stopped and the hand held %lld ms after the key (round trip median %.1f ms)",
          static_cast<long long>(stopMs), window->linkHealth()->health().roundTripMedianMs);
    // Fails when more than kStopBoundMs pass from the key to the holding message; the logged
    // round-trip median helps tell a slow link from a slow stop.
    QVERIFY2(stopMs <= kStopBoundMs, qPrintable(QString::number(stopMs)));
    QCOMPARE(stop->property("moving").toString(), QStringLiteral("false"));

    // The hold's target is where the hand was; nothing is sent after it, and the hand stays.
    const QList<SZtRobotJointAngles> sentAtHold = positionsSent();
    // The last position sent is the hold target. After five more samples, the latest sampled pose
    // must sit within 1 degree of it, and no further position frame may have been sent.
    const SZtRobotJointAngles target = sentAtHold.last();
    const uint64_t samplesAtHold = plot->sampler()->ring().size();
    QTRY_VERIFY_WITH_TIMEOUT(plot->sampler()->ring().size() >= samplesAtHold + 5, kReadyTimeoutMs);
    QVERIFY(near(plot->sampler()->ring().latest()->degrees, target));
    QCOMPARE(positionsSent().size(), sentAtHold.size());
    QCOMPARE(window->statusBar()->text(), holding);
    window.reset();
}

void HandDriveTest::checkVerdictIsClearedByAChangeAndProfileIsNamed()
{
    std::unique_ptr<FingerConfigWidget> window;
    openConnectedWindow(window);
    if (QTest::currentTestFailed())
        return;
    // The profile the address came from, by its full path.
    const QString profile =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Profile.ini"));
    // The address label's tooltip must end with the full path of Profile.ini beside the
    // executable.
    QVERIFY2(window->controllerAddressLabel()->toolTip().endsWith(profile),
             qPrintable(window->controllerAddressLabel()->toolTip()));

    // Sending raises a confirmation and then a success box, so both answers are queued before the
    // click.
    m_boxes->clickButton(QStringLiteral("确定")); // confirmation
    m_boxes->clickButton(QStringLiteral("确定")); // "发送成功"
    clickButton(window.get(), "pushButton_sendToHardware");
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->text(),
                              QStringLiteral("校验通过 - 手部Preset与数据集一致 (1个数据)"), kReadyTimeoutMs);
    // A change makes the verdict stale; so does taking the change back.
    const QString stale = QStringLiteral("数据已修改 - 上次的校验结果不再适用，请重新校验");
    // Adding a pose marks the verdict stale at once, with no wait. A new verification then fails,
    // since the hand still holds one pose and the list two.
    clickButton(window.get(), "pushButton_addData");
    QCOMPARE(window->statusBar()->text(), stale);
    QTRY_VERIFY_WITH_TIMEOUT(!window->hardware()->isBusy(), kReadyTimeoutMs);
    m_boxes->clickButton(QStringLiteral("确定")); // the mismatch: the hand holds one pose, the list two
    clickButton(window.get(), "pushButton_verifyPreset");
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QVERIFY2(window->statusBar()->text().startsWith(QStringLiteral("校验失败")),
             qPrintable(window->statusBar()->text()));
    // Undoing the addition brings back the list the hand matches, yet the status stays stale
    // rather than returning to the passed verdict.
    window->history()->stack()->undo();
    QCOMPARE(window->statusBar()->text(), stale);
    window.reset();
}

QTEST_MAIN(HandDriveTest)
#include "hand_drive_test.moc"
