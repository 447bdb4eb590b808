#include "app/ApplicationStartup.h"
#include "hardware/ZtRobotHardwareInterface.h"
#include "model/ConfigManager.h"
#include "widgets/FingerConfigWidget.h"

#include <QApplication>
#include <QDebug>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

namespace {

// Headless runs ask for a picture of the window through this variable (the program
// has no command-line options of its own).
const char* const kSnapshotVariable = "ZTROBOT_HANDCONTROL_SNAPSHOT";
// Without a controller the picture is taken anyway after this long.
constexpr int kSnapshotDeadlineMs = 5000;
const char* const kFullyReadyStatus = "系统完全就绪";

// The window with any box open over it, as the operator sees it.
QPixmap renderWindow(QWidget& window)
{
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    for (QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (topLevel == &window || !topLevel->isVisible() || topLevel->parentWidget() != &window)
            continue;
        // A top-level box paints no background of its own into a grab: the platform does.
        const QRect area(topLevel->geometry().topLeft() - window.geometry().topLeft(), topLevel->size());
        painter.fillRect(area, topLevel->palette().window());
        painter.drawPixmap(area.topLeft(), topLevel->grab());
        painter.setPen(QColor(70, 130, 180));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    return picture;
}

// Written through a temporary file, so a script waiting for the picture never reads half of it.
void grabWindow(QWidget& window, const QString& file)
{
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && renderWindow(window).save(&out, "PNG") && out.commit())
        std::printf("Window rendered to %s\n", qPrintable(file));
    else
        std::printf(
            "Could not write the window picture to %s (%s): check that its folder exists and is writable\n",
            qPrintable(file), qPrintable(out.errorString()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    ApplicationStartup::setHighDpiAttributes();
    QApplication application(argc, argv);
    ApplicationStartup::setApplicationIdentity();
    ApplicationStartup::applyTheme(application);

    const QString dataFolder = ApplicationStartup::ensureDataFolder();
    const QString configPath = ConfigManager::defaultConfigPath();
    qDebug() << "应用程序数据目录:" << dataFolder;
    qDebug() << "配置文件路径:" << configPath;

    FingerConfigWidget window;
    window.show();

    const QString snapshot = qEnvironmentVariable(kSnapshotVariable);
    bool snapshotTaken = false;
    auto takeSnapshot = [&window, &snapshotTaken, snapshot] {
        if (snapshotTaken)
            return;
        snapshotTaken = true;
        grabWindow(window, snapshot);
    };
    if (!snapshot.isEmpty()) {
        // Queued behind the window's own status slot, so the picture shows the ready status.
        QObject::connect(
            window.hardware(), &ZtRobotHardwareInterface::systemStatusChanged, &window,
            [takeSnapshot](const QString& status) {
                if (status.startsWith(QString::fromUtf8(kFullyReadyStatus)))
                    takeSnapshot();
            },
            Qt::QueuedConnection);
        QTimer::singleShot(kSnapshotDeadlineMs, &window, takeSnapshot);
    }

    return application.exec();
}
