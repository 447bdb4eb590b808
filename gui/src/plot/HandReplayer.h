// HandReplayer: plays a recording back in time, on the drawn hand or on the hand itself.
#pragma once

#include "hardware/HandSideRequest.h"

#include <ZtRobotRecording/HandRecording.h>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

class ZtRobotHardwareInterface;

Q_DECLARE_METATYPE(ZtRobotRecordingUtils::SZtRobotJointAngles)

// Follows the library's replay plan (a soft start from where the hand is to the first row,
// no joint faster than kSoftStartDegPerSecond, then every row at its recorded time divided
// by the speed factor). On the drawn hand each due step is shown; on the hand each due step
// is sent through the hardware worker, one at a time: when the hand is slower to answer than
// the rows come, the rows passed meanwhile are skipped and counted. A step the hand refuses
// ends the replay with its row. GUI thread only.
class HandReplayer : public QObject
{
    Q_OBJECT

  public:
    enum class Target
    {
        Preview, // the drawn hand
        Hand,    // the connected hand
    };
    static constexpr double kSoftStartDegPerSecond = 90;
    static constexpr int kTickMs = 5;

    explicit HandReplayer(ZtRobotHardwareInterface* hardware, QObject* parent = nullptr);

    // Plans and starts the replay of one recorded hand; false with the reason and nothing
    // started (nothing sent) when the plan cannot be made.
    bool start(const ZtRobotRecordingUtils::SZtRobotHandRecording& recording, int handIndex,
               const ZtRobotRecordingUtils::SZtRobotJointAngles& from, double speed, Target target,
               QString* error);
    // Stops at once and says where.
    void stop();
    bool isRunning() const { return m_running; }
    Target target() const { return m_target; }
    // The soft start's length and the whole replay's, in ms.
    double softStartMs() const { return m_softStartMs; }
    double durationMs() const { return m_steps.empty() ? 0 : m_steps.back().atMs; }
    long skippedSteps() const { return m_skipped; }

  signals:
    // A step shown or sent: the angles, the recording's row (-1 during the soft start) and
    // the recording's own time of that row (ms; -1 during the soft start).
    void stepReached(const ZtRobotRecordingUtils::SZtRobotJointAngles& degrees, long row, double recordingMs);
    void finished(bool completed, const QString& message);

  private:
    void tick();
    void send(const ZtRobotRecordingUtils::SZtRobotReplayStep& step);
    void onSideResult(const SZtHandSideResult& result);
    void finish(bool completed, const QString& message);
    QString where() const;

    ZtRobotHardwareInterface* m_hardware;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<ZtRobotRecordingUtils::SZtRobotReplayStep> m_steps;
    std::vector<double> m_rowTimes;
    std::size_t m_next = 0;
    long m_lastRow = -1;
    Target m_target = Target::Preview;
    bool m_running = false;
    bool m_pending = false;
    double m_softStartMs = 0;
    long m_skipped = 0;
};
