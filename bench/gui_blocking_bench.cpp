// Measures how long the operator's window blocks its GUI thread for one hand request
// (connect, test the current pose, send a 40-pose dataset, clear the preset) against the
// controller simulator on loopback, and prints each against the 5000 ms request time-out,
// the longest the window may stay frozen for one operator action.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise; its data folder
// is a temporary one.
#include "hardware/ZtRobotHardwareInterface.h"
#include "widgets/FingerConfigWidget.h"

#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kRequestTimeoutMs = 5000.0;
constexpr int kRounds = 200;
constexpr int kReadyTimeoutMs = 15000;

bool writeProfile(uint16_t port)
{
    QSaveFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Profile.ini")));
    const QByteArray text = QStringLiteral("[NetWork]\nServer=127.0.0.1\nPort=%1\n").arg(port).toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

void measure(const char* name, const std::function<bool()>& action)
{
    std::vector<double> samples;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!action()) {
            std::printf("%-30s failed\n", name);
            return;
        }
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    const double median = samples[samples.size() / 2];
    const double p99 = samples[samples.size() * 99 / 100];
    const double worst = samples.back();
    std::printf("%-30s median %7.3f ms  p99 %7.3f ms  max %7.3f ms  max/time-out %.5f\n", name, median, p99,
                worst, worst / kRequestTimeoutMs);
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
        if (hardware->isSystemReady()) {
            std::printf("GUI thread blocked per hand request, %d rounds each, simulator on loopback:\n",
                        kRounds);
            measure("connect (enable) right hand", [hardware] { return hardware->connectHand(true); });
            const FingerData pose(90, 45, 45, 45, 45, 30, 20, 500);
            measure("test current position",
                    [hardware, pose] { return hardware->testCurrentPosition(pose); });
            const std::vector<FingerData> dataSet(FingerConfigWidget::kMaxPoses, pose);
            measure("send 40-pose dataset",
                    [hardware, dataSet] { return hardware->sendDataSequence(dataSet); });
            measure("clear preset", [hardware] { return hardware->clearPreset(true); });
            bool right = true;
            measure("switch hand (release+enable)", [hardware, &right] {
                right = !right;
                return hardware->connectHand(right);
            });
            result = 0;
        } else {
            std::printf("the system did not become ready within %d ms\n", kReadyTimeoutMs);
        }
        delete hardware;
    }
    simulator.Stop();
    return result;
}
