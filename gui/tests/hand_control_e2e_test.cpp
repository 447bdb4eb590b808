// Hand control end to end: the controller simulator on loopback, the real movement
// library and the real window on the offscreen platform, driven as an operator would.
#include "BoxAnswerer.h"
#include "DocPictures.h"
#include "LoopbackProfile.h"
#include "WidgetLookup.h"
#include "app/ApplicationStartup.h"
#include "hardware/HandSession.h"
#include "hardware/ZtRobotHardwareInterface.h"
#include "preview/PosePlayer.h"
#include "widgets/HandPreviewWidget.h"
#include "widgets/LinkHealthWidget.h"
#include "window/CustomTitleBar.h"
#include "window/FingerConfigWidget.h"
#include <ZtRobotPoseData/ConfigManager.h>
#include <ZtRobotPoseData/PoseFields.h>

#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QtTest>
#include <ZtRobotTestSupport/TempDataHome.h>

#include <algorithm>
#include <memory>

using ZtRobotSim::ControllerSimulator;
using ZtRobotSim::SimDeviceModel;

namespace {

constexpr uint8 kRightHand = 1;
constexpr uint8 kLeftHand = 2;
constexpr uint8 kHandMotor = 8;
constexpr uint16 kEnableSubCmd = 1;
constexpr uint16 kFingerPositionSubCmd = 2002;
constexpr uint16 kPresetSubCmd = 2100;
constexpr uint16 kSetCmd = 1;
constexpr uint16 kRequestOpera = 1;
// The status value's text colour in each state.
const QColor kConnectedColour(0x90, 0xc6, 0x90);
const QColor kAvailableColour(0xc6, 0xc6, 0x90);
// Readiness needs a connection and the devices' creation: generous, waits end early.
constexpr int kReadyTimeoutMs = 15000;
// A request that waits for the library's 5 s time-out, on a loaded machine.
constexpr int kTimedOutRequestMs = 15000;
// Longer than the library's time-out: the controller never answers in time.
constexpr uint32 kStallMs = 7000;
// The GUI thread's timer in the responsiveness checks, and the longest gap it may show.
// A frozen window misses the whole 5 s; the bound is loose for a loaded 2-core machine
// (the 16 ms target is measured by bench/gui_blocking_bench).
constexpr int kTickMs = 10;
constexpr qint64 kLongestTickGapMs = 1000;
// A controller that stops answering is shown as such within 2.5 s of its silence, whether or
// not a request is pending; the bound is five times that, for a loaded machine (the figure
// itself is printed by the test's log line).
constexpr int kNoAnswerShownMs = 5 * 2500;

const char* const kAngleBoxes[] = {"spinBox_thumb_bend", "spinBox_index_bend", "spinBox_middle_bend",
                                   "spinBox_ring_bend",  "spinBox_pinky_bend", "spinBox_thumb_side",
                                   "spinBox_thumb_open"};

const QList<FingerData> kDataSetPoses = {FingerData(0, 0, 0, 0, 0, 0, 0, 500),
                                         FingerData(45, 60, 75, 90, 105, 30, 20, 800),
                                         FingerData(180, 180, 180, 180, 180, 180, 180, 5000)};

uint16 u16At(const std::vector<uint8>& bytes, size_t offset)
{
    return static_cast<uint16>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Frames the simulator received with this sub-command.
int framesWith(ControllerSimulator& simulator, uint16 subCmd)
{
    int count = 0;
    for (const ZtRobotSim::SSimFrame& frame : simulator.ReceivedFrames())
        count += frame.SubCmd == subCmd ? 1 : 0;
    return count;
}

// Requests to write (set) this sub-command the simulator received.
int writesOf(ControllerSimulator& simulator, uint16 subCmd)
{
    int count = 0;
    for (const ZtRobotSim::SSimFrame& frame : simulator.ReceivedFrames())
        count += frame.Opera == kRequestOpera && frame.eCmd == kSetCmd && frame.SubCmd == subCmd ? 1 : 0;
    return count;
}

// Collects the status lines on the GUI thread (the hardware interface also emits them on
// the library's thread, so they are queued here like the window's own slot).
class StatusRecorder : public QObject
{
  public:
    explicit StatusRecorder(ZtRobotHardwareInterface* hardware)
    {
        connect(
            hardware, &ZtRobotHardwareInterface::systemStatusChanged, this,
            [this](const QString& status) { lines << status; }, Qt::QueuedConnection);
    }
    QStringList lines;
};

// Counts the turns of the GUI thread's event loop through a timer and keeps the longest
// gap between two ticks: a window that waits on the controller shows a gap of seconds.
class TickWatch : public QObject
{
  public:
    TickWatch()
    {
        m_clock.start();
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            longestGapMs = std::max(longestGapMs, now - m_last);
            m_last = now;
            ++ticks;
        });
        m_timer.start();
    }
    int ticks = 0;
    qint64 longestGapMs = 0;

  private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

// With ZTROBOT_WINDOW_PICTURES naming a folder, the window is saved there at the moments
// the documentation shows (the link lost, a request waiting on a stalled controller).
void savePictureIfAsked(FingerConfigWidget* window, const char* name)
{
    const QString folder = qEnvironmentVariable("ZTROBOT_WINDOW_PICTURES");
    if (folder.isEmpty())
        return;
    // The whole window as the program opens it on a large screen.
    window->resize(window->initialSize(QSize(1920, FingerConfigWidget::kPreferredSize.height())));
    window->grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
}

} // namespace

class HandControlEndToEndTest : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void systemBecomesReadyAndConnectEnablesRightHand();
    void testPositionMovesHandToPoseOnScreen();
    void sendStoresDataSetAsPresetAndClearEmptiesIt();
    void refusedConfirmationReachesNoHand_data();
    void refusedConfirmationReachesNoHand();
    void clearPresetEmptiesTheChosenHandNotTheConnectedOne();
    void handEnabledBeforeStartShowsConnectedAtOnce();
    void connectButtonAndStatusLookFollowTheState();
    void outOfRangeFileValuesNeverReachTheHand();
    void connectingLeftHandFirstDisablesRightHand();
    void deviceErrorsAreShownWithTheirText_data();
    void deviceErrorsAreShownWithTheirText();
    void sendWithLinkCutShowsLibraryErrorCode();
    void droppedLinkIsShownThenReconnected();
    void linkReturnRestoresWorkingControls_data();
    void linkReturnRestoresWorkingControls();
    void bothHandsAreShownAtAGlance();
    void windowStaysResponsiveWhileControllerStalls_data();
    void windowStaysResponsiveWhileControllerStalls();
    void stalledReleaseCostsOneTimeOutOnly();
    void closingSavesAndStopsLibrary();
    void closingDuringStalledRequestWaitsWithoutFreezing();
    void readPositionFillsControlsFromHand();
    void sendIsVerifiedAndChangedPresetIsReported();
    void playbackOnHandSendsEachPoseInOrder();
    void linkHealthShowsStalledControllerAndDetails();
    void handChangedByAnotherProgramShowsWithoutARequest();
    void stoppedControllerIsSeenWithNothingPending();

  private:
    // Opens the window and answers the "系统就绪" box once the library is ready.
    void showWindowOnceReady();
    // The same, then checks the ready texts and that the right hand is there, not enabled.
    void openReadyWindow();
    void connectRightHand();
    template <class T> T* child(const char* name) { return requiredChild<T>(m_window.get(), name); }
    void click(const char* buttonName) { clickButton(m_window.get(), buttonName); }
    // Clicks and waits until every box queued for the answer was shown and answered and
    // the requests that follow are done.
    void clickAndAnswer(const char* buttonName, int timeoutMs = kReadyTimeoutMs);
    void checkHandControls(bool enabled);
    // The connect button and the status value as the operator sees them.
    void checkConnectionLook(bool connected, const QString& status, const QColor& statusColour);
    std::vector<uint8> stored(uint8 hand, uint16 subCmd);
    // The finger positions the simulator received so far, in order.
    QList<FingerData> positionsSent();

    std::unique_ptr<ControllerSimulator> m_simulator;
    std::unique_ptr<SimDeviceModel> m_model;
    std::unique_ptr<ZtRobotTestSupport::TempDataHome> m_home;
    std::unique_ptr<BoxAnswerer> m_boxes;
    std::unique_ptr<FingerConfigWidget> m_window;
};

