// HandSession: request state, results, preset checks and playback on the hand.
#include "HandSession.h"

#include "PresetComparison.h"
#include "ZtRobotHardwareInterface.h"

#include <ZtRobotPoseData/PoseFields.h>

#include <QTimer>

#include <cstdlib>

// The hardware interface's signals are turned into session state and into the box and status
// signals the window shows. m_connected follows only the connected and disconnected signals.
HandSession::HandSession(ZtRobotHardwareInterface* hardware, QObject* parent)
    : QObject(parent), m_hardware(hardware)
{
    using Hardware = ZtRobotHardwareInterface;
    connect(hardware, &Hardware::hardwareConnected, this, [this] {
        m_connected = true;
        emit statusChanged();
    });
    connect(hardware, &Hardware::hardwareDisconnected, this, [this] {
        m_connected = false;
        emit statusChanged();
    });
    connect(hardware, &Hardware::errorOccurred, this,
            [this](const QString& text) { emit error(QStringLiteral("硬件错误"), text); });
    connect(hardware, &Hardware::dataTransmissionCompleted, this, [this] {
        emit information(QStringLiteral("数据发送完成"), QStringLiteral("数据序列已成功发送到硬件"));
    });
    connect(hardware, &Hardware::systemReady, this, [this] {
        // Shown from the event loop, not inside the hardware interface's signal, so its own
        // status line is shown first and nothing re-enters it while the box is open.
        QTimer::singleShot(0, this, [this] {
            emit information(QStringLiteral("系统就绪"),
                             QStringLiteral("ZtRobotMovement系统已就绪，可以连接硬件设备"));
            // The chosen hand is set again once the system is ready, after the box's signal, so
            // the interface uses the operator's current choice.
            m_hardware->setHandType(m_rightHand);
        });
    });
    // Emitted from the interface's own slots too: always through the event queue.
    connect(hardware, &Hardware::systemStatusChanged, this, &HandSession::statusMessage,
            Qt::QueuedConnection);
    // The pose is only stored here; onRequestFinished emits it through positionRead when the
    // ReadPosition result arrives.
    connect(hardware, &Hardware::fingerPositionRead, this,
            [this](const FingerData& pose) { m_positionRead = pose; });
    // Kept for comparison when the ReadPreset result arrives, either in showPresetCheck or in
    // finishSettling.
    connect(hardware, &Hardware::presetRead, this,
            [this](const std::list<SZtRobotHandPose>& poses) { m_presetRead = poses; });
    connect(hardware, &Hardware::requestFinished, this, &HandSession::onRequestFinished);
    connect(hardware, &Hardware::busyChanged, this, &HandSession::controlsChanged);
    connect(hardware, &Hardware::handStatesChanged, this, &HandSession::statusChanged);
    // A change in whether the controller answers may make a remembered unknown result readable, so
    // a read-back is tried here.
    connect(hardware, &Hardware::answerStateChanged, this, [this] {
        emit controlsChanged();
        emit statusChanged();
        settleWhenAnswering();
    });
    // After the signals of the result that ended the running request.
    connect(
        hardware, &Hardware::busyChanged, this,
        [this](bool busy) {
            if (!busy)
                settleWhenAnswering();
        },
        Qt::QueuedConnection);
    connect(hardware, &Hardware::lateAnswerReported, this, &HandSession::onLateAnswer);
    connect(hardware, &Hardware::sideRequestFinished, this, [this](const SZtHandSideResult& result) {
        // Only the hold that stopHand() asked for is reported. Other side requests are ignored,
        // and so is a hold result that arrives after m_holdPending was cleared.
        if (result.kind != SZtHandSideRequest::Kind::Hold || !m_holdPending)
            return;
        m_holdPending = false;
        emit statusMessage(result.ok
                               ? QStringLiteral("已停止 - %1保持在当前位置").arg(chosenHandName())
                               : QStringLiteral("已停止发送 - 未能让手保持在当前位置: %1").arg(result.error));
    });
}

void HandSession::chooseHand(bool rightHand)
{
    m_rightHand = rightHand;
    // The choice is kept here as well, so chosenHandName() and later requests use the same hand as
    // the interface.
    m_hardware->setHandType(rightHand);
}

QString HandSession::chosenHandName() const
{
    return m_rightHand ? QStringLiteral("右手") : QStringLiteral("左手");
}

bool HandSession::chosenHandHasDevice() const
{
    return m_hardware->hasHandDevice(m_rightHand);
}

bool HandSession::isBusy() const
{
    return m_hardware->isBusy();
}

bool HandSession::isReadOnly() const
{
    return m_hardware->isWatchOnly();
}

