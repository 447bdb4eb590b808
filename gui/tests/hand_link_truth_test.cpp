// What the window tells of the controller where the truth is not black and white: a slow
// controller, a silent one with and without a request pending, a request whose result is
// unknown. The controller is the simulator program (slow answers with --delay-ms, frozen with
// SIGSTOP), the movement library is the real one, the window is real widgets offscreen.
#include "BoxAnswerer.h"
#include "DocPictures.h"
#include "LoopbackProfile.h"
#include "WidgetLookup.h"
#include "app/ApplicationStartup.h"
#include "hardware/HandSession.h"
#include "hardware/LinkHealthMonitor.h"
#include "hardware/ZtRobotHardwareInterface.h"
#include "widgets/LinkHealthWidget.h"
#include "window/FingerConfigWidget.h"
#include <ZtRobotPoseData/ConfigManager.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <ZtRobotTestSupport/TempDataHome.h>

#include <memory>

namespace {

// Readiness needs a connection and the devices' creation, several answers of a slow
// controller: generous, waits end early.
constexpr int kReadyTimeoutMs = 40000;
// The promise is that silence is shown within 2.5 s of its start, whether or not a request
// waits; the test allows five times that for a loaded machine and prints the figure.
constexpr int kSilenceShownMs = 5 * 2500;
// Past the library's 5 s time-out, on a loaded machine.
constexpr int kTimedOutRequestMs = 20000;

const char* const kHandButtons[] = {"pushButton_connectHardware", "pushButton_testPosition",
                                    "pushButton_sendToHardware", "pushButton_clearPreset"};

// The simulator as a program of its own, so that it can be frozen as a controller freezes
// (its connection stays open and nothing answers). Stopped and reaped when it goes.
class SimulatorProgram
{
  public:
    bool start(const QStringList& options)
    {
        m_process.start(QStringLiteral(ZTROBOT_SIMULATOR_PROGRAM), QStringList{"--port", "0"} + options);
        if (!m_process.waitForStarted(kReadyTimeoutMs))
            return false;
        // Its first line is the port it listens on.
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running &&
               waited.elapsed() < kReadyTimeoutMs)
            m_process.waitForReadyRead(100);
        const int port = m_process.readLine().trimmed().toInt();
        if (port <= 0 || port > 65535)
            return false;
        m_port = static_cast<uint16_t>(port);
        return writeLoopbackProfile(m_port);
    }
    bool signal(const char* name)
    {
        return QProcess::execute(QStringLiteral("kill"),
                                 {QString::fromLatin1(name), QString::number(m_process.processId())}) == 0;
    }
    // Frozen: stopped by the kernel, not only signalled (a loaded machine delivers later).
    bool isStopped() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const int afterName = line.lastIndexOf(')');
        return afterName > 0 && line.mid(afterName + 2, 1) == "T";
    }
    ~SimulatorProgram()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        signal("-CONT");
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    uint16_t port() const { return m_port; }

  private:
    QProcess m_process;
    uint16_t m_port = 0;
};

} // namespace

class HandLinkTruthTest : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void slowControllerIsShownSlowWithControlsInReach_data();
    void slowControllerIsShownSlowWithControlsInReach();
    void silentControllerIsShownWhetherOrNotARequestWaits_data();
    void silentControllerIsShownWhetherOrNotARequestWaits();
    void timedOutRequestIsUnknownThenReadBack_data();
    void timedOutRequestIsUnknownThenReadBack();

  private:
    void openConnectedWindow(const QStringList& simulatorOptions);
    template <class T> T* child(const char* name) { return requiredChild<T>(m_window.get(), name); }
    bool handControlsEnabled()
    {
        for (const char* name : kHandButtons)
            if (!child<QPushButton>(name)->isEnabled())
                return false;
        return true;
    }

    std::unique_ptr<ZtRobotTestSupport::TempDataHome> m_home;
    std::unique_ptr<BoxAnswerer> m_boxes;
    std::unique_ptr<SimulatorProgram> m_controller;
    std::unique_ptr<FingerConfigWidget> m_window;
};

void HandLinkTruthTest::initTestCase()
{
    QVERIFY(ApplicationStartup::applyTheme(*qApp));
}

void HandLinkTruthTest::init()
{
    m_home = std::make_unique<ZtRobotTestSupport::TempDataHome>();
    m_boxes = std::make_unique<BoxAnswerer>();
    DataSetManager dataSets;
    dataSets.addDataSet("抓取");
    dataSets.getDataSet(0)->addData(FingerData(10, 20, 30, 40, 50, 60, 70, 500));
    dataSets.getDataSet(0)->addData(FingerData(45, 60, 75, 90, 105, 30, 20, 800));
    QVERIFY(QDir().mkpath(QFileInfo(m_home->configPath()).path()));
    ConfigManager config;
    QVERIFY(config.saveConfig(m_home->configPath(), dataSets));
}