void HandControlEndToEndTest::initTestCase()
{
    m_simulator = std::make_unique<ControllerSimulator>();
    m_model = std::make_unique<SimDeviceModel>(*m_simulator);
    QVERIFY(m_simulator->Start(0));
    QVERIFY(writeLoopbackProfile(m_simulator->Port()));
    // The program's own look.
    QVERIFY(ApplicationStartup::applyTheme(*qApp));
}

void HandControlEndToEndTest::cleanupTestCase()
{
    m_model.reset();
    m_simulator->Stop();
}

void HandControlEndToEndTest::init()
{
    m_home = std::make_unique<ZtRobotTestSupport::TempDataHome>();
    m_boxes = std::make_unique<BoxAnswerer>();
    // A fresh robot for every test.
    for (uint8 hand : {kRightHand, kLeftHand}) {
        m_simulator->SetStoredValue(hand, kHandMotor, 0, kEnableSubCmd, {0, 0, 0, 0});
        m_simulator->SetStoredValue(hand, kHandMotor, 0, kFingerPositionSubCmd, {});
        m_model->SetDeviceResult(hand, kHandMotor, kEnableSubCmd, 0);
        m_model->SetDeviceResult(hand, kHandMotor, kPresetSubCmd, 0);
    }
    m_simulator->SetSubCmdDelay(kEnableSubCmd, 0);
    m_simulator->SetResponseDelay(0);

    DataSetManager dataSets;
    dataSets.addDataSet("抓取");
    for (const FingerData& pose : kDataSetPoses)
        dataSets.getDataSet(0)->addData(pose);
    QVERIFY(QDir().mkpath(QFileInfo(m_home->configPath()).path()));
    ConfigManager config;
    QVERIFY(config.saveConfig(m_home->configPath(), dataSets));
}

void HandControlEndToEndTest::cleanup()
{
    m_window.reset();
    QCOMPARE(m_boxes->unexpected(), 0);
    QVERIFY(m_boxes->allAnswered());
    m_boxes.reset();
    m_home.reset();
    // The library stopped with the window: its link is gone.
    QTRY_COMPARE_WITH_TIMEOUT(m_simulator->OpenConnections(), 0u, 5000);
}

std::vector<uint8> HandControlEndToEndTest::stored(uint8 hand, uint16 subCmd)
{
    std::vector<uint8> value;
    m_simulator->GetStoredValue(hand, kHandMotor, 0, subCmd, &value);
    return value;
}

void HandControlEndToEndTest::clickAndAnswer(const char* buttonName, int timeoutMs)
{
    click(buttonName);
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), timeoutMs);
    // A request may follow the answered box (a send is checked by reading the preset back).
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->hardware()->isBusy(), timeoutMs);
}

void HandControlEndToEndTest::checkHandControls(bool enabled)
{
    for (const char* name : {"pushButton_connectHardware", "pushButton_testPosition",
                             "pushButton_sendToHardware", "pushButton_clearPreset"})
        QVERIFY2(child<QPushButton>(name)->isEnabled() == enabled, name);
}

void HandControlEndToEndTest::checkConnectionLook(bool connected, const QString& status,
                                                  const QColor& statusColour)
{
    QPushButton* button = child<QPushButton>("pushButton_connectHardware");
    QLabel* value = child<QLabel>("label_statusValue");
    QCOMPARE(value->text(), status);
    QCOMPARE(textColour(value), statusColour);
    QCOMPARE(button->text(), connected ? QStringLiteral("断开硬件") : QStringLiteral("连接硬件"));
    QCOMPARE(button->toolTip(), connected ? QStringLiteral("断开与机器人手部硬件设备的连接")
                                          : QStringLiteral("连接到机器人手部硬件设备"));
    // Red to let the hand go, green to connect.
    const int tint = greenOverRed(button);
    QVERIFY2(connected ? tint < -30 : tint > 30, qPrintable(QString::number(tint)));
    QCOMPARE(textColour(button), QColor(Qt::white));
}

QList<FingerData> HandControlEndToEndTest::positionsSent()
{
    QList<FingerData> sent;
    for (const ZtRobotSim::SSimFrame& frame : m_simulator->ReceivedFrames()) {
        constexpr size_t kAnglesSize = 2 * FingerData::kJointCount;
        if (frame.SubCmd != kFingerPositionSubCmd || frame.Payload.size() < kAnglesSize)
            continue;
        // The angles x 10 close the payload.
        const size_t first = frame.Payload.size() - kAnglesSize;
        FingerData pose;
        for (int i = 0; i < FingerData::kJointCount; ++i)
            PoseFields::kJoints[size_t(i)].set(pose, u16At(frame.Payload, first + 2 * size_t(i)) / 10);
        sent << pose;
    }
    return sent;
}

void HandControlEndToEndTest::showWindowOnceReady()
{
    m_boxes->clickButton(QStringLiteral("确定")); // "系统就绪"
    m_window = std::make_unique<FingerConfigWidget>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("系统就绪"));
}

void HandControlEndToEndTest::openReadyWindow()
{
    showWindowOnceReady();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("ZtRobotMovement系统已就绪，可以连接硬件设备"));
    QTRY_COMPARE(m_window->statusBar()->text(), QStringLiteral("系统完全就绪 - 工厂和手部设备创建成功"));
    // setHandType ran after the box: the right hand exists and is not enabled.
    QTRY_COMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("未连接 - 右手可用"));
    // The reads of both hands that follow readiness are done.
    QTRY_VERIFY(!m_window->hardware()->isBusy());
}

