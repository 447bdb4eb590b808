// HandReplayer: plays a recording back in time, on the drawn hand or on the hand itself.
#include "HandReplayer.h"

#include "hardware/ZtRobotHardwareInterface.h"

#include <ZtRobotMovement/ZtRobotMovementHand.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace ZtRobotRecordingUtils;

HandReplayer::HandReplayer(ZtRobotHardwareInterface* hardware, QObject* parent)
    : QObject(parent), m_hardware(hardware)
{
    // The angles travel in stepReached, and a type must be registered before it can be carried
    // across a queued connection.
    qRegisterMetaType<SZtRobotJointAngles>();
    m_timer.setInterval(kTickMs);
    // A precise timer keeps the 5 ms ticks close to their interval, so each step goes out near its
    // planned time.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &HandReplayer::tick);
    // The worker answers both the sampler's reads and the replay's moves on this signal, so
    // onSideResult keeps only moves.
    connect(hardware, &ZtRobotHardwareInterface::sideRequestFinished, this, &HandReplayer::onSideResult);
}

bool HandReplayer::start(const SZtRobotHandRecording& recording, int handIndex,
                         const SZtRobotJointAngles& from, double speed, Target target, QString* error)
{
    if (m_running) {
        *error = QStringLiteral("回放已在进行");
        return false;
    }
    std::vector<SZtRobotReplayStep> steps;
    std::string reason;
    // The plan is made into a local vector, so a failed plan leaves every member as it was.
    if (!PlanReplay(recording, handIndex, from, speed, kSoftStartDegPerSecond, &steps, &reason)) {
        *error = QString::fromStdString(reason);
        return false;
    }
    m_steps = std::move(steps);
    m_rowTimes.clear();
    // Row times are kept by index, so send can report a step's recorded time without the
    // recording.
    for (const SZtRobotHandRecording::SRow& row : recording.rows)
        m_rowTimes.push_back(row.timeMs);
    m_softStartMs = SoftStartMs(from, recording.Angles(0, handIndex), kSoftStartDegPerSecond);
    m_target = target;
    m_next = 0;
    // A last row of -1 means no recorded row has been reached yet, which where() reports as the
    // soft start.
    m_lastRow = -1;
    m_skipped = 0;
    m_pending = false;
    m_running = true;
    // The clock starts before the first tick, and the direct tick() sends any step already due at
    // 0 ms without waiting 5 ms for the timer.
    m_clock.start();
    m_timer.start();
    tick();
    return true;
}

void HandReplayer::stop()
{
    if (m_running)
        finish(false, QStringLiteral("回放已停止，%1").arg(where()));
}

QString HandReplayer::where() const
{
    if (m_lastRow < 0)
        return QStringLiteral("停在软启动中");
    // Rows are shown from 1: a last row of 9 in 120 rows reads as row 10 of 120.
    return QStringLiteral("停在数据第 %1 行 (共 %2 行)").arg(m_lastRow + 1).arg(m_rowTimes.size());
}

void HandReplayer::tick()
{
    if (!m_running)
        return;
    const double now = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
    if (m_next < m_steps.size() && m_steps[m_next].atMs <= now) {
        // No new step goes out until the hand answers; onSideResult calls tick() as soon as the
        // answer comes.
        if (m_target == Target::Hand && m_pending)
            return; // the hand still answers the last step
        // The latest step that is due; those passed on the way are not shown or sent.
        std::size_t due = m_next;
        // Steps are ordered by time. At now = 47 with steps at 40, 45 and 50 ms and m_next at the
        // 40 ms one, due moves to the 45 ms step, one step is passed, and m_next points at 50.
        while (due + 1 < m_steps.size() && m_steps[due + 1].atMs <= now)
            ++due;
        if (m_target == Target::Hand)
            m_skipped += static_cast<long>(due - m_next);
        m_next = due + 1;
        send(m_steps[due]);
        // A failed post in send has already finished the replay, so it must not be finished again
        // as complete.
        if (!m_running)
            return;
    }
    // On the hand, the last step's answer arrives in onSideResult, whose tick() ends here.
    if (m_next >= m_steps.size() && !m_pending) {
        QString text = QStringLiteral("回放完成：%1 行，软启动 %2 s，共 %3 s")
                           .arg(m_rowTimes.size())
                           .arg(m_softStartMs / 1000.0, 0, 'f', 1)
                           .arg(durationMs() / 1000.0, 0, 'f', 1);
        if (m_skipped > 0)
            text += QStringLiteral("；手的应答慢于录制节奏，跳过 %1 步").arg(m_skipped);
        finish(true, text);
    }
}

void HandReplayer::send(const SZtRobotReplayStep& step)
{
    // The maximum keeps the furthest row reached; soft-start steps have row -1 and never lower it.
    m_lastRow = std::max(m_lastRow, step.row);
    const double recordingMs = step.row >= 0 ? m_rowTimes[static_cast<std::size_t>(step.row)] : -1;
    if (m_target == Target::Hand) {
        SZtHandSideRequest request;
        request.kind = SZtHandSideRequest::Kind::Move;
        request.row = step.row;
        for (int i = 0; i < ZtRobotHandUtils::kJointCount; ++i) {
            // Angles are clamped to 0..kMaxAngle before scaling, so −2.0 is sent as 0 and the
            // rounded value fits an unsigned 16-bit field.
            const double value = std::clamp(step.degrees[static_cast<std::size_t>(i)], 0.0,
                                            static_cast<double>(ZtRobotHandUtils::kMaxAngle));
            request.pose.value[i] = static_cast<uint16>(std::lround(value * ZtRobotHandUtils::kAngleScale));
        }
        // On failure m_pending stays false and the replay ends at the last row reached.
        if (!m_hardware->postSideRequest(request)) {
            finish(false, QStringLiteral("回放中止：%1，%2").arg(m_hardware->lastError(), where()));
            return;
        }
        m_pending = true;
    }
    // On the hand this reports the step as sent, before the hand has answered.
    emit stepReached(step.degrees, step.row, recordingMs);
}

void HandReplayer::onSideResult(const SZtHandSideResult& result)
{
    // Answers that come after finish(), or without a move outstanding, are dropped here.
    if (result.kind != SZtHandSideRequest::Kind::Move || !m_running || !m_pending)
        return;
    m_pending = false;
    if (!result.ok) {
        const QString which = result.row < 0 ? QStringLiteral("软启动中的位置")
                                             : QStringLiteral("数据第 %1 行").arg(result.row + 1);
        finish(false, QStringLiteral("回放中止：手拒绝了%1：%2").arg(which, result.error));
        return;
    }
    // The next due step goes out at once rather than at the next timer tick, or the replay
    // completes.
    tick();
}

void HandReplayer::finish(bool completed, const QString& message)
{
    m_running = false;
    m_timer.stop();
    // A step still out is answered later and ignored.
    m_pending = false;
    emit finished(completed, message);
}
