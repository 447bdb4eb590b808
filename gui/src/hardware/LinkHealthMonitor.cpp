// LinkHealthMonitor: reads the link's health from the library at a steady pace.
#include "LinkHealthMonitor.h"

#include <ZtRobotMovement/ZtRobotMovementLinkStats.h>

namespace {

constexpr double kMicrosecondsPerMillisecond = 1000.0;

} // namespace

LinkHealthMonitor::LinkHealthMonitor(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(kPollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &LinkHealthMonitor::poll);
}

void LinkHealthMonitor::start()
{
    m_timer.start();
    poll();
}

void LinkHealthMonitor::stop()
{
    m_timer.stop();
}

LinkHealth LinkHealthMonitor::fromStatistics(const SZtRobotMovementLinkStats& statistics, bool everConnected)
{
    LinkHealth health;
    health.haveStatistics = true;
    health.state = statistics.Connected ? LinkHealth::State::Up
                   : everConnected      ? LinkHealth::State::Lost
                                        : LinkHealth::State::Starting;
    health.roundTripMedianMs = statistics.RttMedianUs / kMicrosecondsPerMillisecond;
    health.roundTripP99Ms = statistics.RttP99Us / kMicrosecondsPerMillisecond;
    health.roundTripMaxMs = statistics.RttMaxUs / kMicrosecondsPerMillisecond;
    health.requestsSent = statistics.RequestsSent;
    health.requestsCompleted = statistics.RequestsCompleted;
    health.timeouts = statistics.RequestsTimedOut;
    health.linkFailures = statistics.RequestsLinkLost;
    health.reconnects = statistics.Reconnects;
    health.bytesIn = statistics.BytesIn;
    health.bytesOut = statistics.BytesOut;
    return health;
}

void LinkHealthMonitor::poll()
{
    SZtRobotMovementLinkStats statistics{};
    statistics.Size = sizeof(statistics);
    LinkHealth health;
    if (ZtRobotMovementGetLinkStats(&statistics)) {
        m_everConnected = m_everConnected || statistics.Connected != 0;
        health = fromStatistics(statistics, m_everConnected);
    }
    m_health = health;
    emit healthChanged(m_health);
}