void HandControlEndToEndTest::connectRightHand()
{
    // The link stands before any hand is asked for; the panel has read it.
    QTRY_VERIFY(m_window->linkHealth()->health().state == LinkHealth::State::Up);
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_connectHardware");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("连接成功"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("已成功连接到右手"));
}

void HandControlEndToEndTest::systemBecomesReadyAndConnectEnablesRightHand()
{
    openReadyWindow();
    QVERIFY(child<QPushButton>("pushButton_connectHardware")->isEnabled());
    QVERIFY(!child<QPushButton>("pushButton_testPosition")->isEnabled());
    QVERIFY(!child<QPushButton>("pushButton_sendToHardware")->isEnabled());

    connectRightHand();
    QCOMPARE(stored(kRightHand, kEnableSubCmd), (std::vector<uint8>{1, 0, 0, 0}));
    QCOMPARE(stored(kLeftHand, kEnableSubCmd), (std::vector<uint8>{0, 0, 0, 0}));
    QCOMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("已连接 - 右手"));
    QCOMPARE(child<QPushButton>("pushButton_connectHardware")->text(), QStringLiteral("断开硬件"));
    QVERIFY(child<QPushButton>("pushButton_testPosition")->isEnabled());
    QVERIFY(child<QPushButton>("pushButton_sendToHardware")->isEnabled());

    // The same button lets go of the hand again.
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_connectHardware");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("断开连接"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("已断开硬件连接"));
    QCOMPARE(stored(kRightHand, kEnableSubCmd), (std::vector<uint8>{0, 0, 0, 0}));
    QCOMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("未连接 - 右手可用"));
    QCOMPARE(child<QPushButton>("pushButton_connectHardware")->text(), QStringLiteral("连接硬件"));
}

void HandControlEndToEndTest::testPositionMovesHandToPoseOnScreen()
{
    openReadyWindow();
    connectRightHand();
    const FingerData pose(90, 10, 20, 30, 40, 50, 180, 300);
    for (int i = 0; i < FingerData::kJointCount; ++i)
        child<QSpinBox>(kAngleBoxes[i])->setValue(pose.joint(i));

    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_testPosition");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("测试成功"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("已发送当前位置到硬件"));

    // The 18-byte set: count 7, then the angles x 10; the delay is not sent.
    const std::vector<uint8> set = stored(kRightHand, kFingerPositionSubCmd);
    QCOMPARE(set.size(), size_t(18));
    QCOMPARE((std::vector<uint8>(set.begin(), set.begin() + 4)), (std::vector<uint8>{7, 0, 0, 0}));
    for (int i = 0; i < FingerData::kJointCount; ++i)
        QCOMPARE(int(u16At(set, 4 + 2 * size_t(i))), pose.joint(i) * 10);
    QVERIFY(stored(kLeftHand, kFingerPositionSubCmd).empty());
}

void HandControlEndToEndTest::sendStoresDataSetAsPresetAndClearEmptiesIt()
{
    openReadyWindow();
    connectRightHand();

    m_boxes->clickButton(QStringLiteral("确定")); // confirmation
    m_boxes->clickButton(QStringLiteral("确定")); // result
    clickAndAnswer("pushButton_sendToHardware");
    QCOMPARE(m_boxes->seen()[m_boxes->seen().size() - 2].text,
             QStringLiteral("确定要发送数据集 \"抓取\" (3个数据) 到硬件设备吗？"));
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("发送成功"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("数据序列已开始发送到硬件"));

    const std::list<SZtRobotHandPose> preset = m_model->HandPreset(kRightHand);
    QCOMPARE(int(preset.size()), kDataSetPoses.size());
    int index = 0;
    for (const SZtRobotHandPose& record : preset) {
        const FingerData& expected = kDataSetPoses[index++];
        for (int i = 0; i < FingerData::kJointCount; ++i)
            QCOMPARE(int(record.value[i]), expected.joint(i) * 10);
        QCOMPARE(int(record.delay), expected.delayMs);
    }
    QVERIFY(m_model->HandPreset(kLeftHand).empty());

    // Clearing asks nothing and works on the chosen hand.
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_clearPreset");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("清除成功"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("Preset数据已清除"));
    QVERIFY(m_model->HandPreset(kRightHand).empty());
}

void HandControlEndToEndTest::refusedConfirmationReachesNoHand_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("closeBox"); // else "取消" is clicked
    // Sending overwrites the hand's preset: Enter must not do it.
    QTest::addColumn<QString>("defaultButton");
    const QString cancel = QStringLiteral("取消");
    const QString ok = QStringLiteral("确定");
    QTest::newRow("send, cancelled") << "pushButton_sendToHardware" << QStringLiteral("发送数据") << false
                                     << cancel;
    QTest::newRow("send, box closed")
        << "pushButton_sendToHardware" << QStringLiteral("发送数据") << true << cancel;
    QTest::newRow("playback on the hand, cancelled")
        << "pushButton_playPreview" << QStringLiteral("预览播放") << false << ok;
    QTest::newRow("playback on the hand, box closed")
        << "pushButton_playPreview" << QStringLiteral("预览播放") << true << ok;
}

// Only "确定" lets a dataset go to the hand; closing the box counts as no.
void HandControlEndToEndTest::refusedConfirmationReachesNoHand()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(bool, closeBox);
    QFETCH(QString, defaultButton);
    openReadyWindow();
    connectRightHand();
    child<QCheckBox>("checkBox_playOnHand")->setChecked(true);
    m_simulator->ClearReceivedFrames();

    if (closeBox)
        m_boxes->closeBox();
    else
        m_boxes->clickButton(QStringLiteral("取消"));
    click(button.toLatin1().constData());
    QCOMPARE(m_boxes->lastSeen().title, title);
    QCOMPARE(m_boxes->lastSeen().icon, int(QMessageBox::Question));
    QCOMPARE(m_boxes->lastSeen().defaultButton, defaultButton);
    QVERIFY(m_boxes->allAnswered());
    // A request would have started before the click returned.
    QVERIFY(!m_window->hardware()->isBusy());
    QVERIFY(!m_window->posePlayer()->isPlaying());
    QCOMPARE(child<QPushButton>("pushButton_sendToHardware")->text(), QStringLiteral("发送到硬件"));
    // The link's own traffic goes on; nothing for the hand's preset or its fingers. The
    // worker takes requests in turn and the link keeps their order: once a reading asked for
    // after the click has been answered, whatever the click sent has reached the simulator.
    QSignalSpy sampled(m_window->hardware(), &ZtRobotHardwareInterface::sideRequestFinished);
    QVERIFY(m_window->hardware()->postSideRequest(SZtHandSideRequest()));
    QTRY_COMPARE_WITH_TIMEOUT(sampled.count(), 1, kReadyTimeoutMs);
    QCOMPARE(framesWith(*m_simulator, kPresetSubCmd), 0);
    QCOMPARE(writesOf(*m_simulator, kFingerPositionSubCmd), 0);
    QVERIFY(m_model->HandPreset(kRightHand).empty());
    QCOMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("已连接 - 右手"));
}

