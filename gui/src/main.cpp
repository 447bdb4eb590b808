// ZtRobotHandControl's main: the start-up steps, then the window.
#include "app/ApplicationStartup.h"
#include "app/SnapshotDemo.h"
#include "window/FingerConfigWidget.h"

#include <ZtRobotPoseData/ConfigManager.h>

#include <QApplication>
#include <QDebug>

int main(int argc, char* argv[])
{
    // These attributes have to be set before the QApplication exists, because Qt reads them when
    // the application object is built.
    ApplicationStartup::setHighDpiAttributes();
    QApplication application(argc, argv);
    ApplicationStartup::setApplicationIdentity();
    ApplicationStartup::applyTheme(application);
    // A missing Qt translation is only logged, and start-up goes on; Qt's own dialogs then show in
    // English.
    if (!ApplicationStartup::installQtTranslations(application))
        qDebug() << "未找到Qt的中文翻译 (qttranslations5-l10n)，Qt自带的对话框使用英文";

    const QString dataFolder = ApplicationStartup::ensureDataFolder();
    const QString configPath = ConfigManager::defaultConfigPath();
    qDebug() << "应用程序数据目录:" << dataFolder;
    qDebug() << "配置文件路径:" << configPath;

    FingerConfigWidget window;
    window.show();
    SnapshotDemo::startIfAsked(window);

    // The event loop runs until the last window closes, and its return code becomes the process's
    // exit code.
    return application.exec();
}
