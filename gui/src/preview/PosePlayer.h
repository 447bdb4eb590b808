// PosePlayer: plays a pose sequence in time for the drawn hand.
#pragma once

#include "PoseTimeline.h"

#include <QObject>
#include <QTimer>

#include <functional>

// Plays a pose sequence in time: a frame timer samples the timeline against a clock and
// reports the pose to draw, and every pose as it starts (in order, none skipped even when
// a frame comes late), so a connected hand can be sent the same poses at the same timing.
// The clock is replaceable, so tests step time themselves. GUI thread only.
class PosePlayer : public QObject
{
    Q_OBJECT

  public:
    // Milliseconds since an arbitrary fixed point, never going back.
    using Clock = std::function<int64_t()>;
    static constexpr int kFrameIntervalMs = 16;

    explicit PosePlayer(QObject* parent = nullptr);
    // Replaces the steady clock (tests). Not while playing.
    void setClock(Clock clock);
    // Frames come from the timer unless turned off (tests then call advance()).
    void setFrameTimerEnabled(bool enabled) { m_frameTimerEnabled = enabled; }

    // Starts from startPose (what is shown now). An empty sequence finishes at once.
    void play(const std::vector<FingerData>& poses, const FingerData& startPose);
    // Stops where it is; emits stopped() when it was playing.
    void stop();
    bool isPlaying() const { return m_playing; }
    // Whether frames are still coming from the timer.
    bool isFrameTimerRunning() const { return m_frameTimer.isActive(); }
    const PoseTimeline& timeline() const { return m_timeline; }

  public slots:
    // Samples the timeline at the clock's time now.
    void advance();

  signals:
    void poseShown(const FingerData& pose);
    void poseStarted(int index, const FingerData& pose);
    void finished();
    void stopped();

  private:
    Clock m_clock;
    QTimer m_frameTimer;
    PoseTimeline m_timeline;
    int64_t m_startedAt = 0;
    int m_lastStarted = -1;
    bool m_playing = false;
    bool m_frameTimerEnabled = true;
};
