// ApplicationStartup: the program's start-up steps (high-DPI, identity, theme, data folder).
#pragma once

#include <QString>

class QApplication;

// Steps of the program's start, kept apart from main so tests can run them.
namespace ApplicationStartup {

extern const char* const kThemeResource;
extern const char* const kThemeFallback;

// Qt reads these only while no application object exists yet.
void setHighDpiAttributes();
void setApplicationIdentity();
// Installs the first style sheet of the two paths that exists and opens; true when one did.
bool applyTheme(QApplication& application, const QString& resourcePath = QLatin1String(kThemeResource),
                const QString& fallbackPath = QLatin1String(kThemeFallback));
// Qt's own texts (its dialogs' buttons, the context menus of text fields) in Chinese, from
// the system's Qt translations (qtbase_zh_CN.qm in Qt's translations folder). False when
// they are not installed: Qt's English texts remain and everything else works.
bool installQtTranslations(QApplication& application);
// Creates the application-data folder when missing and returns its path.
QString ensureDataFolder();

} // namespace ApplicationStartup
