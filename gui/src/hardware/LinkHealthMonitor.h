// LinkHealthMonitor: reads the link's health from the library at a steady pace.
#pragma once

#include "LinkHealth.h"

#include <QObject>
#include <QTimer>

struct SZtRobotMovementLinkStats;

// Reads the movement library's link statistics a few times a second and reports them as the
// window shows them: the one source of the window's knowledge whether the controller answers.
// The read never waits on the controller (it copies counters), so it runs on the GUI thread.
// GUI thread only.
class LinkHealthMonitor : public QObject
{
    Q_OBJECT

  public:
    static constexpr int kPollIntervalMs = 100;
    // A controller that was asked something (a request is awaited) and says nothing for this
    // long plus its answer time did not answer. The window asks for the hands' states every
    // 2 s while the controller answers, so an idle link is asked too.
    static constexpr uint32_t kIdleProbeAfterMs = 2000;
    // The answer time: twice the controller's 99th-percentile round trip, at least this (the
    // library's quiet figure is refreshed a few times a second): a slow controller is slow,
    // not silent.
    static constexpr double kLateFloorMs = 150.0;

    explicit LinkHealthMonitor(QObject* parent = nullptr);

    // Polls while the library runs; stop() before the library stops.
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    const LinkHealth& health() const { return m_health; }

    // The window's figures from the library's (microseconds to milliseconds) and its
    // judgement of them; the state is Starting until the link has stood once.
    static LinkHealth fromStatistics(const SZtRobotMovementLinkStats& statistics, bool everConnected);
    // How long the controller may say nothing before it counts as silent.
    static double silentAfterMs(const LinkHealth& health);

  public slots:
    void poll();

  signals:
    void healthChanged(const LinkHealth& health);

  private:
    QTimer m_timer;
    LinkHealth m_health;
    bool m_everConnected = false;
};
