// LinkHealthMonitor: reads the link's health from the library at a steady pace.
#pragma once

#include "LinkHealth.h"

#include <QObject>
#include <QTimer>

struct SZtRobotMovementLinkStats;

// Reads the movement library's link statistics a few times a second and reports them as the
// window shows them. The read never waits on the controller (it copies counters), so it runs
// on the GUI thread. GUI thread only.
class LinkHealthMonitor : public QObject
{
    Q_OBJECT

  public:
    static constexpr int kPollIntervalMs = 500;

    explicit LinkHealthMonitor(QObject* parent = nullptr);

    // Polls while the library runs; stop() before the library stops.
    void start();
    void stop();
    const LinkHealth& health() const { return m_health; }

    // The window's figures from the library's (microseconds to milliseconds); the state is
    // Starting until the link has stood once.
    static LinkHealth fromStatistics(const SZtRobotMovementLinkStats& statistics, bool everConnected);

  public slots:
    void poll();

  signals:
    void healthChanged(const LinkHealth& health);

  private:
    QTimer m_timer;
    LinkHealth m_health;
    bool m_everConnected = false;
};