void HandControlEndToEndTest::clearPresetEmptiesTheChosenHandNotTheConnectedOne()
{
    openReadyWindow();
    connectRightHand();
    const std::list<SZtRobotHandPose> preset(2, SZtRobotHandPose{{100, 200, 300, 400, 500, 600, 700}, 800});
    m_model->SetHandPreset(kRightHand, preset);
    m_model->SetHandPreset(kLeftHand, preset);

    // The left hand chosen while the right one stays enabled: clearing goes to the left hand.
    child<QComboBox>("comboBox_handType")->setCurrentIndex(1);
    QTRY_COMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("未连接 - 左手可用"));
    QTRY_VERIFY(!m_window->hardware()->isBusy());
    QCOMPARE(child<QLabel>("label_rightHandState")->text(), QStringLiteral("右手: 已启用"));
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_clearPreset");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("清除成功"));
    QVERIFY(m_model->HandPreset(kLeftHand).empty());
    QCOMPARE(m_model->HandPreset(kRightHand).size(), preset.size());

    // Back to the right hand: now it is the one cleared.
    m_model->SetHandPreset(kLeftHand, preset);
    child<QComboBox>("comboBox_handType")->setCurrentIndex(0);
    QTRY_COMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("已连接 - 右手"));
    QTRY_VERIFY(!m_window->hardware()->isBusy());
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_clearPreset");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("清除成功"));
    QVERIFY(m_model->HandPreset(kRightHand).empty());
    QCOMPARE(m_model->HandPreset(kLeftHand).size(), preset.size());
    m_model->SetHandPreset(kLeftHand, {});
}

// The controller kept the right hand enabled from an earlier run: the window says so once it
// has read the hands, without a click.
void HandControlEndToEndTest::handEnabledBeforeStartShowsConnectedAtOnce()
{
    m_simulator->SetStoredValue(kRightHand, kHandMotor, 0, kEnableSubCmd, {1, 0, 0, 0});
    showWindowOnceReady();
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("已连接 - 右手"));
    QTRY_VERIFY(!m_window->hardware()->isBusy());
    QCOMPARE(child<QPushButton>("pushButton_connectHardware")->text(), QStringLiteral("断开硬件"));
    QCOMPARE(child<QLabel>("label_rightHandState")->text(), QStringLiteral("右手: 已启用"));
    QVERIFY(child<QPushButton>("pushButton_connectHardware")->isEnabled());
    QVERIFY(child<QPushButton>("pushButton_testPosition")->isEnabled());
    QVERIFY(child<QPushButton>("pushButton_sendToHardware")->isEnabled());

    // The same button lets go of it.
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_connectHardware");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("断开连接"));
    QCOMPARE(stored(kRightHand, kEnableSubCmd), (std::vector<uint8>{0, 0, 0, 0}));
    QCOMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("未连接 - 右手可用"));
}

void HandControlEndToEndTest::connectButtonAndStatusLookFollowTheState()
{
    openReadyWindow();
    checkConnectionLook(false, QStringLiteral("未连接 - 右手可用"), kAvailableColour);
    connectRightHand();
    checkConnectionLook(true, QStringLiteral("已连接 - 右手"), kConnectedColour);
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_connectHardware");
    checkConnectionLook(false, QStringLiteral("未连接 - 右手可用"), kAvailableColour);
}

void HandControlEndToEndTest::outOfRangeFileValuesNeverReachTheHand()
{
    // A file edited by hand or by another tool: values no control of the window produces.
    DataSetManager dataSets;
    dataSets.addDataSet("越界");
    DataSet* dataSet = dataSets.getDataSet(0);
    dataSet->addData(FingerData(-5, 0, 0, 0, 0, 0, 0, 70000));
    dataSet->addData(FingerData(0, 200, 0, 0, 0, 0, 6554, -1));
    for (int i = 0; i < 43; ++i)
        dataSet->addData(FingerData(1, 1, 1, 1, 1, 1, 1, 500));
    ConfigManager config;
    QVERIFY(config.saveConfig(m_home->configPath(), dataSets));

    m_boxes->clickButton(QStringLiteral("确定")); // "配置文件数据已修正"
    openReadyWindow();
    QCOMPARE(m_boxes->seen().front().title, QStringLiteral("配置文件数据已修正"));
    connectRightHand();
    m_boxes->clickButton(QStringLiteral("确定")); // confirmation
    m_boxes->clickButton(QStringLiteral("确定")); // result
    clickAndAnswer("pushButton_sendToHardware");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("发送成功"));

    // Held only where the hand could not take the value; the dataset goes out whole, past
    // the 40 poses the window lets the operator add.
    const std::list<SZtRobotHandPose> preset = m_model->HandPreset(kRightHand);
    QCOMPARE(preset.size(), size_t(45));
    for (const SZtRobotHandPose& record : preset) {
        for (uint16 value : record.value)
            QVERIFY(value <= FingerData::kMaxAngle * 10);
    }
    QCOMPARE(int(preset.front().value[0]), 0);
    QCOMPARE(int(preset.front().delay), 65535);
    QCOMPARE(int(std::next(preset.begin())->value[1]), 1800);
    QCOMPARE(int(std::next(preset.begin())->value[6]), 1800);
    QCOMPARE(int(std::next(preset.begin())->delay), 0);
    QCOMPARE(int(preset.back().delay), 500);

    // The simulator's hand serves the next test empty.
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_clearPreset");
    QVERIFY(m_model->HandPreset(kRightHand).empty());
}

void HandControlEndToEndTest::connectingLeftHandFirstDisablesRightHand()
{
    openReadyWindow();
    connectRightHand();
    ZtRobotHardwareInterface* hardware = m_window->hardware();
    QStringList order;
    connect(hardware, &ZtRobotHardwareInterface::hardwareDisconnected, this,
            [&order] { order << "disconnected"; });
    connect(hardware, &ZtRobotHardwareInterface::hardwareConnected, this, [&order] { order << "connected"; });

    QSignalSpy finished(hardware, &ZtRobotHardwareInterface::requestFinished);
    QVERIFY2(hardware->connectHand(false), qPrintable(hardware->lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kReadyTimeoutMs);
    QVERIFY(finished.first().at(1).toBool());
    QCOMPARE(order, (QStringList{"disconnected", "connected"}));
    QCOMPARE(stored(kRightHand, kEnableSubCmd), (std::vector<uint8>{0, 0, 0, 0}));
    QCOMPARE(stored(kLeftHand, kEnableSubCmd), (std::vector<uint8>{1, 0, 0, 0}));
    QVERIFY(child<QPushButton>("pushButton_testPosition")->isEnabled());
}

void HandControlEndToEndTest::deviceErrorsAreShownWithTheirText_data()
{
    QTest::addColumn<int>("subCmd");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // A controller code has no text in the library: the window shows its number.
    QTest::newRow("enable refused") << int(kEnableSubCmd) << "pushButton_connectHardware"
                                    << QStringLiteral("连接失败")
                                    << QStringLiteral("启用手部设备失败: 错误码 77");
    QTest::newRow("clear refused") << int(kPresetSubCmd) << "pushButton_clearPreset"
                                   << QStringLiteral("清除失败")
                                   << QStringLiteral("清除Preset数据失败: 77 (控制器返回的错误码)");
}

void HandControlEndToEndTest::deviceErrorsAreShownWithTheirText()
{
    QFETCH(int, subCmd);
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, text);
    openReadyWindow();
    m_model->SetDeviceResult(kRightHand, kHandMotor, uint16(subCmd), 77);

    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer(button.toLatin1().constData());
    QCOMPARE(m_boxes->lastSeen().title, title);
    QCOMPARE(m_boxes->lastSeen().text, text);
    QCOMPARE(m_boxes->lastSeen().icon, int(QMessageBox::Critical));
    QCOMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("未连接 - 右手可用"));
}

