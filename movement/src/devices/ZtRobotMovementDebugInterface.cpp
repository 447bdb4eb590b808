/*
 * Caches and edits per-motor tuning records and limits over the executor, and relays the
 * controller's raw debug traffic to listeners. Each motor interface comes from a Create that reads
 * every record once construction has finished, using the same getters and private readers that
 * later calls use. Setters write to the device first and update a cache only when the write
 * succeeds, and every successful limit change is followed by a fresh read of the limits. PID and
 * parameter-14 records depend on the controller's protocol level and are refused until it is
 * known; parameter 13, the limits and the position-based commands are not. The control interface
 * is registered with the executor for its whole life and filters incoming frames down to debug
 * data and debug text reports.
 */
#include "devices/ZtRobotMovementDebugInterface.h"

#include <ZtRobotKernel/ZtRobotLogUtils.h>
#include <ZtRobotKernel/ZtRobotMemory.h>

#include <ZtRobotMovement/ZtRobotMovementErrors.h>
#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <atomic>
#include <cmath>
#include <cstring>

using namespace ZtRobotDevicePayload;
using ZtRobotCommands::kFingerDebugCommands;
using ZtRobotCommands::kJointDebugCommands;

namespace {

// A limit read back counts as held when it is this close to the value written.
constexpr double kLimitTolerance = 1e-7;

// A record whose layout depends on the controller's protocol level is neither sent nor read
// before that level is known: level 0's layout would be a guess. 0, or -20 with a log line.
int RefuseUntilLevelKnown()
{
    // Once the level is known this returns at once, so the log line below can only appear while it
    // is still unknown.
    if (ZtRobotProtocolFeatures::IsLevelKnown())
        return 0;
    // Every motor asks at creation: one line says it for all.
    static std::atomic<bool> logged{false};
    // exchange returns the previous value, so only the first caller to arrive sees false and logs;
    // later calls, from any motor, skip the line.
    if (!logged.exchange(true))
        ZtRobotLogUtils::PrintLog(
            eZtRobotLogError, "Movement: the controller's protocol level is not known yet (its controller "
                              "information has not arrived); PID and motor parameter records are refused "
                              "until it is");
    return ZT_MOVEMENT_ERR_NOT_SUPPORTED;
}

} // namespace

CZtRobotMovementMotorDebugInterface::CZtRobotMovementMotorDebugInterface(
    const SZtRobotDeviceAddress& address, const SZtRobotMotorDebugCommands& commands,
    CZtRobotMovementTCPExecutor* executor)
    : m_executor(CZtRobotRef<CZtRobotMovementTCPExecutor>::Retain(executor)), m_address(address),
      m_commands(commands), m_pid(), m_param13(), m_param14(), m_limits()
{}

CZtRobotMovementMotorDebugInterface::~CZtRobotMovementMotorDebugInterface()
{}

CZtRobotMovementMotorDebugInterface*
CZtRobotMovementMotorDebugInterface::Create(uint8 groupId, uint8 motorId,
                                            CZtRobotMovementTCPExecutor* executor)
{
    if (executor == nullptr)
        return nullptr;
    // ReadAll runs after the constructor has finished, so its calls to OnPidRead and OnLimitsRead
    // reach the finger overrides; made from inside the constructor they would reach only this
    // class's empty versions.
    auto* debug = new CZtRobotMovementMotorDebugInterface(SZtRobotDeviceAddress::Unit(groupId, motorId),
                                                          kJointDebugCommands, executor);
    debug->ReadAll();
    return debug;
}

// The order is PID, parameter 14, parameter 13, limits. The parameter records go through their
// public getters, which fill m_param14 and m_param13 as a side effect, and the local copies are
// thrown away.
void CZtRobotMovementMotorDebugInterface::ReadAll()
{
    OnPidRead(ReadPid());
    uint8 record[kMotorParamSize];
    GetMotorParam14(record);
    uint8 record13[kMotorParam13Size];
    GetMotorParam13(record13);
    OnLimitsRead(ReadLimits());
}

