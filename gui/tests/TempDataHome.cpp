/*
 * Points Qt's data folder (XDG_DATA_HOME) at a temporary folder while the object lives and names
 * the program, so configPath lies under the organisation and program folders just set; the
 * destructor puts the variable back.
 */
#include "TempDataHome.h"

#include <QCoreApplication>
#include <QDir>

TempDataHome::TempDataHome()
    : m_previous(qgetenv("XDG_DATA_HOME")), m_hadPrevious(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
    QCoreApplication::setApplicationName(QStringLiteral("razizazi"));
    QCoreApplication::setOrganizationName(QStringLiteral("ZentorRobot"));
}

TempDataHome::~TempDataHome()
{
    // A variable that was not set before is unset again rather than left empty.
    if (m_hadPrevious)
        qputenv("XDG_DATA_HOME", m_previous);
    else
        qunsetenv("XDG_DATA_HOME");
}

QString TempDataHome::configPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("ZentorRobot/razizazi/finger_config.json"));
}