void HandControlEndToEndTest::sendWithLinkCutShowsLibraryErrorCode()
{
    openReadyWindow();
    connectRightHand();
    m_simulator->CloseAfterRequests(1); // the send's own request never gets its reply

    m_boxes->clickButton(QStringLiteral("确定"));
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_sendToHardware");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("发送失败"));
    // The code keeps its place at the front; the library's text follows.
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("发送数据失败: -7 (TCP断开)"));
    QCOMPARE(m_boxes->lastSeen().icon, int(QMessageBox::Critical));
    QVERIFY(m_model->HandPreset(kRightHand).empty());
}

void HandControlEndToEndTest::droppedLinkIsShownThenReconnected()
{
    openReadyWindow();
    StatusRecorder recorder(m_window->hardware());
    const uint32 accepted = m_simulator->ConnectionsAccepted();
    m_simulator->CloseConnections();

    const QString recovered = QStringLiteral("系统完全就绪 - 连接已恢复，双手状态已重新读取");
    QTRY_VERIFY_WITH_TIMEOUT(recorder.lines.contains(recovered), kReadyTimeoutMs);
    QCOMPARE(recorder.lines,
             (QStringList{QStringLiteral("系统连接中断"), QStringLiteral("系统重新连接"), recovered}));
    QTRY_COMPARE(m_window->statusBar()->text(), recovered);
    QVERIFY(m_simulator->ConnectionsAccepted() > accepted);
    QVERIFY(m_window->hardware()->isSystemReady());

    // The window is ready again within the same run: connecting works.
    connectRightHand();
    QCOMPARE(stored(kRightHand, kEnableSubCmd), (std::vector<uint8>{1, 0, 0, 0}));
}

void HandControlEndToEndTest::linkReturnRestoresWorkingControls_data()
{
    QTest::addColumn<bool>("controllerRestarted");
    QTest::addColumn<QString>("statusAfter");
    QTest::addColumn<QString>("rightHandAfter");
    // The link came back to the same controller: the hand is still enabled.
    QTest::newRow("link back") << false << QStringLiteral("已连接 - 右手") << QStringLiteral("右手: 已启用");
    // The controller restarted meanwhile: its hands are disabled, and the window says so.
    QTest::newRow("controller restarted")
        << true << QStringLiteral("未连接 - 右手可用") << QStringLiteral("右手: 未启用");
}

void HandControlEndToEndTest::linkReturnRestoresWorkingControls()
{
    QFETCH(bool, controllerRestarted);
    QFETCH(QString, statusAfter);
    QFETCH(QString, rightHandAfter);
    openReadyWindow();
    connectRightHand();

    // Down long enough to look at the window meanwhile.
    m_simulator->RefuseConnectionsFor(3000);
    m_simulator->CloseConnections();
    if (controllerRestarted)
        m_simulator->SetStoredValue(kRightHand, kHandMotor, 0, kEnableSubCmd, {0, 0, 0, 0});

    QLabel* status = child<QLabel>("label_statusValue");
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("连接中断 - 右手"), kReadyTimeoutMs);
    checkHandControls(false);
    QCOMPARE(child<QLabel>("label_rightHandState")->text(), QStringLiteral("右手: 未知"));
    QCOMPARE(child<QLabel>("label_leftHandState")->text(), QStringLiteral("左手: 未知"));
    if (!controllerRestarted)
        savePictureIfAsked(m_window.get(), "window-link-lost.png");

    QTRY_COMPARE_WITH_TIMEOUT(status->text(), statusAfter, kReadyTimeoutMs);
    QCOMPARE(child<QLabel>("label_rightHandState")->text(), rightHandAfter);
    QCOMPARE(child<QLabel>("label_leftHandState")->text(), QStringLiteral("左手: 未启用"));
    QCOMPARE(child<QPushButton>("pushButton_testPosition")->isEnabled(), !controllerRestarted);
    QCOMPARE(child<QPushButton>("pushButton_sendToHardware")->isEnabled(), !controllerRestarted);
    if (controllerRestarted)
        connectRightHand();

    // Test, send and clear work again without a restart of the program.
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_testPosition");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("测试成功"));
    m_boxes->clickButton(QStringLiteral("确定"));
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_sendToHardware");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("发送成功"));
    QCOMPARE(int(m_model->HandPreset(kRightHand).size()), kDataSetPoses.size());
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_clearPreset");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("清除成功"));
}

void HandControlEndToEndTest::bothHandsAreShownAtAGlance()
{
    openReadyWindow();
    QLabel* right = child<QLabel>("label_rightHandState");
    QLabel* left = child<QLabel>("label_leftHandState");
    QCOMPARE(right->text(), QStringLiteral("右手: 未启用"));
    QCOMPARE(left->text(), QStringLiteral("左手: 未启用"));
    connectRightHand();
    QCOMPARE(right->text(), QStringLiteral("右手: 已启用"));

    // Choosing the other hand reads both from the controller: the right one stays enabled
    // and the window says so.
    child<QComboBox>("comboBox_handType")->setCurrentIndex(1);
    QTRY_COMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("未连接 - 左手可用"));
    QCOMPARE(right->text(), QStringLiteral("右手: 已启用"));
    QCOMPARE(left->text(), QStringLiteral("左手: 未启用"));
    QVERIFY(!child<QPushButton>("pushButton_testPosition")->isEnabled());

    // Connecting the left hand lets go of the right one: one hand at a time.
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_connectHardware");
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("已成功连接到左手"));
    QCOMPARE(stored(kRightHand, kEnableSubCmd), (std::vector<uint8>{0, 0, 0, 0}));
    QCOMPARE(stored(kLeftHand, kEnableSubCmd), (std::vector<uint8>{1, 0, 0, 0}));
    QCOMPARE(right->text(), QStringLiteral("右手: 未启用"));
    QCOMPARE(left->text(), QStringLiteral("左手: 已启用"));
    QCOMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("已连接 - 左手"));

    // A hand enabled behind the window's back shows after the next read.
    m_simulator->SetStoredValue(kRightHand, kHandMotor, 0, kEnableSubCmd, {1, 0, 0, 0});
    child<QComboBox>("comboBox_handType")->setCurrentIndex(0);
    QTRY_COMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("已连接 - 右手"));
    QCOMPARE(right->text(), QStringLiteral("右手: 已启用"));
    QCOMPARE(left->text(), QStringLiteral("左手: 已启用"));
}