bool HandSession::isLinkLost() const
{
    return m_hardware->isLinkLost();
}

bool HandSession::isUnanswered() const
{
    return m_hardware->isUnanswered();
}

int HandSession::unansweredSeconds() const
{
    return m_hardware->unansweredSeconds();
}

std::optional<EZtHandRequestKind> HandSession::awaitedRequest() const
{
    // There is no awaited kind while the interface is idle or busy with work this session did not
    // start through startedRequest, such as a playback pose or a settling read.
    if (!isBusy() || !m_awaitingResult)
        return std::nullopt;
    return m_awaitedKind;
}

void HandSession::beginClosing()
{
    // From now on, results go to the status line instead of boxes, and no verify, hold or
    // read-back is started.
    m_closing = true;
    emit controlsChanged();
}

void HandSession::toggleConnection()
{
    // m_connected changes only when the interface reports a connect or a disconnect, so a connect
    // still under way counts as not connected here.
    if (m_connected) {
        if (m_hardware->disconnectHand())
            startedRequest(EZtHandRequestKind::Disconnect);
        else
            emit error(QStringLiteral("断开连接失败"), m_hardware->lastError());
    } else if (m_hardware->isInitialized()) {
        // The hand's name is kept for the success box, because the operator may choose the other
        // hand before the result arrives.
        m_requestHandName = chosenHandName();
        if (m_hardware->connectHand(m_rightHand))
            startedRequest(EZtHandRequestKind::Connect);
        else
            emit error(QStringLiteral("连接失败"), m_hardware->lastError());
    } else {
        emit error(QStringLiteral("硬件未初始化"), QStringLiteral("请检查ZtRobotMovement SDK是否正确安装"));
    }
}

void HandSession::testPosition(const FingerData& pose)
{
    if (m_hardware->testCurrentPosition(pose)) {
        // The tested pose is kept so that an unknown result can be read back and compared joint by
        // joint.
        m_testedPose = pose;
        startedRequest(EZtHandRequestKind::TestPosition);
    } else {
        emit error(QStringLiteral("测试失败"), m_hardware->lastError());
    }
}

void HandSession::clearPreset()
{
    if (m_hardware->clearPreset(m_rightHand))
        startedRequest(EZtHandRequestKind::ClearPreset);
    else
        emit error(QStringLiteral("清除失败"), m_hardware->lastError());
}

void HandSession::send(const std::vector<FingerData>& poses)
{
    if (m_hardware->sendDataSequence(poses)) {
        // What the hand stores is read back and compared with this once the send is through.
        m_sentPoses = poses;
        startedRequest(EZtHandRequestKind::Send);
    } else {
        emit error(QStringLiteral("发送失败"), m_hardware->lastError());
    }
}

void HandSession::verify(const std::vector<FingerData>& poses)
{
    // The last read is emptied so that the comparison only sees what this read delivers.
    m_posesToVerify = poses;
    m_presetRead.clear();
    // When the read cannot start, the failure is shown at once and no request is awaited.
    if (!m_hardware->readPreset()) {
        emit statusMessage(QStringLiteral("校验失败 - 无法读回Preset数据"));
        emit error(QStringLiteral("校验失败"), m_hardware->lastError());
        return;
    }
    startedRequest(EZtHandRequestKind::ReadPreset);
}

void HandSession::readPosition(const FingerData& base)
{
    if (!m_hardware->readFingerPosition(base)) {
        emit error(QStringLiteral("读取失败"), m_hardware->lastError());
        return;
    }
    startedRequest(EZtHandRequestKind::ReadPosition);
}

void HandSession::playbackPose(const FingerData& pose)
{
    if (!m_playingOnHand)
        return;
    // The hand takes one pose at a time: a pose that comes while it still moves to the one
    // before waits, and a later one takes its place.
    if (m_hardware->isBusy()) {
        m_pendingHandPose = pose;
        return;
    }
    // A pose that cannot be sent ends playback through failPlayback().
    if (!m_hardware->setFingerPosition(pose, true))
        failPlayback(m_hardware->lastError());
}

void HandSession::endPlayback()
{
    const bool was = m_playingOnHand;
    m_playingOnHand = false;
    // Any waiting pose is dropped, so nothing queued goes out after playback ends.
    m_pendingHandPose.reset();
    if (was)
        emit motionChanged();
}

void HandSession::setReplayingOnHand(bool replaying)
{
    if (replaying == m_replayingOnHand)
        return;
    m_replayingOnHand = replaying;
    emit motionChanged();
}

