#pragma once

#include "app/SnapshotDemo.h"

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
