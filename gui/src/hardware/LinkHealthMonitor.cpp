// LinkHealthMonitor: reads the link's health from the library at a steady pace.
#include "LinkHealthMonitor.h"

#include <ZtRobotMovement/ZtRobotMovementLinkStats.h>

#include <algorithm>

namespace {

constexpr double kMicrosecondsPerMillisecond = 1000.0;
constexpr uint32_t kMillisecondsPerSecond = 1000;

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
    m_health = LinkHealth();
}

double LinkHealthMonitor::silentAfterMs(const LinkHealth& health)
{
    return kIdleProbeAfterMs + std::max(kLateFloorMs, 2.0 * health.roundTripP99Ms);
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
    health.silentMs = statistics.SilentMs;
    health.awaitedMs = statistics.AwaitedMs;
    health.lateAnswers = statistics.LateAnswers;
    if (health.state != LinkHealth::State::Up)
        return health;

    // Silent: something is awaited and nothing was heard for longer than the asking interval
    // plus the time the controller takes to answer.
    if (health.awaitedMs > 0 && health.silentMs >= silentAfterMs(health))
        health.unansweredSeconds = static_cast<int>(std::max(1u, health.silentMs / kMillisecondsPerSecond));
    health.slow = health.unansweredSeconds == 0 && statistics.RttSamples > 0 &&
                  health.roundTripMedianMs >= LinkHealth::kSlowRoundTripMs;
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
        // Silence ends when the controller speaks again, not when the library stops waiting
        // (a request that timed out leaves nothing awaited until the link's own probe goes
        // out): while no byte has come since, the controller stays silent.
        const bool stillSilent = health.state == LinkHealth::State::Up && m_health.unansweredSeconds > 0 &&
                                 health.silentMs >= m_health.silentMs;
        if (stillSilent && health.unansweredSeconds == 0) {
            health.unansweredSeconds =
                static_cast<int>(std::max(1u, health.silentMs / kMillisecondsPerSecond));
            health.slow = false;
        }
    }
    m_health = health;
    emit healthChanged(m_health);
}
