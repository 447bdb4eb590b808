// ZtRobotHandWorker: the worker QObject on its own thread that makes the library calls that wait.
#include "ZtRobotHandWorker.h"

#include <QDebug>

#include <chrono>
#include <cstring>

namespace {

// Buffer size handed to the library for an error text; libraryText forces its last byte to the
// terminator, so at most 127 bytes of text are kept.
constexpr size_t kErrorMessageSize = 128;

QString handName(bool rightHand)
{
    return rightHand ? QStringLiteral("右") : QStringLiteral("左");
}

// The library's fixed text for one of its codes; empty for a controller's own code.
QString libraryText(int code)
{
    // Zero-filled first so the text always ends in a terminator, and the explicit write below
    // bounds it even if the library fills every byte.
    char message[kErrorMessageSize];
    std::memset(message, 0, sizeof message);
    // A false return means the library has no text for this code; both formatters treat that as a
    // controller's own code.
    if (!VaRARavovMovementGetErrorCode(code, message))
        return QString();
    message[kErrorMessageSize - 1] = '\0';
    return QString::fromUtf8(message);
}

// One library call on a hand: a non-zero result becomes failure's text with the code in
// words.
template <class Call>
void callHand(IZtRobotMovementHandDevice* hand, const char* failure, QString (*words)(int),
              SZtHandResult* result, Call call)
{
    // A missing device fails without calling the library and leaves unknown false, so the operator
    // sees a plain error rather than an uncertain outcome.
    if (!hand) {
        result->error = QStringLiteral("手部设备未连接");
        return;
    }
    // Any non-zero code is a failure. failure must hold %1, which receives the code as rendered by
    // words (codeWithText or textWithCode). Only a time-out marks the result unknown, because the
    // controller may still have acted.
    if (const int code = call(hand)) {
        result->error = QString::fromUtf8(failure).arg(words(code));
        result->unknown = code == ZT_MOVEMENT_ERR_TIMEOUT;
        return;
    }
    // ok is set only here, so it stays false on every failure path; runSide relies on this when it
    // reuses one result for two calls.
    result->ok = true;
}

} // namespace

// The code comes first. A code the library has no text for is followed by a fixed note that the
// controller returned it. Used for the Send and ClearPreset failures.
QString ZtRobotHandWorker::codeWithText(int code)
{
    const QString text = libraryText(code);
    return QStringLiteral("%1 (%2)").arg(code).arg(text.isEmpty() ? QStringLiteral("控制器返回的错误码")
                                                                  : text);
}

// Same pieces in the opposite order. A code unknown to the library becomes just the error-code
// words plus the number, with no parentheses.
QString ZtRobotHandWorker::textWithCode(int code)
{
    const QString text = libraryText(code);
    if (text.isEmpty())
        return QStringLiteral("错误码 %1").arg(code);
    return QStringLiteral("%1 (%2)").arg(text).arg(code);
}

// The pointer stays owned by m_right or m_left. It is null when that hand's device was never
// obtained or was released by shutdown, and every caller checks it.
IZtRobotMovementHandDevice* ZtRobotHandWorker::device(bool rightHand) const
{
    return rightHand ? m_right.Get() : m_left.Get();
}

// Every request produces exactly one finished signal, whatever its kind, so the interface can
// always clear its busy flag and start the next queued request.
void ZtRobotHandWorker::run(const SZtHandRequest& request)
{
    SZtHandResult result;
    result.kind = request.kind;
    // Kind, hand and afterReconnect are echoed back, so onWorkerFinished can tell what the result
    // answers without keeping the request.
    result.rightHand = request.rightHand;
    result.afterReconnect = request.afterReconnect;
    // May be null; callHand and the Disconnect branch both handle that, and Connect looks up its
    // own devices.
    IZtRobotMovementHandDevice* hand = device(request.rightHand);

    switch (request.kind) {
    case EZtHandRequestKind::CreateDevices:
        result.ok = createDevices(&result.error);
        if (result.ok)
            readHands();
        break;
    case EZtHandRequestKind::ReadHands:
        // The factory and devices outlive a lost link; they are made here only when the
        // first ready report was missed.
        result.ok = m_factory || createDevices(&result.error);
        if (result.ok)
            readHands();
        break;
    case EZtHandRequestKind::ReadPosition:
        callHand(
            hand, "读取手指位置失败: %1", textWithCode, &result,
            [&result](IZtRobotMovementHandDevice* h) { return h->GetFingerPosition(result.pose.value); });
        break;
    case EZtHandRequestKind::ReadPreset:
        callHand(hand, "读取Preset数据失败: %1", textWithCode, &result,
                 [&result](IZtRobotMovementHandDevice* h) { return h->GetPresetData(result.records); });
        // Whatever the call put into records before failing is dropped, so a failed result never
        // carries poses.
        if (!result.ok)
            result.records.clear();
        break;
    case EZtHandRequestKind::Connect:
        connectHand(request, &result);
        break;
    case EZtHandRequestKind::Disconnect:
        // The result of letting go is not the operator's concern: the hand is let go here
        // either way, and a failed read shows as unknown.
        if (hand)
            state(request.rightHand) =
                hand->Enable(false) == 0 ? EZtHandState::Disabled : EZtHandState::Unknown;
        // Always reported as success, even with no device. The state fields carry whether the hand
        // was really disabled.
        result.ok = true;
        break;
    case EZtHandRequestKind::TestPosition:
        callHand(hand, "设置手指位置失败: %1", textWithCode, &result,
                 [&request](IZtRobotMovementHandDevice* h) {
                     return h->SetFingerPosition(request.pose.value, request.waitForReply);
                 });
        break;
    case EZtHandRequestKind::Send:
        callHand(hand, "发送数据失败: %1", codeWithText, &result,
                 [&request](IZtRobotMovementHandDevice* h) { return h->SendPresetData(request.records); });
        break;
    case EZtHandRequestKind::ClearPreset:
        callHand(hand, "清除Preset数据失败: %1", codeWithText, &result,
                 [](IZtRobotMovementHandDevice* h) { return h->ClearPresetData(); });
        break;
    case EZtHandRequestKind::Shutdown:
        shutdown();
        result.ok = true;
        break;
    }
    // The worker's view of both hands rides on every result, including Shutdown, where shutdown()
    // has just made both Unavailable.
    result.right = m_rightState;
    result.left = m_leftState;
    emit finished(result);
}

