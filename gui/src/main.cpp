#include "app/ApplicationStartup.h"
#include "model/ConfigManager.h"
#include "widgets/FingerConfigWidget.h"

#include <QApplication>
#include <QDebug>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

namespace {

// Headless runs ask for a picture of the window through this variable (the program
// has no command-line options of its own).
const char* const kSnapshotVariable = "ZTROBOT_HANDCONTROL_SNAPSHOT";

// Written through a temporary file, so a script waiting for the picture never reads half of it.
void grabWindow(QWidget& window, const QString& file)
{
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && window.grab().save(&out, "PNG") && out.commit())
        std::printf("Window rendered to %s\n", qPrintable(file));
    else
        std::printf("Could not write the window picture to %s (%s): check that its folder exists and is writable\n",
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
    if (!snapshot.isEmpty())
        QTimer::singleShot(0, &window, [&window, snapshot] { grabWindow(window, snapshot); });

    return application.exec();
}
