#pragma once

// For the Qt test programs: Qt's application-data folder in a fresh temporary folder.

#include <ZtRobotTestSupport/TestSupport.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

namespace ZtRobotTestSupport {

// Points Qt's application-data folder at a new temporary folder (XDG_DATA_HOME) and sets
// the program's identity, so a test never sees the user's real data folder; puts the
// variable back and removes the folder when it goes. file() names a scratch file in the
// same temporary folder, outside the data folder.
class TempDataHome
{
  public:
    TempDataHome()
        : m_dir("ztrobot-data"), m_previous(qgetenv("XDG_DATA_HOME")),
          m_hadPrevious(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(path()));
        QCoreApplication::setApplicationName(QStringLiteral("razizazi"));
        QCoreApplication::setOrganizationName(QStringLiteral("ZentorRobot"));
    }
    ~TempDataHome()
    {
        if (m_hadPrevious)
            qputenv("XDG_DATA_HOME", m_previous);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    TempDataHome(const TempDataHome&) = delete;
    TempDataHome& operator=(const TempDataHome&) = delete;

    QString path() const { return QString::fromStdString(m_dir.Path()); }
    QString dataFolder() const { return QDir(path()).filePath(QStringLiteral("ZentorRobot/razizazi")); }
    QString configPath() const { return QDir(dataFolder()).filePath(QStringLiteral("finger_config.json")); }
    QString file(const QString& name) const { return QDir(path()).filePath(name); }

  private:
    CZtTempDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace ZtRobotTestSupport