void ZtRobotHandWorker::runSide(const SZtHandSideRequest& request)
{
    // answer is only a scratch result for callHand's ok and error; the side result carries the
    // pose, timing and row back.
    SZtHandResult answer;
    SZtHandSideResult result;
    result.kind = request.kind;
    result.rightHand = request.rightHand;
    // row is echoed unchanged so the caller can match the answer to its own entry.
    result.row = request.row;
    IZtRobotMovementHandDevice* hand = device(request.rightHand);
    if (request.kind == SZtHandSideRequest::Kind::Sample) {
        callHand(
            hand, "读取手指位置失败: %1", textWithCode, &answer,
            [&result](IZtRobotMovementHandDevice* h) { return h->GetFingerPosition(result.pose.value); });
        // Taken after the read returns and from the monotonic clock, so the stamp marks when the
        // sample arrived, not when it was asked for.
        result.steadyNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
        // Size is filled in before the call as the struct's contract with the library. roundTripMs
        // is set only when the call succeeds and has at least one sample. The median converts from
        // microseconds, e.g. 2500 us gives 2.5 ms.
        SZtRobotMovementLinkStats stats{};
        stats.Size = sizeof stats;
        if (ZtRobotMovementGetLinkStats(&stats) && stats.RttSamples > 0)
            result.roundTripMs = stats.RttMedianUs / 1000.0;
    } else if (request.kind == SZtHandSideRequest::Kind::Hold) {
        // Where the hand is now becomes its target: whatever it was moving to, it stays.
        callHand(
            hand, "读取手指位置失败: %1", textWithCode, &answer,
            [&result](IZtRobotMovementHandDevice* h) { return h->GetFingerPosition(result.pose.value); });
        if (answer.ok) {
            // callHand never sets ok to false, so it is cleared here; otherwise a failed set would
            // still report the successful read's ok.
            answer.ok = false;
            callHand(hand, "设置手指位置失败: %1", textWithCode, &answer,
                     [&result](IZtRobotMovementHandDevice* h) {
                         return h->SetFingerPosition(result.pose.value, true);
                     });
        }
    } else {
        // The controller's answer (not the hand reaching the position) is waited for, so a
        // position the hand refuses stops a replay at its row.
        callHand(hand, "设置手指位置失败: %1", textWithCode, &answer,
                 [&request](IZtRobotMovementHandDevice* h) {
                     return h->SetFingerPosition(request.pose.value, true);
                 });
    }
    result.ok = answer.ok;
    result.error = answer.error;
    emit sideFinished(result);
}

void ZtRobotHandWorker::readHandStates(bool rightHandFirst)
{
    SZtHandResult result;
    result.kind = EZtHandRequestKind::ReadHands;
    result.rightHand = rightHandFirst;
    // asked stays false when neither device exists, making the result not ok. answered turns false
    // at the first silent hand.
    bool asked = false;
    bool answered = true;
    // Chosen hand first: e.g. rightHandFirst false reads left, then right. If left times out,
    // right is never asked and keeps its earlier state.
    for (const bool rightHand : {rightHandFirst, !rightHandFirst}) {
        IZtRobotMovementHandDevice* hand = device(rightHand);
        if (!hand)
            continue;
        asked = true;
        int code = 0;
        const bool enabled = hand->IsEnabled(&code);
        // A refusal is an answer too; only silence is not.
        if (code == ZT_MOVEMENT_ERR_TIMEOUT || code == ZT_MOVEMENT_ERR_LINK_DOWN) {
            answered = false;
            break;
        }
        // Any other non-zero code counts as an answer but keeps the hand's previous state, unlike
        // readHand, which turns it Unknown.
        if (code == 0)
            state(rightHand) = enabled ? EZtHandState::Enabled : EZtHandState::Disabled;
    }
    result.ok = asked && answered;
    result.right = m_rightState;
    result.left = m_leftState;
    emit handStatesRead(result);
}

