// PosePlayer: plays a pose sequence in time for the drawn hand.
#include "PosePlayer.h"

#include <QElapsedTimer>

#include <memory>

PosePlayer::PosePlayer(QObject* parent) : QObject(parent)
{
    // The timer is shared into the lambda, so it lives as long as the clock does.
    auto steady = std::make_shared<QElapsedTimer>();
    steady->start();
    m_clock = [steady] { return static_cast<int64_t>(steady->elapsed()); };
    m_frameTimer.setInterval(kFrameIntervalMs);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &PosePlayer::advance);
}

void PosePlayer::setClock(Clock clock)
{
    // An empty clock is ignored, and so is any clock given during a play, so one play's times all
    // come from one clock.
    if (!m_playing && clock)
        m_clock = std::move(clock);
}

void PosePlayer::play(const std::vector<FingerData>& poses, const FingerData& startPose)
{
    // stop() emits stopped() for a play that was still running. Resetting m_lastStarted to -1
    // makes the first advance() report pose 0.
    stop();
    m_timeline = PoseTimeline(poses, startPose);
    m_startedAt = m_clock();
    m_lastStarted = -1;
    m_playing = true;
    if (m_frameTimerEnabled)
        m_frameTimer.start();
    // Calling advance() at once shows the first frame without waiting for the timer, and finishes
    // an empty sequence right here.
    advance();
}

void PosePlayer::stop()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_frameTimer.stop();
    emit stopped();
}

void PosePlayer::advance()
{
    if (!m_playing)
        return;
    const PoseTimeline::Frame frame = m_timeline.frameAt(m_clock() - m_startedAt);
    // A slot connected to poseStarted may call stop(), so the loop and the check after it end at
    // once in that case.
    while (m_lastStarted < frame.index && m_playing) {
        ++m_lastStarted;
        emit poseStarted(m_lastStarted, m_timeline.pose(m_lastStarted));
    }
    if (!m_playing)
        return;
    emit poseShown(frame.pose);
    // Ending by itself emits only finished(), not stopped().
    if (frame.finished) {
        m_playing = false;
        m_frameTimer.stop();
        emit finished();
    }
}