int CZtRobotMovementMotorDebugInterface::ReadPid()
{
    // Before the level is known nothing is read, m_pid keeps its previous value and the refusal
    // code is passed on.
    if (const int refused = RefuseUntilLevelKnown())
        return refused;
    // The feature set picks the record form: the raw record is read at kPidRecordSize bytes,
    // otherwise the packed form at kPidPackedSize. The buffer is sized for the raw form, and
    // DecodePidRecord is told which form and length it got.
    const bool raw = ZtRobotProtocolFeatures::Has(ZtRobotProtocolFeatures::RawPidRecord);
    uint8 wire[kPidRecordSize];
    const int result = ZtRobotDeviceIo::Read(m_executor.Get(), m_commands.pid, m_address, wire,
                                             raw ? kPidRecordSize : kPidPackedSize);
    // Only a successful read replaces the cache, so a failed read leaves the last good PID values
    // in place.
    if (result == 0)
        DecodePidRecord(wire, raw ? kPidRecordSize : kPidPackedSize, raw, m_pid);
    return result;
}

int CZtRobotMovementMotorDebugInterface::ReadLimits()
{
    uint8 wire[kLimitsSize];
    const int result =
        ZtRobotDeviceIo::Read(m_executor.Get(), m_commands.limits, m_address, wire, kLimitsSize);
    // As with PID, a failed read keeps the previous limits.
    if (result == 0)
        DecodeLimits(wire, m_limits);
    return result;
}