bool ZtRobotHandWorker::createDevices(QString* error)
{
    // A second ready report replaces what an earlier one obtained.
    m_left.Reset();
    m_right.Reset();
    m_factory.Reset();
    // States stay Unavailable until readHands asks the new devices.
    m_leftState = m_rightState = EZtHandState::Unavailable;

    // Put() hands the ref's slot to the library as an out-parameter. The slot is reset on failure
    // so nothing the failed call wrote there is kept.
    if (!ZtCreateRobotMovementFactory(m_factory.Put())) {
        m_factory.Reset();
        *error = QStringLiteral("创建ZtRobotMovement工厂失败");
        return false;
    }
    if (!m_factory) {
        *error = QStringLiteral("ZtRobotMovement工厂为空");
        return false;
    }
    // Each hand is optional: a missing one is logged and left null. Only both missing fails the
    // whole creation.
    if (m_factory->GetHandDevice(ZtRobotHandUtils::kLeftHandId, m_left.Put())) {
        qDebug() << "左手设备句柄创建成功";
    } else {
        m_left.Reset();
        qDebug() << "警告：创建左手设备句柄失败";
    }
    if (m_factory->GetHandDevice(ZtRobotHandUtils::kRightHandId, m_right.Put())) {
        qDebug() << "右手设备句柄创建成功";
    } else {
        m_right.Reset();
        qDebug() << "警告：创建右手设备句柄失败";
    }
    if (!m_left && !m_right) {
        *error = QStringLiteral("创建手部设备句柄失败");
        return false;
    }
    return true;
}

EZtHandState ZtRobotHandWorker::readHand(IZtRobotMovementHandDevice* hand)
{
    if (!hand)
        return EZtHandState::Unavailable;
    int result = 0;
    const bool enabled = hand->IsEnabled(&result);
    // Any non-zero code, a refusal as well as a time-out, makes the state Unknown.
    if (result != 0)
        return EZtHandState::Unknown;
    return enabled ? EZtHandState::Enabled : EZtHandState::Disabled;
}

void ZtRobotHandWorker::readHands()
{
    // The right hand is always read first here, whatever hand is chosen. E.g. right times out
    // while a left device exists: left is marked Unknown without a second wait.
    m_rightState = readHand(m_right.Get());
    // A stalled controller costs one time-out per operator action, not one per hand.
    if (m_rightState == EZtHandState::Unknown && m_left)
        m_leftState = EZtHandState::Unknown;
    else
        m_leftState = readHand(m_left.Get());
}

void ZtRobotHandWorker::connectHand(const SZtHandRequest& request, SZtHandResult* result)
{
    const bool rightHand = request.rightHand;
    IZtRobotMovementHandDevice* other = device(!rightHand);
    // releaseOther is ignored when the other hand has no device, and released then stays false.
    if (request.releaseOther && other) {
        const int released = other->Enable(false);
        result->released = true;
        // released is reported true even when disabling failed, so the interface drops its current
        // hand either way. A link-down failure still goes on to the enable below.
        state(!rightHand) = released == 0 ? EZtHandState::Disabled : EZtHandState::Unknown;
        // When the hand being let go did not answer, the link is stalled and a second
        // request would keep the operator waiting as long again.
        if (released == ZT_MOVEMENT_ERR_TIMEOUT) {
            result->unknown = true;
            result->error = QStringLiteral("启用手部设备失败: %1").arg(textWithCode(released));
            return;
        }
    }
    IZtRobotMovementHandDevice* hand = device(rightHand);
    if (!hand) {
        result->error = QStringLiteral("没有可用的%1手设备").arg(handName(rightHand));
        return;
    }
    const int code = hand->Enable(true);
    if (code != 0) {
        // Only silence makes the state Unknown. A refusal leaves the last state read, and only a
        // time-out marks the outcome uncertain.
        if (code == ZT_MOVEMENT_ERR_TIMEOUT || code == ZT_MOVEMENT_ERR_LINK_DOWN)
            state(rightHand) = EZtHandState::Unknown;
        result->unknown = code == ZT_MOVEMENT_ERR_TIMEOUT;
        result->error = QStringLiteral("启用手部设备失败: %1").arg(textWithCode(code));
        return;
    }
    state(rightHand) = EZtHandState::Enabled;
    result->ok = true;
    qDebug() << ("已连接到" + handName(rightHand) + "手设备");
}

void ZtRobotHandWorker::shutdown()
{
    // References are dropped before ZtRobotMovementUninit stops the library, and both states go
    // Unavailable so the final result reports no devices.
    m_left.Reset();
    m_right.Reset();
    m_factory.Reset();
    m_leftState = m_rightState = EZtHandState::Unavailable;
    ZtRobotMovementUninit();
}