void HandControlEndToEndTest::windowStaysResponsiveWhileControllerStalls_data()
{
    QTest::addColumn<bool>("connectFirst");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("busyText");
    QTest::addColumn<int>("confirmations");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("connect") << false << "pushButton_connectHardware" << QStringLiteral("连接中...") << 0
                             << QStringLiteral("连接失败")
                             << QStringLiteral("启用手部设备失败: 接收协议超时 (-6)");
    QTest::newRow("test") << true << "pushButton_testPosition" << QStringLiteral("测试中...") << 0
                          << QStringLiteral("测试失败")
                          << QStringLiteral("设置手指位置失败: 接收协议超时 (-6)");
    QTest::newRow("send") << true << "pushButton_sendToHardware" << QStringLiteral("发送中...") << 1
                          << QStringLiteral("发送失败") << QStringLiteral("发送数据失败: -6 (接收协议超时)");
    QTest::newRow("clear") << false << "pushButton_clearPreset" << QStringLiteral("清除中...") << 0
                           << QStringLiteral("清除失败")
                           << QStringLiteral("清除Preset数据失败: -6 (接收协议超时)");
}

void HandControlEndToEndTest::windowStaysResponsiveWhileControllerStalls()
{
    QFETCH(bool, connectFirst);
    QFETCH(QString, button);
    QFETCH(QString, busyText);
    QFETCH(int, confirmations);
    QFETCH(QString, title);
    QFETCH(QString, text);
    openReadyWindow();
    if (connectFirst)
        connectRightHand();
    m_simulator->SetResponseDelay(kStallMs);

    for (int i = 0; i < confirmations; ++i)
        m_boxes->clickButton(QStringLiteral("确定"));
    m_boxes->clickButton(QStringLiteral("确定"));
    QPushButton* started = child<QPushButton>(button.toLatin1().constData());
    TickWatch watch;
    QTest::mouseClick(started, Qt::LeftButton);

    // The request waits on the worker thread; the window shows it is busy and starts no other.
    QTRY_COMPARE(started->text(), busyText);
    QCOMPARE(m_window->cursor().shape(), Qt::BusyCursor);
    checkHandControls(false);
    QVERIFY(!child<QComboBox>("comboBox_handType")->isEnabled());
    // Data editing goes on meanwhile.
    QVERIFY(child<QPushButton>("pushButton_addData")->isEnabled());
    if (button == QLatin1String("pushButton_sendToHardware"))
        savePictureIfAsked(m_window.get(), "window-busy-sending.png");

    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kTimedOutRequestMs);
    QCOMPARE(m_boxes->lastSeen().title, title);
    // The request timed out: its result is unknown, and the box says so.
    QCOMPARE(m_boxes->lastSeen().text, text + QStringLiteral("\n\n") + HandSession::unknownResultNote());
    QVERIFY2(watch.longestGapMs < kLongestTickGapMs, qPrintable(QString::number(watch.longestGapMs)));
    QVERIFY(watch.ticks > 0);
    QVERIFY(started->text() != busyText);
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    // While the controller still does not answer the window says so and starts nothing;
    // once it answers again, everything works as before.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->linkHealth()->text().contains(QStringLiteral("无应答")),
                             kReadyTimeoutMs);
    QVERIFY(!child<QPushButton>("pushButton_clearPreset")->isEnabled());
    m_simulator->SetResponseDelay(0);
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>("pushButton_clearPreset")->isEnabled(), kTimedOutRequestMs);
    QVERIFY(!m_window->linkHealth()->text().contains(QStringLiteral("无应答")));
}

void HandControlEndToEndTest::stalledReleaseCostsOneTimeOutOnly()
{
    openReadyWindow();
    connectRightHand();
    ZtRobotHardwareInterface* hardware = m_window->hardware();
    // The hand being let go never answers in time.
    m_simulator->SetSubCmdDelay(kEnableSubCmd, 7000);

    QSignalSpy finished(hardware, &ZtRobotHardwareInterface::requestFinished);
    m_simulator->ClearReceivedFrames();
    QVERIFY(hardware->connectHand(false));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kTimedOutRequestMs);
    // One request waited for its time-out: the release. Nothing else was asked of a
    // controller that did not answer it (the left hand was not enabled after it).
    QCOMPARE(writesOf(*m_simulator, kEnableSubCmd), 1);
    QVERIFY(!finished.first().at(1).toBool());
    QCOMPARE(hardware->lastError(), QStringLiteral("启用手部设备失败: 接收协议超时 (-6)"));
    QCOMPARE(stored(kLeftHand, kEnableSubCmd), (std::vector<uint8>{0, 0, 0, 0}));
    m_simulator->SetSubCmdDelay(kEnableSubCmd, 0);
}

void HandControlEndToEndTest::closingSavesAndStopsLibrary()
{
    openReadyWindow();
    connectRightHand();
    QFile::remove(m_home->configPath());

    // The enabled hand is let go first, as the operator chose.
    m_boxes->clickButton(QStringLiteral("禁用"));
    QTest::mouseClick(m_window->titleBar()->closeButton(), Qt::LeftButton);
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("关闭前禁用手部"));
    QCOMPARE(m_boxes->lastSeen().buttons, (QStringList{QStringLiteral("禁用"), QStringLiteral("保持启用")}));
    QCOMPARE(m_boxes->lastSeen().defaultButton, QStringLiteral("禁用"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kReadyTimeoutMs);
    QVERIFY(!m_window->hardware()->isInitialized());
    QTRY_COMPARE_WITH_TIMEOUT(m_simulator->OpenConnections(), 0u, 5000);
    QCOMPARE(stored(kRightHand, kEnableSubCmd), (std::vector<uint8>{0, 0, 0, 0}));

    DataSetManager saved;
    ConfigManager config;
    QVERIFY(config.loadConfig(m_home->configPath(), saved));
    QCOMPARE(saved.dataSetNames(), std::vector<std::string>{"抓取"});
    QCOMPARE(saved.getDataSet(0)->size(), size_t(kDataSetPoses.size()));
}

