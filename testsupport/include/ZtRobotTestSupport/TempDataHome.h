#pragma once

// For the Qt test programs: Qt's application-data folder in a fresh temporary folder.

#include <ZtRobotTestSupport/TestSupport.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

namespace ZtRobotTestSupport {

// Points Qt's application-data folder at a folder of the test's own and sets the program's
// identity, so a test never sees the user's real data folder; puts things back and removes
// the folder when it goes. file() names a scratch file in a temporary folder, outside the
// data folder.
//
// Where Qt takes the folder from XDG_DATA_HOME, that variable names a new temporary folder.
// On Windows Qt asks the system, so Qt's test mode moves the folder into a "qttest" folder
// below the user's application data, emptied when the test begins and ends: the test
// programs that use it there must not run at the same time (their CMake sets a resource
// lock).
class TempDataHome
{
  public:
    TempDataHome()
        : m_dir("ztrobot-data"), m_previous(qgetenv("XDG_DATA_HOME")),
          m_hadPrevious(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        QCoreApplication::setApplicationName(QStringLiteral("razizazi"));
        QCoreApplication::setOrganizationName(QStringLiteral("ZentorRobot"));
#ifdef _WIN32
        QStandardPaths::setTestModeEnabled(true);
        m_dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir(m_dataFolder).removeRecursively();
#else
        qputenv("XDG_DATA_HOME", QFile::encodeName(path()));
        m_dataFolder = QDir(path()).filePath(QStringLiteral("ZentorRobot/razizazi"));
#endif
    }
    ~TempDataHome()
    {
#ifdef _WIN32
        QDir(m_dataFolder).removeRecursively();
        QStandardPaths::setTestModeEnabled(false);
#else
        if (m_hadPrevious)
            qputenv("XDG_DATA_HOME", m_previous);
        else
            qunsetenv("XDG_DATA_HOME");
#endif
    }
    TempDataHome(const TempDataHome&) = delete;
    TempDataHome& operator=(const TempDataHome&) = delete;

    // The temporary folder (scratch files; the data folder's parent where XDG_DATA_HOME is used).
    QString path() const
    {
        return QString::fromStdString(m_dir.Path());
    }
    QString dataFolder() const
    {
        return m_dataFolder;
    }
    QString configPath() const
    {
        return QDir(dataFolder()).filePath(QStringLiteral("finger_config.json"));
    }
    QString file(const QString& name) const
    {
        return QDir(path()).filePath(name);
    }

  private:
    CZtTempDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
    QString m_dataFolder;
};

} // namespace ZtRobotTestSupport
