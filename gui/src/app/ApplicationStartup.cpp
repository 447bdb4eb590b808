// ApplicationStartup: the program's start-up steps (high-DPI, identity, theme, data folder).
#include "ApplicationStartup.h"

#include <ZtRobotKernel/ZtRobotVersion.h>
#include <ZtRobotPoseData/ConfigManager.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTextStream>
#include <QTranslator>

namespace ApplicationStartup {

// The ":/" prefix names a compiled-in Qt resource; the fallback is a relative path, so QFile
// resolves it against the working directory.
const char* const kThemeResource = ":/styles/dark_cyber_theme.qss";
const char* const kThemeFallback = "styles/dark_cyber_theme.qss";

void setHighDpiAttributes()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
}

void setApplicationIdentity()
{
    // Qt derives QSettings and QStandardPaths per-user locations from the application and
    // organization names.
    QCoreApplication::setApplicationName(QStringLiteral("razizazi"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZTROBOT_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("ZtRobotHandControl"));
    QCoreApplication::setOrganizationName(QStringLiteral("ZentorRobot"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("zentorrobot.local"));
}

bool applyTheme(QApplication& application, const QString& resourcePath, const QString& fallbackPath)
{
    // The fallback is used only when the resource is missing; a resource that exists but fails to
    // open returns false without trying the fallback.
    QFile file(QFile::exists(resourcePath) ? resourcePath : fallbackPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    // Decodes as UTF-8 whatever the system locale is.
    stream.setCodec("UTF-8");
    application.setStyleSheet(stream.readAll());
    return true;
}

bool installQtTranslations(QApplication& application)
{
    // Parented to the application, so an installed translator lives as long as it does; on failure
    // it is deleted explicitly.
    auto* translator = new QTranslator(&application);
    // Beside the program where it ships them (Windows), else where the system's Qt keeps them.
    const QStringList folders = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::location(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        // The first folder holding the file wins, and the result is whatever installTranslator
        // reports.
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder))
            return application.installTranslator(translator);
    }
    delete translator;
    return false;
}

QString ensureDataFolder()
{
    // Everything here is delegated to ConfigManager.
    return ConfigManager::dataFolder();
}

} // namespace ApplicationStartup