void HandControlEndToEndTest::closingDuringStalledRequestWaitsWithoutFreezing()
{
    openReadyWindow();
    connectRightHand();
    m_simulator->SetResponseDelay(kStallMs);
    m_boxes->clickButton(QStringLiteral("确定")); // confirmation; the result goes to the status bar
    click("pushButton_sendToHardware");
    QTRY_COMPARE(child<QPushButton>("pushButton_sendToHardware")->text(), QStringLiteral("发送中..."));
    QFile::remove(m_home->configPath());

    TickWatch watch;
    m_boxes->clickButton(QStringLiteral("保持启用"));
    QTest::mouseClick(m_window->titleBar()->closeButton(), Qt::LeftButton);
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("关闭前禁用手部"));
    // Saved at once; the window waits for the request, and its event loop keeps running.
    QVERIFY(QFile::exists(m_home->configPath()));
    QVERIFY(m_window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kTimedOutRequestMs);
    QVERIFY2(watch.longestGapMs < kLongestTickGapMs, qPrintable(QString::number(watch.longestGapMs)));
    QVERIFY(!m_window->hardware()->isInitialized());
    QVERIFY(m_window->statusBar()->text().startsWith(QStringLiteral("发送失败: 发送数据失败: -6")));
    m_simulator->SetResponseDelay(0);
}

void HandControlEndToEndTest::readPositionFillsControlsFromHand()
{
    openReadyWindow();
    QVERIFY(!child<QPushButton>("pushButton_readPosition")->isEnabled());
    connectRightHand();
    child<QSpinBox>("spinBox_delay")->setValue(700);

    // The hand reports tenths of a degree: 45.4 reads as 45, 45.5 as 46.
    const uint16 tenths[FingerData::kJointCount] = {454, 455, 0, 1800, 901, 1234, 5};
    std::vector<uint8> set = {7, 0, 0, 0};
    for (uint16 value : tenths) {
        set.push_back(uint8(value & 0xFF));
        set.push_back(uint8(value >> 8));
    }
    m_simulator->SetStoredValue(kRightHand, kHandMotor, 0, kFingerPositionSubCmd, set);
    click("pushButton_readPosition");
    QTRY_COMPARE(m_window->statusBar()->text(), QStringLiteral("已读取右手当前位置"));

    const FingerData expected(45, 46, 0, 180, 90, 123, 1, 700);
    for (int i = 0; i < FingerData::kJointCount; ++i)
        QCOMPARE(child<QSpinBox>(kAngleBoxes[i])->value(), expected.joint(i));
    QCOMPARE(child<QSpinBox>("spinBox_delay")->value(), 700);
    QCOMPARE(m_window->handPreview()->pose(), expected);
    saveDocPicture(*m_window, "teach");

    // A hand that fails the read leaves the controls as they were and says why.
    m_model->SetDeviceResult(kRightHand, kHandMotor, kFingerPositionSubCmd, 9);
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_readPosition");
    m_model->SetDeviceResult(kRightHand, kHandMotor, kFingerPositionSubCmd, 0);
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("读取失败"));
    QVERIFY(m_boxes->lastSeen().text.startsWith(QStringLiteral("读取手指位置失败: ")));
    QCOMPARE(child<QSpinBox>(kAngleBoxes[3])->value(), 180);
}

void HandControlEndToEndTest::sendIsVerifiedAndChangedPresetIsReported()
{
    openReadyWindow();
    connectRightHand();
    m_boxes->clickButton(QStringLiteral("确定")); // confirmation
    m_boxes->clickButton(QStringLiteral("确定")); // result
    clickAndAnswer("pushButton_sendToHardware");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("发送成功"));
    QTRY_COMPARE(m_window->statusBar()->text(),
                 QStringLiteral("校验通过 - 手部Preset与数据集一致 (3个数据)"));
    QTRY_VERIFY(!m_window->hardware()->isBusy());
    saveDocPicture(*m_window, "verify-passed");
    // The README's picture: connected, verified, a pose on the drawn hand.
    child<QListWidget>("listWidget_dataSequence")->setCurrentRow(1);
    QCOMPARE(m_window->handPreview()->pose(), kDataSetPoses[1]);
    saveDocPicture(*m_window, "window");

    // Someone else changes the second pose in the hand: on-demand verification names it.
    std::list<SZtRobotHandPose> preset = m_model->HandPreset(kRightHand);
    auto second = std::next(preset.begin());
    second->value[1] = 650;
    second->delay = 900;
    m_model->SetHandPreset(kRightHand, preset);
    m_boxes->clickButton(QStringLiteral("确定"));
    m_boxes->setOnShown([this](QWidget*) { saveDocPicture(*m_window, "verify-mismatch"); });
    clickAndAnswer("pushButton_verifyPreset");
    m_boxes->setOnShown(nullptr);
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("校验失败"));
    QCOMPARE(
        m_boxes->lastSeen().text,
        QStringLiteral(
            "手部Preset与数据集不一致:\n第2条: 食指弯曲 发送 60.0° 读回 65.0°; 延时 发送 800ms 读回 900ms"));
    QCOMPARE(m_window->statusBar()->text(), QStringLiteral("校验失败 - 1条数据不一致"));

    // A pose missing in the hand counts too.
    preset.pop_back();
    m_model->SetHandPreset(kRightHand, preset);
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_verifyPreset");
    QVERIFY(m_boxes->lastSeen().text.endsWith(QStringLiteral("第3条: 手部没有这一条")));
}

void HandControlEndToEndTest::playbackOnHandSendsEachPoseInOrder()
{
    openReadyWindow();
    PosePlayer* player = m_window->posePlayer();
    int64_t now = 0;
    player->setClock([&now] { return now; });
    player->setFrameTimerEnabled(false);
    // Not connected: the drawn hand only.
    QVERIFY(!child<QCheckBox>("checkBox_playOnHand")->isEnabled());
    connectRightHand();
    child<QCheckBox>("checkBox_playOnHand")->setChecked(true);
    m_simulator->ClearReceivedFrames();

    m_boxes->clickButton(QStringLiteral("确定"));
    click("pushButton_playPreview");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("预览播放"));
    QVERIFY(player->isPlaying());
    for (; player->isPlaying() && now < 10000; now += 50) {
        player->advance();
        QTRY_VERIFY(!m_window->hardware()->isBusy());
        if (now == kDataSetPoses[0].delayMs + PoseTimeline::kTransitionMs / 2)
            saveDocPicture(*m_window, "playback");
    }

    // Each pose went to the hand once, in order.
    QTRY_COMPARE_WITH_TIMEOUT(positionsSent().size(), kDataSetPoses.size(), 5000);
    const QList<FingerData> sent = positionsSent();
    QCOMPARE(sent.size(), kDataSetPoses.size());
    for (int i = 0; i < sent.size(); ++i) {
        FingerData expected = kDataSetPoses[i];
        expected.delayMs = 0;
        QCOMPARE(sent[i], expected);
    }

    // Cancelling the confirmation plays nothing.
    m_boxes->clickButton(QStringLiteral("取消"));
    click("pushButton_playPreview");
    QVERIFY(!player->isPlaying());
}

