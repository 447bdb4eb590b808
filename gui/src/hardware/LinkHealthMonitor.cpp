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

LinkHealth LinkHealthMonitor::fromStatistics(const SZtRobotMovementLinkStats& statistics, bool everConnected,
                                             bool byteClockFilled)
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
    // A library that does not keep the byte clock yet gives the time since the last whole
    // frame, and nothing on awaited answers: silence is then judged by the idle rule alone.
    health.silentMs = byteClockFilled ? statistics.SilentMs : statistics.QuietMs;
    health.awaitedMs = byteClockFilled ? statistics.AwaitedMs : 0;
    health.lateAnswers = statistics.Version >= 3 ? statistics.LateAnswers : 0;
    if (health.state != LinkHealth::State::Up)
        return health;

    // Silent: nothing heard for longer than the library's quiet before its own probe plus the
    // time the controller takes to answer, while something is awaited (with a library that
    // keeps the byte clock; an older one probes after the same quiet).
    const bool somethingAwaited = !byteClockFilled || health.awaitedMs > 0;
    if (somethingAwaited && health.silentMs >= silentAfterMs(health))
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
        m_byteClockFilled = m_byteClockFilled || (statistics.Version >= 3 && statistics.Connected != 0 &&
                                                  (statistics.SilentMs != 0 || statistics.AwaitedMs != 0));
        health = fromStatistics(statistics, m_everConnected, m_byteClockFilled);
    }
    m_health = health;
    emit healthChanged(m_health);
}