void HandLinkTruthTest::cleanup()
{
    m_window.reset();
    m_controller.reset();
    QCOMPARE(m_boxes->unexpected(), 0);
    m_boxes.reset();
    m_home.reset();
}

void HandLinkTruthTest::openConnectedWindow(const QStringList& simulatorOptions)
{
    m_controller = std::make_unique<SimulatorProgram>();
    QVERIFY(m_controller->start(simulatorOptions));
    m_boxes->clickButton(QStringLiteral("确定")); // "系统就绪"
    m_window = std::make_unique<FingerConfigWidget>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>("label_statusValue")->text(), QStringLiteral("未连接 - 右手可用"),
                              kReadyTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->hardware()->isBusy(), kReadyTimeoutMs);
    m_boxes->clickButton(QStringLiteral("确定")); // "连接成功"
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>("pushButton_connectHardware")->isEnabled(), kReadyTimeoutMs);
    clickButton(m_window.get(), "pushButton_connectHardware");
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("连接成功"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->hardware()->isBusy(), kReadyTimeoutMs);
}

void HandLinkTruthTest::slowControllerIsShownSlowWithControlsInReach_data()
{
    QTest::addColumn<int>("answerMs");
    QTest::newRow("450 ms") << 450;
    QTest::newRow("1.5 s") << 1500;
}

void HandLinkTruthTest::slowControllerIsShownSlowWithControlsInReach()
{
    QFETCH(int, answerMs);
    openConnectedWindow({QStringLiteral("--delay-ms"), QString::number(answerMs)});
    if (QTest::currentTestFailed())
        return;
    LinkHealthWidget* link = m_window->linkHealth();
    QLabel* status = child<QLabel>("label_statusValue");

    // Every reading of the link while the window sits idle through the library's own
    // questions (each answered slowly), and while a test pose waits for its slow answer.
    int readings = 0;
    QStringList wrong;
    const auto judge = [&] {
        ++readings;
        if (link->text().contains(QStringLiteral("无应答")) ||
            status->text() != QStringLiteral("已连接 - 右手"))
            wrong << link->text() + QStringLiteral(" | ") + status->text();
        else if (!m_window->hardware()->isBusy() && !handControlsEnabled())
            wrong << QStringLiteral("hand controls disabled while idle");
    };
    QObject::connect(m_window->hardware()->linkMonitor(), &LinkHealthMonitor::healthChanged, this, judge);
    const uint64_t sentBefore = link->health().requestsSent;
    // Two of the library's idle questions and their answers.
    QTRY_VERIFY_WITH_TIMEOUT(link->health().requestsSent >= sentBefore + 2 && link->health().awaitedMs == 0 &&
                                 link->health().requestsCompleted + link->health().timeouts ==
                                     link->health().requestsSent,
                             kReadyTimeoutMs);
    m_boxes->clickButton(QStringLiteral("确定"));
    clickButton(m_window.get(), "pushButton_testPosition");
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kReadyTimeoutMs);
    QCOMPARE(m_boxes->lastSeen().title, QStringLiteral("测试成功"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    QVERIFY(readings > 10);

    // Slow, with its round trip: not dead.
    QTRY_VERIFY(link->text().startsWith(QStringLiteral("链路 较慢 · RTT ")));
    QVERIFY2(link->health().roundTripMedianMs >= answerMs, qPrintable(link->text()));
    QVERIFY(handControlsEnabled());
    if (answerMs == 1500)
        saveDocPictureAt1366x768(*m_window, "window-slow-controller-1366x768");
}

void HandLinkTruthTest::silentControllerIsShownWhetherOrNotARequestWaits_data()
{
    QTest::addColumn<bool>("requestPending");
    QTest::newRow("nothing pending") << false;
    QTest::newRow("test pose pending") << true;
}

void HandLinkTruthTest::silentControllerIsShownWhetherOrNotARequestWaits()
{
#ifdef Q_OS_WIN
    QSKIP("the simulator program is frozen with SIGSTOP, which Windows does not have");
#endif
    QFETCH(bool, requestPending);
    openConnectedWindow({});
    if (QTest::currentTestFailed())
        return;
    LinkHealthWidget* link = m_window->linkHealth();
    QLabel* status = child<QLabel>("label_statusValue");
    // The controller is heard from now (the last answer is in), then freezes.
    QTRY_VERIFY(link->health().state == LinkHealth::State::Up && link->health().silentMs < 1000);
    QElapsedTimer frozen;
    frozen.start();
    QVERIFY(m_controller->signal("-STOP"));
    QTRY_VERIFY(m_controller->isStopped());
    if (requestPending) {
        m_boxes->clickButton(QStringLiteral("确定")); // the test's failure, after the time-out
        clickButton(m_window.get(), "pushButton_testPosition");
        QVERIFY(m_window->hardware()->isBusy());
    }
    QTRY_VERIFY_WITH_TIMEOUT(link->text().contains(QStringLiteral("无应答 ")), kSilenceShownMs);
    qInfo("silence shown %lld ms after the controller froze", static_cast<long long>(frozen.elapsed()));
    QVERIFY2(status->text().startsWith(QStringLiteral("无应答 ")), qPrintable(status->text()));
    QVERIFY(m_window->statusBar()->text().startsWith(QStringLiteral("控制器无应答 ")));
    QVERIFY(!child<QPushButton>("pushButton_testPosition")->isEnabled());

    QVERIFY(m_controller->signal("-CONT"));
    QTRY_VERIFY_WITH_TIMEOUT(!link->text().contains(QStringLiteral("无应答")), kTimedOutRequestMs);
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("已连接 - 右手"), kTimedOutRequestMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kTimedOutRequestMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->hardware()->isBusy(), kTimedOutRequestMs);
    QVERIFY(handControlsEnabled());
}