void HandSession::stopHand()
{
    // Nothing more goes out from here: the players stop before the hold is asked for, so it
    // is the last position the hand is sent.
    emit stopRequested();
    endPlayback();
    setReplayingOnHand(false);
    // With no connection, a watch-only interface, or a closing window, there is no hold to ask
    // for, so only the stop is reported.
    if (!m_connected || isReadOnly() || m_closing) {
        emit statusMessage(QStringLiteral("已停止"));
        return;
    }
    SZtHandSideRequest hold;
    hold.kind = SZtHandSideRequest::Kind::Hold;
    if (!m_hardware->postSideRequest(hold)) {
        emit statusMessage(QStringLiteral("已停止发送 - %1").arg(m_hardware->lastError()));
        return;
    }
    // The flag lets the sideRequestFinished handler report the result of this hold and no other.
    m_holdPending = true;
    emit statusMessage(QStringLiteral("正在停止 - 让%1保持在当前位置...").arg(chosenHandName()));
}

void HandSession::failPlayback(const QString& errorText)
{
    // The players hear motionChanged and playbackFailed before the error box is shown.
    m_playingOnHand = false;
    emit motionChanged();
    emit playbackFailed();
    emit error(QStringLiteral("播放失败"), errorText);
}

void HandSession::startedRequest(EZtHandRequestKind kind)
{
    // Only one request is awaited at a time; starting another replaces the kind being waited for.
    m_awaitingResult = true;
    m_awaitedKind = kind;
    emit controlsChanged();
}

void HandSession::onRequestFinished(EZtHandRequestKind kind, bool ok, const QString& errorText, bool unknown)
{
    // A read the session started itself to settle an unknown result goes only to finishSettling().
    // It opens no box and emits no positionRead.
    if (m_settling && !m_awaitingResult &&
        (kind == EZtHandRequestKind::ReadPosition || kind == EZtHandRequestKind::ReadPreset)) {
        finishSettling(kind, ok, errorText, unknown);
        return;
    }
    // The result box of the operator's own request comes first: a check after a send
    // follows it.
    if (m_awaitingResult && kind == m_awaitedKind) {
        m_awaitingResult = false;
        emit controlsChanged();
        // Only a failure whose result is unknown is remembered. m_sentPoses still holds the send's
        // poses at this point, because the Send case clears them only further down.
        if (unknown && !ok)
            rememberUnsettled(kind);
        showRequestResult(kind, ok, errorText, unknown);
    }
    switch (kind) {
    case EZtHandRequestKind::ReadPosition:
        if (!ok) {
            emit error(QStringLiteral("读取失败"), errorText);
            return;
        }
        emit positionRead(m_positionRead);
        emit statusMessage(QStringLiteral("已读取%1当前位置").arg(chosenHandName()));
        return;
    case EZtHandRequestKind::ReadPreset:
        showPresetCheck(ok, errorText);
        return;
    case EZtHandRequestKind::Send:
        // A successful send is checked by reading back the hand's preset; verify() starts a
        // ReadPreset whose result ends in showPresetCheck(). No check is made while closing or for
        // an empty send.
        if (ok && !m_closing && !m_sentPoses.empty())
            verify(m_sentPoses);
        // Cleared after every send result, whether it succeeded or failed.
        m_sentPoses.clear();
        return;
    case EZtHandRequestKind::TestPosition:
        // Outside playback, a TestPosition result is shown only through showRequestResult() above.
        if (!m_playingOnHand)
            return;
        if (!ok) {
            failPlayback(errorText);
        } else if (m_pendingHandPose) {
            const FingerData next = *m_pendingHandPose;
            m_pendingHandPose.reset();
            playbackPose(next);
        }
        return;
    default:
        return;
    }
}

