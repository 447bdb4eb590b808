// Measures how long the operator's window blocks its GUI thread for one hand request
// (connect, test the current pose, send a 40-pose dataset, clear the preset, switch hands)
// against the controller simulator on loopback: once with the controller answering, once
// with it stalled so that every request waits for the library's 5 s time-out. The requests
// run on the hardware interface's worker thread. The GUI thread's longest block is its
// longest stretch between waking up in its event loop and going back to wait there (the
// event dispatcher's awake and aboutToBlock), the click's own handling included, printed
// against one frame at 60 Hz. Beside it: the longest gap between the ticks of a 1 ms timer
// on the GUI thread, which also counts the time the thread waited for a CPU (high on a
// loaded machine).
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise; its data folder
// is a temporary one.
#include "hardware/ZtRobotHardwareInterface.h"
#include "window/FingerConfigWidget.h"

#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kAnsweredRounds = 100;
constexpr int kStalledRounds = 3;
constexpr int kReadyTimeoutMs = 15000;
// Longer than the library's 5 s time-out: every request waits for it.
constexpr uint32 kStallMs = 7000;
constexpr int kResultTimeoutMs = 20000;
constexpr int kTickMs = 1;

bool writeProfile(uint16_t port)
{
    QSaveFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Profile.ini")));
    const QByteArray text = QStringLiteral("[NetWork]\nServer=127.0.0.1\nPort=%1\n").arg(port).toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

struct SRound
{
    double longestBlockMs = 0; // the GUI thread's longest stretch away from its wait
    double longestTickGapMs = 0;
    double resultMs = 0; // from the click to the result on the GUI thread
};

// One action: starts it, then runs the GUI thread's event loop until its result is in.
bool runRound(ZtRobotHardwareInterface* hardware, const std::function<bool()>& start, SRound* round)
{
    bool done = false;
    const QMetaObject::Connection finished =
        QObject::connect(hardware, &ZtRobotHardwareInterface::requestFinished, [&done] { done = true; });
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer clock;
    clock.start();
    const bool started = start();
    double longestBlock = clock.nsecsElapsed() / 1e6;
    qint64 awakeAt = -1;
    const QMetaObject::Connection awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake,
                                                           [&] { awakeAt = clock.nsecsElapsed(); });
    const QMetaObject::Connection aboutToBlock =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
            if (awakeAt >= 0)
                longestBlock = std::max(longestBlock, (clock.nsecsElapsed() - awakeAt) / 1e6);
            awakeAt = -1;
        });
    qint64 lastTick = clock.nsecsElapsed();
    double longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, (now - lastTick) / 1e6);
        lastTick = now;
    });
    ticker.start();
    while (started && !done && clock.elapsed() < kResultTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    QObject::disconnect(awake);
    QObject::disconnect(aboutToBlock);
    QObject::disconnect(finished);
    round->longestBlockMs = longestBlock;
    round->longestTickGapMs = longestGap;
    round->resultMs = clock.nsecsElapsed() / 1e6;
    return started && done;
}

void measure(const char* name, int rounds, ZtRobotHardwareInterface* hardware,
             const std::function<bool()>& start)
{
    std::vector<double> blocks;
    std::vector<double> gaps;
    std::vector<double> results;
    for (int i = 0; i < rounds; ++i) {
        SRound round;
        if (!runRound(hardware, start, &round)) {
            std::printf("%-30s failed to start or finish: %s\n", name, qPrintable(hardware->lastError()));
            return;
        }
        blocks.push_back(round.longestBlockMs);
        gaps.push_back(round.longestTickGapMs);
        results.push_back(round.resultMs);
    }
    std::sort(blocks.begin(), blocks.end());
    std::sort(results.begin(), results.end());
    const double worst = blocks.back();
    std::printf(
        "%-30s GUI block median %6.3f ms  max %6.3f ms  max/frame %.3f %-4s | tick gap max %7.2f ms | "
        "result after median %7.1f ms\n",
        name, blocks[blocks.size() / 2], worst, worst / kFrameMs, worst < kFrameMs ? "ok" : "OVER",
        *std::max_element(gaps.begin(), gaps.end()), results[results.size() / 2]);
}

void measureAll(ZtRobotHardwareInterface* hardware, int rounds, bool stalled,
                ZtRobotSim::ControllerSimulator& sim)
{
    const FingerData pose(90, 45, 45, 45, 45, 30, 20, 500);
    const std::vector<FingerData> dataSet(FingerConfigWidget::kMaxPoses, pose);
    // The actions that keep the hand enabled first: a stalled enable forgets the hand.
    const auto connectRight = [hardware] { return hardware->connectHand(true); };
    if (stalled)
        sim.SetResponseDelay(kStallMs);
    else
        measure("connect (enable) right hand", rounds, hardware, connectRight);
    measure("test current position", rounds, hardware,
            [hardware, pose] { return hardware->testCurrentPosition(pose); });
    measure("send 40-pose dataset", rounds, hardware,
            [hardware, dataSet] { return hardware->sendDataSequence(dataSet); });
    measure("clear preset", rounds, hardware, [hardware] { return hardware->clearPreset(true); });
    bool right = true;
    measure("switch hand (release+enable)", rounds, hardware, [hardware, &right] {
        right = !right;
        return hardware->connectHand(right);
    });
    if (stalled)
        measure("connect (enable) right hand", rounds, hardware, connectRight);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZentorRobot"));
    QCoreApplication::setApplicationName(QStringLiteral("razizazi"));

    ZtRobotSim::ControllerSimulator simulator;
    ZtRobotSim::SimDeviceModel model(simulator);
    if (!simulator.Start(0) || !writeProfile(simulator.Port())) {
        std::printf("could not start the controller simulator on 127.0.0.1 or write Profile.ini beside this "
                    "program\n");
        return 1;
    }
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    int result = 1;
    {
        // The window's own hardware interface, without the window's boxes.
        auto* hardware = new ZtRobotHardwareInterface(&application);
        if (!hardware->initialize()) {
            std::printf("the movement library did not start: %s\n", qPrintable(hardware->lastError()));
            return 1;
        }
        QElapsedTimer ready;
        ready.start();
        while (!hardware->isSystemReady() && ready.elapsed() < kReadyTimeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The first reads of both hands after readiness.
        while (hardware->isBusy() && ready.elapsed() < kReadyTimeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (hardware->isSystemReady()) {
            std::printf("GUI thread's longest block per hand request (timer ticks every %d ms) against one "
                        "frame at 60 Hz (%.2f ms); simulator on loopback\n",
                        kTickMs, kFrameMs);
            std::printf("controller answering, %d rounds each:\n", kAnsweredRounds);
            measureAll(hardware, kAnsweredRounds, false, simulator);
            std::printf(
                "controller stalled (replies after %u ms, requests wait for the 5 s time-out), %d rounds "
                "each:\n",
                kStallMs, kStalledRounds);
            measureAll(hardware, kStalledRounds, true, simulator);
            simulator.SetResponseDelay(0);
            result = 0;
        } else {
            std::printf("the system did not become ready within %d ms\n", kReadyTimeoutMs);
        }
        delete hardware;
    }
    simulator.Stop();
    return result;
}