void HandLinkTruthTest::timedOutRequestIsUnknownThenReadBack_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("confirmations");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("test pose") << "pushButton_testPosition" << 0 << QStringLiteral("测试失败")
                               << QStringLiteral("设置手指位置失败: 接收协议超时 (-6)")
                               << QStringLiteral("已读回 - 测试当前位置已执行：手部位置与发送的一致");
    QTest::newRow("send") << "pushButton_sendToHardware" << 1 << QStringLiteral("发送失败")
                          << QStringLiteral("发送数据失败: -6 (接收协议超时)")
                          << QStringLiteral("已读回 - 发送数据集已执行：手部Preset与数据集一致 (2个数据)");
}

void HandLinkTruthTest::timedOutRequestIsUnknownThenReadBack()
{
#ifdef Q_OS_WIN
    QSKIP("the simulator program is frozen with SIGSTOP, which Windows does not have");
#endif
    QFETCH(QString, button);
    QFETCH(int, confirmations);
    QFETCH(QString, title);
    QFETCH(QString, failure);
    QFETCH(QString, readBack);
    // The hand is where it was told at once, so what is read back is what it did.
    openConnectedWindow({QStringLiteral("--instant")});
    if (QTest::currentTestFailed())
        return;
    auto* session = m_window->findChild<HandSession*>();
    QVERIFY(session);
    QStringList statusLines;
    connect(session, &HandSession::statusMessage, this,
            [&statusLines](const QString& line) { statusLines << line; });

    // Frozen with the request on its way: it times out, and the controller carries it out
    // when it goes on.
    QVERIFY(m_controller->signal("-STOP"));
    QTRY_VERIFY(m_controller->isStopped());
    for (int i = 0; i < confirmations; ++i)
        m_boxes->clickButton(QStringLiteral("确定"));
    m_boxes->clickButton(QStringLiteral("确定"));
    clickButton(m_window.get(), button.toLatin1().constData());
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->allAnswered(), kTimedOutRequestMs);
    QCOMPARE(m_boxes->lastSeen().title, title);
    // The failure as the library gave it, and that the result is unknown.
    QCOMPARE(m_boxes->lastSeen().text, failure + QStringLiteral("\n\n") + HandSession::unknownResultNote());
    QVERIFY(session->hasUnsettledResult());
    QVERIFY2(statusLines.last().startsWith(QStringLiteral("结果未知 - ")), qPrintable(statusLines.last()));
    QVERIFY(m_window->linkHealth()->text().contains(QStringLiteral("无应答 ")));
    saveDocPictureAt1366x768(*m_window, button == QLatin1String("pushButton_testPosition")
                                            ? "window-result-unknown-1366x768"
                                            : "window-send-unknown-1366x768");

    QVERIFY(m_controller->signal("-CONT"));
    QTRY_VERIFY_WITH_TIMEOUT(statusLines.contains(readBack), kTimedOutRequestMs);
    QVERIFY(!session->hasUnsettledResult());
    QTRY_VERIFY(!m_window->hardware()->isBusy());
    QCOMPARE(m_window->statusBar()->text(), statusLines.last());
    QCOMPARE(child<QLabel>("label_statusValue")->text(), QStringLiteral("已连接 - 右手"));
    QVERIFY(handControlsEnabled());
    if (button == QLatin1String("pushButton_testPosition"))
        saveDocPictureAt1366x768(*m_window, "window-result-read-back-1366x768");
}

QTEST_MAIN(HandLinkTruthTest)
#include "hand_link_truth_test.moc"