void HandSession::showRequestResult(EZtHandRequestKind kind, bool ok, QString errorText, bool unknown)
{
    // The note is added before the outcome is looked up, so the closing status line, which keeps
    // only the first line of the error, leaves the note out.
    if (!ok && unknown)
        errorText += QStringLiteral("\n\n") + unknownResultNote();
    struct SOutcome
    {
        EZtHandRequestKind kind;
        const char* successTitle;
        const char* successText;
        const char* failureTitle;
    };
    // Kinds not in this table, such as ReadPosition and ReadPreset, open no box here;
    // onRequestFinished handles their results itself.
    static const SOutcome kOutcomes[] = {
        {EZtHandRequestKind::Connect, "连接成功", "已成功连接到%1", "连接失败"},
        {EZtHandRequestKind::Disconnect, "断开连接", "已断开硬件连接", "断开连接失败"},
        {EZtHandRequestKind::TestPosition, "测试成功", "已发送当前位置到硬件", "测试失败"},
        {EZtHandRequestKind::Send, "发送成功", "数据序列已开始发送到硬件", "发送失败"},
        {EZtHandRequestKind::ClearPreset, "清除成功", "Preset数据已清除", "清除失败"},
    };
    for (const SOutcome& outcome : kOutcomes) {
        if (outcome.kind != kind)
            continue;
        if (m_closing) {
            // The window is going away: a box would only hold the close up.
            emit statusMessage(ok ? QString::fromUtf8(outcome.successTitle)
                                  : QStringLiteral("%1: %2").arg(QString::fromUtf8(outcome.failureTitle),
                                                                 errorText.section(QLatin1Char('\n'), 0, 0)));
        } else if (ok) {
            QString text = QString::fromUtf8(outcome.successText);
            // Only the Connect text has a %1, which takes the hand named when the request was
            // made.
            if (kind == EZtHandRequestKind::Connect)
                text = text.arg(m_requestHandName);
            emit information(QString::fromUtf8(outcome.successTitle), text);
        } else {
            emit error(QString::fromUtf8(outcome.failureTitle), errorText);
        }
        return;
    }
}

void HandSession::showPresetCheck(bool readOk, const QString& errorText)
{
    if (!readOk) {
        emit statusMessage(QStringLiteral("校验失败 - 无法读回Preset数据"));
        emit error(QStringLiteral("校验失败"), errorText);
        return;
    }
    const std::vector<PresetComparison::PoseDifference> differences =
        PresetComparison::compare(m_posesToVerify, m_presetRead);
    if (differences.empty()) {
        emit statusMessage(
            QStringLiteral("校验通过 - 手部Preset与数据集一致 (%1个数据)").arg(m_posesToVerify.size()));
        return;
    }
    emit statusMessage(QStringLiteral("校验失败 - %1条数据不一致").arg(differences.size()));
    emit error(QStringLiteral("校验失败"),
               QStringLiteral("手部Preset与数据集不一致:\n%1")
                   .arg(PresetComparison::describe(differences).join(QLatin1Char('\n'))));
}

QString HandSession::unknownResultNote()
{
    return QStringLiteral("结果未知：控制器没有在超时前应答，这条命令可能已经执行。"
                          "控制器重新应答后，窗口会读回手部的实际状态。");
}

void HandSession::rememberUnsettled(EZtHandRequestKind kind)
{
    SUnsettled unsettled;
    unsettled.kind = kind;
    // Only these four kinds can be read back afterwards; any other kind is not remembered.
    switch (kind) {
    case EZtHandRequestKind::TestPosition:
        unsettled.what = QStringLiteral("测试当前位置");
        unsettled.pose = m_testedPose;
        break;
    case EZtHandRequestKind::Send:
        unsettled.what = QStringLiteral("发送数据集");
        unsettled.poses = m_sentPoses;
        break;
    case EZtHandRequestKind::ClearPreset:
        unsettled.what = QStringLiteral("清除Preset");
        break;
    case EZtHandRequestKind::Connect:
        unsettled.what = QStringLiteral("连接%1").arg(m_requestHandName);
        break;
    default:
        return;
    }
    // Only one unsettled result is held, so a later unknown result replaces an earlier one.
    m_unsettled = unsettled;
    emit statusMessage(QStringLiteral("结果未知 - %1：等待控制器应答后读回").arg(unsettled.what));
}

void HandSession::settleWhenAnswering()
{
    // Nothing is done when there is nothing to settle, when a read-back is already running, or
    // when the window is closing.
    if (!m_unsettled || m_settling || m_closing)
        return;
    // The read-back waits until the system is ready, linked, answering and idle; a change of
    // answer state and the end of a busy spell both call here again.
    if (!m_hardware->isSystemReady() || isLinkLost() || isUnanswered() || isBusy())
        return;
    const SUnsettled unsettled = *m_unsettled;
    bool started = false;
    switch (unsettled.kind) {
    case EZtHandRequestKind::TestPosition:
        started = m_hardware->readFingerPosition(unsettled.pose);
        break;
    case EZtHandRequestKind::Send:
    case EZtHandRequestKind::ClearPreset:
        // Emptied for the same reason as in verify(): only this read's preset is compared.
        m_presetRead.clear();
        started = m_hardware->readPreset();
        break;
    case EZtHandRequestKind::Connect:
        // The read of both hands shows what they are now, as after a return of the link.
        m_unsettled.reset();
        m_hardware->setHandType(m_rightHand);
        emit statusMessage(QStringLiteral("已读回手部状态 - %1").arg(unsettled.what));
        return;
    default:
        break;
    }
    // A read-back that cannot start forgets the unknown result, so it is not retried.
    if (!started) {
        m_unsettled.reset();
        emit statusMessage(
            QStringLiteral("结果未知 - %1：无法读回 (%2)").arg(unsettled.what, m_hardware->lastError()));
        return;
    }
    // While m_settling is set, the next ReadPosition or ReadPreset result that the operator is not
    // waiting for goes to finishSettling().
    m_settling = true;
    emit statusMessage(QStringLiteral("控制器已应答 - 正在读回%1的结果...").arg(unsettled.what));
}

