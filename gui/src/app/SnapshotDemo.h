// SnapshotDemo: the program's snapshot mode, which saves a picture of the window (the program stays open).
#pragma once

#include "hardware/ZtRobotHandRequest.h"

#include <QObject>
#include <QPixmap>
#include <QString>

class FingerConfigWidget;
class QMessageBox;

// The demo's picture of the window for headless runs: when the environment names a file
// (ZTROBOT_HANDCONTROL_SNAPSHOT; the program has no command-line options of its own), the
// window is rendered there once the movement library reports the system ready, or after a
// deadline when no controller answers.
//
// With ZTROBOT_HANDCONTROL_SNAPSHOT_SEND naming a dataset, the demo first does what an
// operator does to send it, through the window's own buttons: it chooses the dataset, clicks
// "连接硬件", then "发送到硬件", and answers every box with its accepting button. The picture
// is taken while the send's result box is open. Each step and box is printed, so a script can
// follow it (an installed program checked against a simulator). GUI thread only.
class SnapshotDemo : public QObject
{
    Q_OBJECT

  public:
    static constexpr const char* kVariable = "ZTROBOT_HANDCONTROL_SNAPSHOT";
    // Optional: the screen the picture shows the window on, "<width>x<height>" (such as
    // 1366x768): the window is sized as it opens on that screen above a 40 px taskbar.
    static constexpr const char* kScreenVariable = "ZTROBOT_HANDCONTROL_SNAPSHOT_SCREEN";
    static constexpr int kTaskbarHeight = 40;
    // The dataset to connect and send before the picture (optional).
    static constexpr const char* kSendVariable = "ZTROBOT_HANDCONTROL_SNAPSHOT_SEND";
    // Without a controller the picture is taken anyway after this long.
    static constexpr int kDeadlineMs = 5000;
    // The same for a demo that sends: a slow start under an emulator has time.
    static constexpr int kSendDeadlineMs = 90000;

    // Starts a demo for the window when the variable is set; returns null otherwise.
    static SnapshotDemo* startIfAsked(FingerConfigWidget& window);

    SnapshotDemo(FingerConfigWidget& window, const QString& file, const QString& sendDataSet = QString());

    // The window with any box open over it, as the operator sees it.
    static QPixmap render(QWidget& window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class Step
    {
        WaitingForController,
        Connecting,
        Sending,
        Sent,
    };

    void take();
    void startSending();
    void onRequestFinished(EZtHandRequestKind kind, bool ok, const QString& error);
    void answer(QMessageBox* box);
    // Clicks the window's button now, or once it is enabled.
    void clickWhenEnabled(const QString& name);
    void say(const QString& line);

    FingerConfigWidget& m_window;
    QString m_file;
    QString m_sendDataSet;
    Step m_step = Step::WaitingForController;
    QString m_pendingClick; // the button clicked once it is enabled
    int m_sendBoxes = 0;    // the boxes opened since the send was clicked
    bool m_taken = false;
};