void HandControlEndToEndTest::linkHealthShowsStalledControllerAndDetails()
{
    openReadyWindow();
    LinkHealthWidget* link = m_window->linkHealth();
    QTRY_VERIFY(link->health().haveStatistics && link->health().state == LinkHealth::State::Up);
    QTRY_VERIFY(link->health().requestsCompleted > 0);
    QCOMPARE(link->health().timeouts, uint64_t(0));
    QVERIFY(link->text().startsWith(QStringLiteral("链路 正常 · RTT ")));
    QVERIFY(link->text().endsWith(QStringLiteral(" · 超时 0 · 重连 0")));
    connectRightHand();

    // The controller stops answering the pose: the request times out and the panel counts it.
    m_simulator->SetSubCmdDelay(kFingerPositionSubCmd, 6000);
    m_boxes->clickButton(QStringLiteral("确定"));
    clickAndAnswer("pushButton_testPosition", 15000);
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("测试失败"));
    m_simulator->SetSubCmdDelay(kFingerPositionSubCmd, 0);
    // The pose's result is unknown, so the position is read back once the controller speaks
    // again; whether that read met the delay too depends on when the late answer came, so
    // the panel is judged against the library's own count once the read-back has settled.
    auto* session = m_window->findChild<HandSession*>();
    QVERIFY(session);
    QTRY_VERIFY_WITH_TIMEOUT(!session->hasUnsettledResult() && !m_window->hardware()->isBusy() &&
                                 link->health().unansweredSeconds == 0,
                             kTimedOutRequestMs);
    const uint64_t timeouts = link->health().timeouts;
    QVERIFY(timeouts >= 1);
    QVERIFY(link->text().contains(QStringLiteral("超时 %1").arg(timeouts)));

    // A click opens the details.
    m_boxes->clickButton(QStringLiteral("确定"));
    m_boxes->setOnShown([this](QWidget*) { saveDocPicture(*m_window, "link-stalled"); });
    QTest::mouseClick(link, Qt::LeftButton);
    m_boxes->setOnShown(nullptr);
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("链路状态"));
    QVERIFY(m_boxes->lastSeen().text.contains(QStringLiteral("超时: %1").arg(timeouts)));
    QVERIFY(m_boxes->lastSeen().text.startsWith(QStringLiteral("状态: 正常")));
}

void HandControlEndToEndTest::handChangedByAnotherProgramShowsWithoutARequest()
{
    openReadyWindow();
    connectRightHand();
    // Another program lets go of the right hand and enables the left one; the window asks
    // nothing of its own accord but its regular question.
    m_simulator->SetStoredValue(kRightHand, kHandMotor, 0, kEnableSubCmd, {0, 0, 0, 0});
    m_simulator->SetStoredValue(kLeftHand, kHandMotor, 0, kEnableSubCmd, {1, 0, 0, 0});
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>("label_rightHandState")->text(), QStringLiteral("右手: 未启用"),
                              kReadyTimeoutMs);
    QTRY_COMPARE(child<QLabel>("label_leftHandState")->text(), QStringLiteral("左手: 已启用"));
    QTRY_COMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("未连接 - 右手可用"));
    QVERIFY(!child<QPushButton>("pushButton_testPosition")->isEnabled());
    QCOMPARE(child<QPushButton>("pushButton_connectHardware")->text(), QStringLiteral("连接硬件"));
}

void HandControlEndToEndTest::stoppedControllerIsSeenWithNothingPending()
{
#ifdef Q_OS_WIN
    QSKIP("the simulator program is frozen with SIGSTOP, which Windows does not have");
#endif
    // The simulator as a program of its own, so that it can be frozen as a controller
    // freezes: its connection stays open and nothing answers.
    QProcess controller;
    controller.start(QStringLiteral(ZTROBOT_SIMULATOR_PROGRAM),
                     {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY2(controller.waitForStarted(kReadyTimeoutMs), qPrintable(controller.errorString()));
    const auto signalController = [&controller](const char* signal) {
        return QProcess::execute(QStringLiteral("kill"),
                                 {QString::fromLatin1(signal), QString::number(controller.processId())}) == 0;
    };
    const auto stopController = qScopeGuard([&] {
        m_window.reset();
        signalController("-CONT");
        controller.terminate();
        if (!controller.waitForFinished(5000))
            controller.kill();
        controller.waitForFinished(5000);
        writeLoopbackProfile(m_simulator->Port());
    });
    // Its first line is the port it listens on.
    QElapsedTimer waited;
    waited.start();
    while (!controller.canReadLine() && controller.state() == QProcess::Running &&
           waited.elapsed() < kReadyTimeoutMs)
        controller.waitForReadyRead(100);
    const QByteArray firstLine = controller.readLine();
    const int port = firstLine.trimmed().toInt();
    QVERIFY2(port > 0 && port < 65536,
             qPrintable(QStringLiteral("the simulator's first line: \"%1\" after %2 ms")
                            .arg(QString::fromUtf8(firstLine))
                            .arg(waited.elapsed())));
    QVERIFY(writeLoopbackProfile(static_cast<uint16_t>(port)));

    openReadyWindow();
    connectRightHand();
    LinkHealthWidget* link = m_window->linkHealth();
    QLabel* status = child<QLabel>("label_statusValue");
    QVERIFY(m_window->controllerAddressLabel()->text().endsWith(QStringLiteral(":%1").arg(port)));
    QTRY_VERIFY(!m_window->hardware()->isBusy());
    QVERIFY(!link->text().contains(QStringLiteral("无应答")));

    // Frozen with no request pending: the window finds out by itself.
    QVERIFY(signalController("-STOP"));
    QElapsedTimer frozen;
    frozen.start();
    QTRY_VERIFY_WITH_TIMEOUT(link->text().contains(QStringLiteral("无应答")), kNoAnswerShownMs);
    qInfo("no answer shown %lld ms after the controller froze", static_cast<long long>(frozen.elapsed()));
    QVERIFY2(status->text().startsWith(QStringLiteral("无应答 ")), qPrintable(status->text()));
    QVERIFY(status->text().endsWith(QStringLiteral(" s - 右手")));
    QVERIFY(m_window->statusBar()->text().startsWith(QStringLiteral("控制器无应答 ")));
    checkHandControls(false);
    QVERIFY(!m_window->hardware()->isBusy());
    // The seconds go on counting while it stays silent.
    const QString firstSeen = status->text();
    QTRY_VERIFY_WITH_TIMEOUT(status->text() != firstSeen, kReadyTimeoutMs);
    QVERIFY2(status->text().startsWith(QStringLiteral("无应答 ")), qPrintable(status->text()));
    QVERIFY(link->text().contains(QStringLiteral("无应答 ")));
    saveDocPictureAt1366x768(*m_window, "window-no-answer-1366x768");

    // Going on again, it answers and the window is as before.
    QVERIFY(signalController("-CONT"));
    QTRY_VERIFY_WITH_TIMEOUT(!link->text().contains(QStringLiteral("无应答")), kReadyTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("已连接 - 右手"), kReadyTimeoutMs);
    QTRY_VERIFY(!m_window->hardware()->isBusy());
    checkHandControls(true);
}

QTEST_MAIN(HandControlEndToEndTest)
#include "hand_control_e2e_test.moc"
