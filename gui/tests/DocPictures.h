#pragma once

#include "app/ApplicationStartup.h"
#include "app/SnapshotDemo.h"
#include "window/FingerConfigWidget.h"

#include <QApplication>
#include <QDir>
#include <QString>
#include <QWidget>

// Pictures of the window for the documentation, taken by the tests at the moments they show:
// written only when ZTROBOT_DOC_PICTURES names a folder, e.g.
//   ZTROBOT_DOC_PICTURES=$PWD/docs ctest -R gui_hand_control_e2e_test
inline void saveDocPicture(QWidget& window, const char* name)
{
    const QString folder = qEnvironmentVariable("ZTROBOT_DOC_PICTURES");
    if (folder.isEmpty())
        return;
    const QString file = QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (!SnapshotDemo::render(window).save(file, "PNG"))
        qWarning("could not write %s", qPrintable(file));
}

// The same, with the program's theme, the window filling a 1366x768 screen above a 40 px
// taskbar; the window keeps that size afterwards and the application its style sheet.
inline void saveDocPictureAt1366x768(FingerConfigWidget& window, const char* name)
{
    if (qEnvironmentVariable("ZTROBOT_DOC_PICTURES").isEmpty())
        return;
    const QString styleSheet = qApp->styleSheet();
    ApplicationStartup::applyTheme(*qApp);
    window.resize(1366, 768 - 40);
    QCoreApplication::processEvents();
    saveDocPicture(window, name);
    qApp->setStyleSheet(styleSheet);
}
