// HandSampler: reads the connected hand's fingers about 20 times a second for the plot and
// the recorder.
#include "HandSampler.h"

#include "hardware/HandSession.h"
#include "hardware/ZtRobotHardwareInterface.h"

#include <ZtRobotMovement/ZtRobotMovementHand.h>

#include <string>
#include <vector>

using namespace ZtRobotRecordingUtils;

HandSampler::HandSampler(HandSession* session, QObject* parent) : QObject(parent), m_session(session)
{
    // 50 ms gives the 20 reads a second written as rate_hz.
    m_timer.setInterval(kIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &HandSampler::tick);
    // Connection changes re-decide, through follow(), whether the timer runs and whether a
    // recording must end.
    connect(session, &HandSession::controlsChanged, this, &HandSampler::follow);
    connect(session, &HandSession::statusChanged, this, &HandSampler::follow);
    // The replay's move answers come on the same signal; onSideResult keeps only sample answers.
    connect(session->hardware(), &ZtRobotHardwareInterface::sideRequestFinished, this,
            &HandSampler::onSideResult);
}

// finishFile uses only the writer, so it does not depend on the session still existing.
HandSampler::~HandSampler()
{
    // The window goes away: the file is ended as complete as ever (the session may be gone).
    finishFile();
}

void HandSampler::setWanted(bool wanted)
{
    m_wanted = wanted;
    follow();
}

void HandSampler::follow()
{
    const bool connected = m_session->isConnected() && !m_session->isLinkLost() && !m_session->isClosing();
    // stopRecording closes the file and then calls follow() itself. By then isRecording is false,
    // so that nested call does not stop the recording again.
    if (!connected && isRecording())
        stopRecording();
    if (connected && (m_wanted || isRecording())) {
        // The timer starts only when it is idle. The direct tick() takes the first reading without
        // waiting 50 ms.
        if (!m_timer.isActive()) {
            m_timer.start();
            tick();
        }
    } else {
        m_timer.stop();
        // A read still out when the hand went is answered or dropped with the link; the next
        // connection starts afresh either way.
        if (!connected)
            m_pending = false;
    }
}

void HandSampler::tick()
{
    // Missed samples are counted only while recording, because only the file reports them.
    if (m_pending) {
        // The last read is still out: this sample is not taken, and says so in the file.
        if (isRecording())
            ++m_missed;
        return;
    }
    SZtHandSideRequest request;
    request.kind = SZtHandSideRequest::Kind::Sample;
    // If the post fails, nothing is pending, so the next tick tries again.
    if (m_session->hardware()->postSideRequest(request))
        m_pending = true;
    else if (isRecording())
        ++m_missed;
}

void HandSampler::onSideResult(const SZtHandSideResult& result)
{
    // A pending flag cleared by a disconnect also drops a late answer here.
    if (result.kind != SZtHandSideRequest::Kind::Sample || !m_pending)
        return;
    m_pending = false;
    if (!result.ok) {
        if (isRecording())
            ++m_missed;
        return;
    }
    // Times count from the first answer: steadyNs values of 5.00e9 and 5.05e9 give 0 and 50 ms.
    if (m_originNs < 0)
        m_originNs = result.steadyNs;
    HandSample sample;
    sample.timeMs = (result.steadyNs - m_originNs) / 1e6;
    for (int i = 0; i < ZtRobotHandUtils::kJointCount; ++i)
        sample.degrees[static_cast<std::size_t>(i)] =
            static_cast<double>(result.pose.value[i]) / ZtRobotHandUtils::kAngleScale;
    sample.roundTripMs = result.roundTripMs;
    // The ring takes every answer, whichever hand it came from.
    m_ring.push(sample);
    // A sample of the other hand (the operator chose another meanwhile) is not this file's.
    if (isRecording() && result.rightHand == m_recordingRight)
        writeRow(result);
    emit sampled(sample);
}

void HandSampler::writeRow(const SZtHandSideResult& result)
{
    // The recording has its own origin, so its first row is at 0 ms whatever the sampler's clock
    // shows.
    if (m_recordingOriginNs < 0)
        m_recordingOriginNs = result.steadyNs;
    // A row holds the time in ms followed by one angle per joint.
    double values[1 + ZtRobotHandUtils::kJointCount];
    values[0] = (result.steadyNs - m_recordingOriginNs) / 1e6;
    for (int i = 0; i < ZtRobotHandUtils::kJointCount; ++i)
        values[1 + i] = static_cast<double>(result.pose.value[i]) / ZtRobotHandUtils::kAngleScale;
    if (m_writer.WriteRow(values, 1 + ZtRobotHandUtils::kJointCount)) {
        ++m_recordedRows;
    } else {
        // stopRecording emits its own message first; this message follows it and names the file
        // that failed.
        const QString path = m_recordingPath;
        stopRecording();
        emit recordingChanged(QStringLiteral("录制已停止：无法写入 %1，此前的行已保存").arg(path));
    }
}

bool HandSampler::startRecording(const QString& path, QString* error)
{
    if (isRecording()) {
        *error = QStringLiteral("录制已在进行");
        return false;
    }
    // Only the connection is checked here; follow() ends the recording later if the link is lost.
    if (!m_session->isConnected()) {
        *error = QStringLiteral("手部设备未连接：请先连接手部再录制");
        return false;
    }
    // The hand is fixed for the file when it starts, and samples of the other hand are left out of
    // it.
    const bool right = m_session->chosenRightHand();
    const int handId = right ? ZtRobotHandUtils::kRightHandId : ZtRobotHandUtils::kLeftHandId;
    std::string reason;
    const std::vector<std::string> comments = {
        "hand recording by ZtRobotHandControl",
        "rate_hz=" + std::to_string(1000 / kIntervalMs),
    };
    // The file gets only the chosen hand's columns. If it cannot be opened, nothing changes.
    if (!m_writer.Open(path.toStdString(), HandColumns({handId}), comments, &reason)) {
        *error = QStringLiteral("无法创建录制文件 %1：%2").arg(path, QString::fromStdString(reason));
        return false;
    }
    m_recordingPath = path;
    m_recordingRight = right;
    // An origin of -1 makes the first written row set the recording's clock.
    m_recordingOriginNs = -1;
    m_recordedRows = 0;
    m_missed = 0;
    // follow() starts the timer for the recording even when the plot does not want samples.
    follow();
    emit recordingChanged(
        QStringLiteral("正在录制%1手 → %2").arg(right ? QStringLiteral("右") : QStringLiteral("左"), path));
    return true;
}

bool HandSampler::finishFile()
{
    if (!isRecording())
        return true;
    // The counts are written as comments at the end, and the file's success is what Close returns.
    m_writer.WriteComment(std::string(kSamplesMissedKey) + "=" + std::to_string(m_missed));
    m_writer.WriteComment(std::string(kReportsDroppedKey) + "=0");
    return m_writer.Close();
}

void HandSampler::stopRecording()
{
    if (!isRecording())
        return;
    const bool ok = finishFile();
    emit recordingChanged(ok ? QStringLiteral("录制完成：%1 行，缺失 %2 个采样 → %3")
                                   .arg(m_recordedRows)
                                   .arg(m_missed)
                                   .arg(m_recordingPath)
                             : QStringLiteral("录制结束时写入失败：%1").arg(m_recordingPath));
    // After the file closes, the timer stops unless the plot still wants samples.
    follow();
}
