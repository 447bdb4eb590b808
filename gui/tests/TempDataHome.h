#pragma once

#include <QString>
#include <QTemporaryDir>

// Points Qt's application-data folder at a fresh temporary folder (XDG_DATA_HOME) and
// sets the program's identity, so a test never sees the user's real data folder.
class TempDataHome
{
  public:
    TempDataHome();
    ~TempDataHome();
    QString configPath() const;
    QString path() const { return m_dir.path(); }

  private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};
