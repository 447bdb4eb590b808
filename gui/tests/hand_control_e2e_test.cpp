// Hand control end to end: the controller simulator on loopback, the real movement
// library and the real window on the offscreen platform, driven as an operator would.
#include "BoxAnswerer.h"
#include "LoopbackProfile.h"
#include "WidgetLookup.h"
#include "hardware/ZtRobotHardwareInterface.h"
#include "widgets/CustomTitleBar.h"
#include "widgets/FingerConfigWidget.h"
#include <ZtRobotPoseData/ConfigManager.h>

#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <ZtRobotTestSupport/TempDataHome.h>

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
// Readiness needs a connection and the devices' creation: generous, waits end early.
constexpr int kReadyTimeoutMs = 15000;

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
    void connectingLeftHandFirstDisablesRightHand();
    void deviceErrorsAreShownWithTheirText_data();
    void deviceErrorsAreShownWithTheirText();
    void sendWithLinkCutShowsLibraryErrorCode();
    void droppedLinkIsShownThenReconnected();
    void stalledReleaseCostsOneTimeOutOnly();
    void closingSavesAndStopsLibrary();

  private:
    void openReadyWindow();
    void connectRightHand();
    template <class T> T* child(const char* name) { return requiredChild<T>(m_window.get(), name); }
    void click(const char* buttonName) { clickButton(m_window.get(), buttonName); }
    std::vector<uint8> stored(uint8 hand, uint16 subCmd);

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

void HandControlEndToEndTest::openReadyWindow()
{
    m_boxes->clickButton(QStringLiteral("确定")); // "系统就绪"
    m_window = std::make_unique<FingerConfigWidget>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("系统就绪"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("ZtRobotMovement系统已就绪，可以连接硬件设备"));
    QTRY_COMPARE(m_window->statusBar()->text(), QStringLiteral("系统完全就绪 - 工厂和手部设备创建成功"));
    // setHandType ran after the box: the right hand exists and is not enabled.
    QTRY_COMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("未连接 - 右手可用"));
}

void HandControlEndToEndTest::connectRightHand()
{
    m_boxes->clickButton(QStringLiteral("确定"));
    click("pushButton_connectHardware");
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
    click("pushButton_connectHardware");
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
    click("pushButton_testPosition");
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
    click("pushButton_sendToHardware");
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
    click("pushButton_clearPreset");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("清除成功"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("Preset数据已清除"));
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

    QVERIFY2(hardware->connectHand(false), qPrintable(hardware->lastError()));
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
                                   << QStringLiteral("清除失败") << QStringLiteral("清除Preset数据失败: 77");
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
    click(button.toLatin1().constData());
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
    click("pushButton_sendToHardware");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("发送失败"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("发送数据失败: -7"));
    QCOMPARE(m_boxes->lastSeen().icon, int(QMessageBox::Critical));
    QVERIFY(m_model->HandPreset(kRightHand).empty());
}

void HandControlEndToEndTest::droppedLinkIsShownThenReconnected()
{
    openReadyWindow();
    StatusRecorder recorder(m_window->hardware());
    const uint32 accepted = m_simulator->ConnectionsAccepted();
    m_simulator->CloseConnections();

    QTRY_VERIFY_WITH_TIMEOUT(recorder.lines.contains(QStringLiteral("系统重新连接")), kReadyTimeoutMs);
    QCOMPARE(recorder.lines, (QStringList{QStringLiteral("系统连接中断"), QStringLiteral("系统重新连接")}));
    QCOMPARE(m_window->statusBar()->text(), QStringLiteral("系统重新连接"));
    QVERIFY(m_simulator->ConnectionsAccepted() > accepted);

    // Readiness is not reported again within this run: connecting says so.
    m_boxes->clickButton(QStringLiteral("确定"));
    click("pushButton_connectHardware");
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("连接失败"));
    QCOMPARE(m_boxes->lastSeen().text, QStringLiteral("系统尚未就绪，请等待系统初始化完成"));
}

void HandControlEndToEndTest::stalledReleaseCostsOneTimeOutOnly()
{
    openReadyWindow();
    connectRightHand();
    ZtRobotHardwareInterface* hardware = m_window->hardware();
    // The hand being let go never answers in time.
    m_simulator->SetSubCmdDelay(kEnableSubCmd, 7000);

    QElapsedTimer blocked;
    blocked.start();
    QVERIFY(!hardware->connectHand(false));
    const qint64 elapsed = blocked.elapsed();
    QVERIFY2(elapsed < 6500, qPrintable(QString::number(elapsed)));
    QCOMPARE(hardware->lastError(), QStringLiteral("启用手部设备失败: 接收协议超时"));
    QCOMPARE(stored(kLeftHand, kEnableSubCmd), (std::vector<uint8>{0, 0, 0, 0}));
    m_simulator->SetSubCmdDelay(kEnableSubCmd, 0);
}

void HandControlEndToEndTest::closingSavesAndStopsLibrary()
{
    openReadyWindow();
    connectRightHand();
    QFile::remove(m_home->configPath());

    QTest::mouseClick(m_window->titleBar()->closeButton(), Qt::LeftButton);
    QVERIFY(!m_window->isVisible());
    QVERIFY(!m_window->hardware()->isInitialized());
    QTRY_COMPARE_WITH_TIMEOUT(m_simulator->OpenConnections(), 0u, 5000);

    DataSetManager saved;
    ConfigManager config;
    QVERIFY(config.loadConfig(m_home->configPath(), saved));
    QCOMPARE(saved.dataSetNames(), std::vector<std::string>{"抓取"});
    QCOMPARE(saved.getDataSet(0)->size(), size_t(kDataSetPoses.size()));
}

QTEST_MAIN(HandControlEndToEndTest)
#include "hand_control_e2e_test.moc"
