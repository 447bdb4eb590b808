// SnapshotDemo: the program's snapshot mode, which saves a picture of the window and quits.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

class FingerConfigWidget;

// The demo's picture of the window for headless runs: when the environment names a file
// (ZTROBOT_HANDCONTROL_SNAPSHOT; the program has no command-line options of its own), the
// window is rendered there once the movement library reports the system ready, or after a
// deadline when no controller answers. GUI thread only.
class SnapshotDemo : public QObject
{
    Q_OBJECT

  public:
    static constexpr const char* kVariable = "ZTROBOT_HANDCONTROL_SNAPSHOT";
    // Optional: the screen the picture shows the window on, "<width>x<height>" (such as
    // 1366x768): the window is sized as it opens on that screen above a 40 px taskbar.
    static constexpr const char* kScreenVariable = "ZTROBOT_HANDCONTROL_SNAPSHOT_SCREEN";
    static constexpr int kTaskbarHeight = 40;
    // Without a controller the picture is taken anyway after this long.
    static constexpr int kDeadlineMs = 5000;

    // Starts a demo for the window when the variable is set; returns null otherwise.
    static SnapshotDemo* startIfAsked(FingerConfigWidget& window);

    SnapshotDemo(FingerConfigWidget& window, const QString& file);

    // The window with any box open over it, as the operator sees it.
    static QPixmap render(QWidget& window);

  private:
    void take();

    FingerConfigWidget& m_window;
    QString m_file;
    bool m_taken = false;
};