int CZtRobotMovementMotorDebugInterface::SetPidParam(const SZtRobotPidParam* param)
{
    if (param == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    if (const int refused = RefuseUntilLevelKnown())
        return refused;
    uint8 wire[kPidRecordSize];
    // EncodePidRecord returns the byte count of the chosen form, and that length, not the buffer
    // size, is what gets written.
    const uint32 length =
        EncodePidRecord(*param, ZtRobotProtocolFeatures::Has(ZtRobotProtocolFeatures::RawPidRecord), wire);
    const int result = ZtRobotDeviceIo::Write(m_executor.Get(), m_commands.pid, m_address, wire, length);
    // The cache takes the caller's values, not a read-back, so it holds what was sent.
    if (result == 0)
        m_pid = *param;
    return result;
}

int CZtRobotMovementMotorDebugInterface::GetPidParam(SZtRobotPidParam* out)
{
    const int result = ReadPid();
    OnPidRead(result);
    if (out != nullptr)
        *out = m_pid;
    // A failed read is reported as success, with the cached record in out; only the level refusal
    // reaches the caller. OnPidRead still sees the real result, so the finger variant traces read
    // errors.
    return result == ZT_MOVEMENT_ERR_NOT_SUPPORTED ? result : 0;
}

int CZtRobotMovementMotorDebugInterface::SetMotorParam14(const uint8 record[16])
{
    if (record == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    if (const int refused = RefuseUntilLevelKnown())
        return refused;
    uint8 wire[kMotorParamSize];
    // The caller's 16 bytes are converted to wire form according to whether the raw
    // motor-parameter feature is present, while the cache below keeps the caller's bytes.
    EncodeMotorParam(record, ZtRobotProtocolFeatures::Has(ZtRobotProtocolFeatures::RawMotorParamRecord),
                     wire);
    const int result =
        ZtRobotDeviceIo::Write(m_executor.Get(), m_commands.param14, m_address, wire, kMotorParamSize);
    if (result == 0)
        std::memcpy(m_param14, record, kMotorParamSize);
    return result;
}

int CZtRobotMovementMotorDebugInterface::GetMotorParam14(uint8 out[16])
{
    if (const int refused = RefuseUntilLevelKnown())
        return refused;
    uint8 wire[kMotorParamSize];
    // The read result is not returned: on failure out gets the cached record and the call still
    // returns 0.
    if (ZtRobotDeviceIo::Read(m_executor.Get(), m_commands.param14, m_address, wire, kMotorParamSize) == 0)
        DecodeMotorParam(wire, ZtRobotProtocolFeatures::Has(ZtRobotProtocolFeatures::RawMotorParamRecord),
                         m_param14);
    if (out != nullptr)
        std::memcpy(out, m_param14, kMotorParamSize);
    return 0;
}

int CZtRobotMovementMotorDebugInterface::SetMotorParam13(const uint8 record[10])
{
    if (record == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    // Parameter 13 has no level check and no encoding: the caller's 10 bytes go out as they are.
    const int result =
        ZtRobotDeviceIo::Write(m_executor.Get(), m_commands.param13, m_address, record, kMotorParam13Size);
    if (result == 0)
        std::memcpy(m_param13, record, kMotorParam13Size);
    return result;
}

int CZtRobotMovementMotorDebugInterface::GetMotorParam13(uint8 out[10])
{
    uint8 wire[kMotorParam13Size];
    // As in GetMotorParam14, a failed read hands back the cache and the call still returns 0.
    if (ZtRobotDeviceIo::Read(m_executor.Get(), m_commands.param13, m_address, wire, kMotorParam13Size) == 0)
        std::memcpy(m_param13, wire, kMotorParam13Size);
    if (out != nullptr)
        std::memcpy(out, m_param13, kMotorParam13Size);
    return 0;
}

int CZtRobotMovementMotorDebugInterface::ResetLimit()
{
    // A write with no payload. Only when it succeeds are the limits read again, so the cache shows
    // the device's values after the reset.
    const int result =
        ZtRobotDeviceIo::Write(m_executor.Get(), m_commands.resetLimits, m_address, nullptr, 0);
    if (result == 0)
        OnLimitsRead(ReadLimits());
    return result;
}

int CZtRobotMovementMotorDebugInterface::SetLimitFromPosition(uint16 writeCommand)
{
    uint8 position[8];
    // The motor's current position is read as 8 raw bytes and written back unchanged under
    // writeCommand; no conversion happens here.
    int result =
        ZtRobotDeviceIo::Read(m_executor.Get(), m_commands.position, m_address, position, sizeof(position));
    if (result != 0)
        return result;
    result = ZtRobotDeviceIo::Write(m_executor.Get(), writeCommand, m_address, position, sizeof(position));
    if (result != 0)
        return result;
    // The limits are read again, but that read's result does not change the return value, which is
    // 0 once both transfers have succeeded.
    OnLimitsRead(ReadLimits());
    return 0;
}

int CZtRobotMovementMotorDebugInterface::SetLimitFromPosition16()
{
    return SetLimitFromPosition(m_commands.limitFromPosition16);
}

int CZtRobotMovementMotorDebugInterface::SetLimitFromPosition17()
{
    return SetLimitFromPosition(m_commands.limitFromPosition17);
}

// No device access: returns the first two cached limits as of the last successful read.
int CZtRobotMovementMotorDebugInterface::GetLimit(double out[2])
{
    if (out != nullptr) {
        out[0] = m_limits[0];
        out[1] = m_limits[1];
    }
    return 0;
}

int CZtRobotMovementMotorDebugInterface::SetLimit(const double in[2])
{
    if (in == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    // Only the first two limits come from the caller; the third is resent from the cache so the
    // record stays whole.
    const double sent[kLimitCount] = {in[0], in[1], m_limits[2]};
    uint8 wire[kLimitsSize];
    EncodeLimits(sent, wire);
    const int result =
        ZtRobotDeviceIo::Write(m_executor.Get(), m_commands.limits, m_address, wire, kLimitsSize);
    if (result != 0)
        return result;
    // The read-back decides success. A failed ReadLimits leaves m_limits unchanged, so the
    // comparison below then runs against the older cache.
    OnLimitsRead(ReadLimits());
    // Each entry must lie within kLimitTolerance of what was sent. Sending 1.0 and reading back
    // 1.00000005 passes (difference 5e-8); reading back 1.0000002 fails (2e-7).
    for (uint32 i = 0; i < kLimitCount; ++i) {
        // A NaN never compares as held.
        if (!(std::fabs(sent[i] - m_limits[i]) <= kLimitTolerance))
            return ZT_MOVEMENT_ERR_READBACK_MISMATCH;
    }
    return 0;
}

double CZtRobotMovementMotorDebugInterface::GetLimitValue3()
{
    // The third cached limit, as last read from the device; callers cannot set it through
    // SetLimit.
    return m_limits[2];
}

CZtRobotMovementHandFingerDebugInterface*
CZtRobotMovementHandFingerDebugInterface::Create(uint8 handId, uint8 motorId, uint8 fingerId,
                                                 CZtRobotMovementTCPExecutor* executor)
{
    if (executor == nullptr)
        return nullptr;
    auto* debug = new CZtRobotMovementHandFingerDebugInterface(
        SZtRobotDeviceAddress::Finger(handId, motorId, fingerId), kFingerDebugCommands, executor);
    debug->ReadAll();
    return debug;
}

// Traces every PID read, from ReadAll and from GetPidParam, together with its result code.
void CZtRobotMovementHandFingerDebugInterface::OnPidRead(int result)
{
    ZtRobotLogUtils::PrintLog(eZtRobotLogTrace, "Get PID Param: %d   ...", result);
}

void CZtRobotMovementHandFingerDebugInterface::OnLimitsRead(int result)
{
    ZtRobotLogUtils::PrintLog(eZtRobotLogTrace, "Update Limit Info: %d   ...", result);
}

CZtRobotMovementControlDebugInterface::CZtRobotMovementControlDebugInterface(
    CZtRobotMovementTCPExecutor* executor)
    : m_executor(CZtRobotRef<CZtRobotMovementTCPExecutor>::Retain(executor))
{
    // Registration is tied to the object's life: it is added here and removed in the destructor,
    // so reports stop once the object is destroyed.
    m_executor->AddCallBack(this);
}

CZtRobotMovementControlDebugInterface::~CZtRobotMovementControlDebugInterface()
{
    m_executor->RemoveCallBack(this);
}

CZtRobotMovementControlDebugInterface*
CZtRobotMovementControlDebugInterface::Create(CZtRobotMovementTCPExecutor* executor)
{
    if (executor == nullptr)
        return nullptr;
    return new CZtRobotMovementControlDebugInterface(executor);
}

int CZtRobotMovementControlDebugInterface::SendDebugData(uint8 groupId, uint8 motorId, const uint8* data,
                                                         uint32 length)
{
    // Passed straight to the executor, and its result is returned unchanged.
    return m_executor->SendDebugData(groupId, motorId, data, length);
}

void CZtRobotMovementControlDebugInterface::RegisterNotify(IZtRobotMovementDebugNotify* listener)
{
    m_listeners.Add(listener);
}

void CZtRobotMovementControlDebugInterface::UnregisterNotify(IZtRobotMovementDebugNotify* listener)
{
    m_listeners.Remove(listener);
}

void CZtRobotMovementControlDebugInterface::OnRecvReport(const SZtRobotProtocolFrame* frame,
                                                         IZtRobotMemoryBlock* payload)
{
    if (frame == nullptr || payload == nullptr)
        return;
    // Two kinds of frame pass: any ZT_CMD_DEBUG frame, and a report frame whose sub-command is the
    // debug text one. Everything else is ignored.
    const bool debugFrame = frame->eCmd == ZT_CMD_DEBUG;
    const bool debugText =
        frame->eCmd == ZT_CMD_REPORT && frame->SubCmd == ZtRobotCommands::Report::kDebugText;
    if (!debugFrame && !debugText)
        return;
    uint32 length = 0;
    const uint8* data = payload->GetBuffer(&length);
    // A text report must carry its leading count, and a zero count means nothing to pass on.
    if (debugText && (length < kReportHeadSize || GetU32(data) == 0))
        return;
    // Debug frames are handed over whole, with their group and motor ids. Text reports go out as a
    // pointer just past the leading count, with no length.
    m_listeners.ForEach([&](IZtRobotMovementDebugNotify* listener) {
        if (debugFrame)
            listener->OnDebugData(frame->GroupId, frame->MotorId, payload);
        else
            listener->OnReport1000(data + kReportHeadSize);
    });
}

// Link events are not acted on.
void CZtRobotMovementControlDebugInterface::OnLinkEvent(uint32 /*code*/)
{}