void HandSession::finishSettling(EZtHandRequestKind kind, bool ok, const QString& errorText, bool unknown)
{
    // Cleared first, so that a later unknown result can be settled again.
    m_settling = false;
    if (!m_unsettled)
        return;
    const SUnsettled unsettled = *m_unsettled;
    if (!ok) {
        // Read back once: a controller that does not answer this either is not asked again
        // and again; the operator checks by hand when it answers.
        m_unsettled.reset();
        emit statusMessage(
            unknown ? QStringLiteral("结果仍未知 - %1：读回也超时了，控制器应答后请用"
                                     "\"读取当前位置\"或\"校验Preset\"核对")
                          .arg(unsettled.what)
                    : QStringLiteral("结果未知 - %1：读回失败 (%2)").arg(unsettled.what, errorText));
        return;
    }
    m_unsettled.reset();
    // A position read-back only follows an unknown TestPosition; both Send and ClearPreset read
    // the preset instead.
    if (kind == EZtHandRequestKind::ReadPosition) {
        // Within a degree: the hand reports where it is, rounded.
        QStringList differences;
        for (const PoseField& joint : PoseFields::kJoints) {
            const int sent = joint.of(unsettled.pose);
            const int read = joint.of(m_positionRead);
            // A joint sent at 30° passes if it reads back 29° or 31°; a reading of 32° is listed
            // as a difference.
            if (std::abs(sent - read) > 1)
                differences << QStringLiteral("%1 发送 %2° 读回 %3°")
                                   .arg(QString::fromUtf8(joint.label))
                                   .arg(sent)
                                   .arg(read);
        }
        emit statusMessage(differences.empty()
                               ? QStringLiteral("已读回 - %1已执行：手部位置与发送的一致").arg(unsettled.what)
                               : QStringLiteral("已读回 - %1未执行或手部仍在运动：%2")
                                     .arg(unsettled.what, differences.join(QStringLiteral("；"))));
        return;
    }
    // The remembered kind is checked here, because Send and ClearPreset both end in a ReadPreset
    // result.
    if (unsettled.kind == EZtHandRequestKind::ClearPreset) {
        emit statusMessage(m_presetRead.empty()
                               ? QStringLiteral("已读回 - %1已执行：手部Preset为空").arg(unsettled.what)
                               : QStringLiteral("已读回 - %1未执行：手部Preset仍有%2个数据")
                                     .arg(unsettled.what)
                                     .arg(m_presetRead.size()));
        return;
    }
    // What is left is an unknown Send, whose poses are compared with the preset the hand returned.
    const std::vector<PresetComparison::PoseDifference> differences =
        PresetComparison::compare(unsettled.poses, m_presetRead);
    emit statusMessage(differences.empty()
                           ? QStringLiteral("已读回 - %1已执行：手部Preset与数据集一致 (%2个数据)")
                                 .arg(unsettled.what)
                                 .arg(unsettled.poses.size())
                           : QStringLiteral("已读回 - %1未执行或不完整：%2条数据与数据集不一致")
                                 .arg(unsettled.what)
                                 .arg(differences.size()));
}

void HandSession::onLateAnswer(const SZtRobotMovementLateAnswer& answer)
{
    // A result of 0 counts as carried out; any other value counts as refused and is shown with its
    // number.
    const QString carried =
        answer.Result == 0 ? QStringLiteral("执行了") : QStringLiteral("拒绝了 (结果 %1)").arg(answer.Result);
    // While a result is unsettled, the late answer is reported under that request's name.
    // Otherwise it is reported with its device, command and subcommand numbers.
    if (m_unsettled)
        emit statusMessage(QStringLiteral("控制器在超时 %1 ms 后应答：%2 - %3")
                               .arg(answer.LateMs)
                               .arg(carried, m_unsettled->what));
    else
        emit statusMessage(QStringLiteral("控制器在超时 %1 ms 后应答：单元 %2 命令 %3/%4 %5")
                               .arg(answer.LateMs)
                               .arg(answer.DeviceId)
                               .arg(answer.Command)
                               .arg(answer.SubCommand)
                               .arg(carried));
}
