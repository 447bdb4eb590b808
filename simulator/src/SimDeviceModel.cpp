/*
 * Simulates the device side behind a ControllerSimulator. It registers itself as the request
 * handler, and HandleRequest routes each frame to the firmware-update, unit-query, read, write and
 * motion handlers. Anything it returns NotHandled for is left to the simulator's generic value
 * store. Model state (presets, forced results, update progress, hand and joint motion, PVT
 * streams) sits behind m_stateMutex, while stored values live in the simulator and are reached
 * through GetStoredValue/SetStoredValue without that lock held. Timed behaviour, such as install
 * and restart delays, finger motion at a set speed, preset playback and PVT interpolation, is
 * advanced from the steady clock whenever a request or query arrives. The model also builds
 * one-way report and debug frames.
 */
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <ZtRobotMovement/ZtRobotMovementHand.h>
#include <ZtRobotProtocol/ZtRobotDevicePayload.h>
#include <ZtRobotProtocol/ZtRobotMd5.h>
#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZtRobotSim {

using namespace ZtRobotDevicePayload;
using namespace ZtRobotCommands;
using Clock = std::chrono::steady_clock;

namespace {

// Groups 1 to 6 are the limb groups; IsJoint and IsLimbs accept no group outside this range.
constexpr uint8 kFirstLimbsGroup = 1;
constexpr uint8 kLastLimbsGroup = 6;

// The sub-commands the model answers for a joint or a finger, from the protocol's table.
struct SMotorCommands
{
    // Copies the sub-command numbers from the unit table and the debug table into one struct, so
    // reads and writes can handle joints and fingers with the same comparisons.
    SMotorCommands(const SZtRobotMotorCommands& unit, const SZtRobotMotorDebugCommands& debug)
        : version(unit.version), limits(debug.limits), pid(debug.pid), param13(debug.param13),
          param14(debug.param14), resetLimits(debug.resetLimits), limitFrom16(debug.limitFromPosition16),
          limitFrom17(debug.limitFromPosition17), values64{unit.position, unit.value4, unit.value10,
                                                           unit.value11}
    {}
    uint16 version, limits, pid, param13, param14, resetLimits, limitFrom16, limitFrom17;
    uint16 values64[4]; // the 8-byte values (position, 4, 10, 11)
};
// MotorCommands picks one of these two tables for each frame.
const SMotorCommands kJoint(kJointCommands, kJointDebugCommands);
const SMotorCommands kFinger(kFingerCommands, kFingerDebugCommands);

bool IsHand(const SSimFrame& r)
{
    return ZtRobotHandUtils::IsHandId(r.GroupId) && r.MotorId == kHandMotorId;
}

// Any motor in a limb group counts as a joint, except motor 0, the hand motor and the limbs motor.
bool IsJoint(const SSimFrame& r)
{
    return r.GroupId >= kFirstLimbsGroup && r.GroupId <= kLastLimbsGroup && r.MotorId != 0 &&
           r.MotorId != kHandMotorId && r.MotorId != kLimbsMotorId;
}

bool IsLimbs(const SSimFrame& r)
{
    return r.GroupId >= kFirstLimbsGroup && r.GroupId <= kLastLimbsGroup && r.MotorId == kLimbsMotorId;
}

// The payload must not be empty because its first byte is the finger id, which HandleRequest reads
// as Payload[0].
bool IsFinger(const SSimFrame& r)
{
    return IsHand(r) && r.SubCmd >= kFirstFingerSubCmd && r.SubCmd <= kLastFingerSubCmd && !r.Payload.empty();
}

// A finger takes precedence. Otherwise a joint gets the joint table, and everything else (limbs,
// the hand itself, the controller) gets null, which callers answer with NotHandled.
const SMotorCommands* MotorCommands(const SSimFrame& r, bool finger)
{
    if (finger)
        return &kFinger;
    return IsJoint(r) ? &kJoint : nullptr;
}

bool IsValue64(const SMotorCommands& commands, uint16 subCmd)
{
    for (uint16 s : commands.values64) {
        if (s == subCmd)
            return true;
    }
    return false;
}

// Clearing Data makes an error reply carry only the code.
void Fail(SSimReply* reply, int32 code)
{
    reply->Result = code;
    reply->Data.clear();
}

// A one-way frame with its payload zero-filled to the given size.
SSimFrame NotifyFrame(uint16 command, uint16 subCommand, size_t payloadSize)
{
    SSimFrame frame;
    frame.eCmd = command;
    frame.SubCmd = subCommand;
    frame.Opera = ZT_OPERA_NOTIFY;
    // The payload is zero-filled, so callers only write the fields they need and the rest stays
    // zero.
    frame.Payload.assign(payloadSize, 0);
    return frame;
}

} // namespace

// Out-of-class definitions give these constexpr members storage. Pre-C++17 rules need this when
// they are odr-used, as the vector constructors taking kDefaultLimits as a pointer do.
constexpr double SimDeviceModel::kDefaultLimits[3];
constexpr double SimDeviceModel::kDefaultFingerSpeed;

namespace {

constexpr double kTenths = ZtRobotHandUtils::kAngleScale;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Scales and rounds, then clamps to the uint16 range. A negative angle such as -3.0 becomes 0, and
// anything past the top becomes 65535.
uint16 ToTenths(double degrees)
{
    const double tenths = std::round(degrees * kTenths);
    return uint16(std::min(65535.0, std::max(0.0, tenths)));
}

// Builds the set layout that a finger-position write carries (a count first, then the values).
// HandleRead later skips that count at offset 4.
std::vector<uint8> FingerPositionSet(const uint16 value[kMaxPoseValues])
{
    std::vector<uint8> bytes(kFingerPositionSetSize);
    EncodeFingerPositions(value, bytes.data());
    return bytes;
}

} // namespace

// Pushes the initial protocol level before registering, so the simulator holds a level before the
// first request reaches HandleRequest.
SimDeviceModel::SimDeviceModel(ControllerSimulator& simulator) : m_simulator(simulator)
{
    m_simulator.SetProtocolLevel(m_protocolLevel);
    m_simulator.SetRequestHandler(this);
}

SimDeviceModel::~SimDeviceModel()
{
    // Unregistering here keeps the simulator from calling into a destroyed model.
    m_simulator.SetRequestHandler(nullptr);
}

// The level is kept in two places: the model's copy decides PID sizes and report layout, and the
// simulator gets its own copy after the lock is released.
void SimDeviceModel::SetProtocolLevel(uint32 level)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_protocolLevel = level;
    }
    m_simulator.SetProtocolLevel(level);
}

uint32 SimDeviceModel::ProtocolLevel()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_protocolLevel;
}

// operator[] creates an empty entry for an unknown hand, so the result is an empty list rather
// than an error.
std::list<SZtRobotHandPose> SimDeviceModel::HandPreset(uint8 handId)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_presets[handId];
}

void SimDeviceModel::SetHandPreset(uint8 handId, const std::list<SZtRobotHandPose>& poses)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_presets[handId] = poses;
}

// A code of 0 removes the override. Any other code makes every request for that group, motor and
// sub-command fail with it, whatever the command. This table wins over the write-only table in
// HandleRequest.
void SimDeviceModel::SetDeviceResult(uint8 group, uint8 motor, uint16 subCmd, int32 code)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (code == 0)
        m_forcedResults.erase(std::make_tuple(group, motor, subCmd));
    else
        m_forcedResults[std::make_tuple(group, motor, subCmd)] = code;
}

// Like SetDeviceResult but consulted only for ZT_CMD_SET requests, and only when no all-command
// override exists for the same key.
void SimDeviceModel::SetDeviceWriteResult(uint8 group, uint8 motor, uint16 subCmd, int32 code)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (code == 0)
        m_forcedWriteResults.erase(std::make_tuple(group, motor, subCmd));
    else
        m_forcedWriteResults[std::make_tuple(group, motor, subCmd)] = code;
}

// The skew is added to the upper limit (index 1) of every full limits write, so a read-back
// differs from what was written by exactly this amount.
void SimDeviceModel::SetLimitWriteSkew(double skew)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_limitSkew = skew;
}

// installMs is the wait after a verified transfer before the unit restarts; dropMs is how long the
// restart keeps the link down.
void SimDeviceModel::SetRestartTiming(uint32 installMs, uint32 dropMs)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_installMs = installMs;
    m_dropMs = dropMs;
}

void SimDeviceModel::SetRestartAcceptsAndCloses(bool acceptAndClose)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_restartAcceptsAndCloses = acceptAndClose;
}

void SimDeviceModel::SetIgnoreUpgradeMode(bool ignore)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_ignoreUpgradeMode = ignore;
}

// These getters create a default entry for an unknown unit, so it reports empty firmware, an empty
// name and a count of 0.
std::vector<uint8> SimDeviceModel::ReceivedFirmware(uint8 group, uint8 motor)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_updates[UnitKey(group, motor)].Installed;
}

std::string SimDeviceModel::ReceivedFirmwareName(uint8 group, uint8 motor)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_updates[UnitKey(group, motor)].InstalledName;
}

uint32 SimDeviceModel::UpdatesInstalled(uint8 group, uint8 motor)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_updates[UnitKey(group, motor)].InstalledCount;
}

// Protocol level 1 or above selects the same record-count variant that JointReport calls seven.
uint32 SimDeviceModel::ReportRecordCount()
{
    return ZtRobotDevicePayload::ReportRecordCount(ProtocolLevel() >= 1);
}

SSimFrame SimDeviceModel::ValueReport(uint32 value)
{
    // The head stays zero here; only the 4-byte value after it is filled in.
    SSimFrame frame = NotifyFrame(ZT_CMD_REPORT, Report::kValue, kReportHeadSize + 4);
    PutU32(frame.Payload.data() + kReportHeadSize, value);
    return frame;
}

SSimFrame SimDeviceModel::Records8Report(const std::vector<uint64>& records)
{
    SSimFrame frame =
        NotifyFrame(ZT_CMD_REPORT, Report::kRecords8, kReportHeadSize + kReportRecord8Size * records.size());
    // The first 4 bytes of the head hold the record count, and each record follows at its fixed
    // stride.
    PutU32(frame.Payload.data(), uint32(records.size()));
    for (size_t i = 0; i < records.size(); ++i)
        PutU64(frame.Payload.data() + kReportHeadSize + kReportRecord8Size * i, records[i]);
    return frame;
}

SSimFrame SimDeviceModel::JointStateReport(const std::vector<SSimJointState>& records)
{
    SSimFrame frame = NotifyFrame(ZT_CMD_REPORT, Report::kJointStates,
                                  kReportHeadSize + kJointStateRecordSize * records.size());
    PutU32(frame.Payload.data(), uint32(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        // Record layout: State0 at byte 0, State1 at byte 4 and Value at byte 8, all within
        // kJointStateRecordSize.
        uint8* r = frame.Payload.data() + kReportHeadSize + kJointStateRecordSize * i;
        PutU32(r, records[i].State0);
        PutU32(r + 4, records[i].State1);
        PutU16(r + 8, records[i].Value);
    }
    return frame;
}

SSimFrame SimDeviceModel::DebugTextReport(uint32 count, const std::string& text)
{
    // The head carries the caller's count as given, not checked against the text. The text is
    // appended raw, with no terminator.
    SSimFrame frame = NotifyFrame(ZT_CMD_REPORT, Report::kDebugText, kReportHeadSize);
    PutU32(frame.Payload.data(), count);
    frame.Payload.insert(frame.Payload.end(), text.begin(), text.end());
    return frame;
}

SSimFrame SimDeviceModel::DebugFrame(uint8 group, uint8 motor, const std::vector<uint8>& bytes)
{
    // Unlike the report frames, this one is addressed to a unit; the given bytes replace the empty
    // payload whole.
    SSimFrame frame = NotifyFrame(ZT_CMD_DEBUG, Debug::kRawData, 0);
    frame.GroupId = group;
    frame.MotorId = motor;
    frame.Payload = bytes;
    return frame;
}

// Order matters: restart handling runs first and suppresses everything else, then forced results,
// then update commands, unit queries, reads and writes. Anything unmatched is NotHandled and goes
// to the simulator's store.
ESimHandling SimDeviceModel::HandleRequest(const SSimFrame& request, SSimReply* reply)
{
    // A unit that finished installing restarts now and takes the link down with it.
    bool drop = false;
    bool restarting = false;
    uint32 dropMs = 0;
    bool acceptAndClose = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        for (auto& entry : m_updates) {
            // A restarting unit keeps the link down: a connection that slipped in early is
            // closed at its first request.
            if (entry.second.RunMode == kRunModeRestarting && Clock::now() < entry.second.RestartUntil)
                restarting = true;
            if (AdvanceRestartLocked(entry.second)) {
                drop = true;
                // When the controller group restarts, its version text becomes
                // "ZtRobotControllerSim 1." plus the install count, so the second install reads
                // "1.2".
                if (entry.first.first == kControlGroup)
                    m_simulator.SetVersionText("ZtRobotControllerSim 1." +
                                               std::to_string(entry.second.InstalledCount));
            }
        }
        dropMs = m_dropMs;
        acceptAndClose = m_restartAcceptsAndCloses;
        const auto key = std::make_tuple(request.GroupId, request.MotorId, request.SubCmd);
        const int32* forced = nullptr;
        // The all-command override is looked up first; the write override counts only when there
        // is none and the request is a SET.
        auto any = m_forcedResults.find(key);
        auto write = m_forcedWriteResults.find(key);
        if (any != m_forcedResults.end())
            forced = &any->second;
        else if (request.eCmd == ZT_CMD_SET && write != m_forcedWriteResults.end())
            forced = &write->second;
        if (!drop && !restarting && forced != nullptr) {
            Fail(reply, *forced);
            return ESimHandling::Reply;
        }
    }
    if (drop || restarting) {
        // A fresh drop either accepts and immediately closes new connections, or refuses them, for
        // dropMs. A unit still in its restart window only closes the current connections.
        if (drop && acceptAndClose)
            m_simulator.AcceptAndCloseFor(dropMs);
        else if (drop)
            m_simulator.RefuseConnectionsFor(dropMs);
        m_simulator.CloseConnections();
        return ESimHandling::NoReply;
    }

    // The reply starts as success with no data, so handlers only fill in what they answer.
    reply->Result = 0;
    reply->Data.clear();
    // Hand motion and any due preset poses are settled before dispatch, so reads see current
    // angles and writes start from them.
    AdvanceHands();
    if (request.eCmd == ZT_CMD_UPDATE)
        return HandleUpdate(request, reply);
    // State and run-mode queries are answered by the model before any finger or store handling.
    if (request.eCmd == ZT_CMD_GET && AnswerUnitQuery(request, reply))
        return ESimHandling::Reply;

    const bool finger = IsFinger(request);
    // The finger id is the first payload byte, and 0 means the request is for the unit itself.
    const uint8 fingerId = finger ? request.Payload[0] : 0;
    if (request.eCmd == ZT_CMD_GET)
        return HandleRead(request, fingerId, reply);
    if (request.eCmd == ZT_CMD_SET) {
        // For a finger write, the id byte is stripped so handlers see only the value.
        const std::vector<uint8> data(request.Payload.begin() + (finger ? 1 : 0), request.Payload.end());
        return HandleWrite(request, fingerId, data, reply);
    }
    return ESimHandling::NotHandled;
}

// Caller must hold m_stateMutex. It moves a unit through two phases. Example with dropMs 200: if
// the first request after InstallUntil comes at t=600, it returns true once, bumps InstalledCount
// and sets RestartUntil to 800. The first call at or after 800 returns the unit to application
// mode with State 0.
bool SimDeviceModel::AdvanceRestartLocked(SUnitUpdate& unit)
{
    const Clock::time_point now = Clock::now();
    if (unit.Installing && now >= unit.InstallUntil) {
        unit.Installing = false;
        unit.RestartUntil = now + std::chrono::milliseconds(m_dropMs);
        unit.State = kUpgradeStateBootLoaderReady;
        unit.RunMode = kRunModeRestarting;
        ++unit.InstalledCount;
        return true;
    }
    if (unit.RunMode == kRunModeRestarting && now >= unit.RestartUntil) {
        unit.State = 0;
        unit.RunMode = kRunModeApplication;
    }
    return false;
}

// Only the controller, a hand or a joint is answered; limbs and other frames return false and go
// on to the read path. Both answers are 4 bytes: State signed, RunMode unsigned.
bool SimDeviceModel::AnswerUnitQuery(const SSimFrame& request, SSimReply* reply)
{
    const bool controller = request.GroupId == kControlGroup;
    const uint16 stateCmd = controller ? Controller::kState : Unit::kState;
    const uint16 runModeCmd = controller ? Controller::kRunMode : Unit::kRunMode;
    if (request.SubCmd != stateCmd && request.SubCmd != runModeCmd)
        return false;
    if (!controller && !IsHand(request) && !IsJoint(request))
        return false;
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // operator[] creates an entry for a unit never updated, so it reports that entry's default
    // values.
    const SUnitUpdate& unit = m_updates[UnitKey(request.GroupId, request.MotorId)];
    reply->Data.assign(4, 0);
    if (request.SubCmd == stateCmd)
        ZtRobotByteOrder::PutI32(reply->Data.data(), unit.State);
    else
        PutU32(reply->Data.data(), unit.RunMode);
    return true;
}

// A finger shares its hand's install count, since the key is the hand's group and motor. Examples:
// group 3 hand after two installs gives "Hand 3 1.2.0"; finger 2 there gives "Finger 3.2 1.2.0";
// joint 1.4 with none gives "Joint 1.4 1.0.0".
std::string SimDeviceModel::VersionText(const SSimFrame& request, uint8 finger)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    const uint32 installed = m_updates[UnitKey(request.GroupId, request.MotorId)].InstalledCount;
    std::string text =
        finger != 0 ? "Finger " + std::to_string(request.GroupId) + "." + std::to_string(finger)
        : IsHand(request)
            ? "Hand " + std::to_string(request.GroupId)
            : "Joint " + std::to_string(request.GroupId) + "." + std::to_string(request.MotorId);
    return text + " 1." + std::to_string(installed) + ".0";
}

ESimHandling SimDeviceModel::HandleRead(const SSimFrame& request, uint8 finger, SSimReply* reply)
{
    // The stored value is fetched once, keyed with the finger id. It serves as the finger-position
    // fallback and as the answer for sized values.
    std::vector<uint8> stored;
    const bool has =
        m_simulator.GetStoredValue(request.GroupId, request.MotorId, finger, request.SubCmd, &stored);

    if (IsHand(request) && finger == 0) {
        switch (request.SubCmd) {
        case Hand::kVersion: {
            const std::string text = VersionText(request, 0);
            reply->Data.assign(text.begin(), text.end());
            return ESimHandling::Reply;
        }
        case Hand::kFingerPosition:
            // At a positive speed the reply is the model's current angles, each as a 2-byte value
            // at offset 2*j, not the stored set.
            if (FingerSpeed() > 0.0) {
                const std::vector<double> angles = HandAngles(request.GroupId);
                reply->Data.assign(kFingerPositionReplySize, 0);
                for (int j = 0; j < kMaxPoseValues; ++j)
                    PutU16(reply->Data.data() + 2 * j, ToTenths(angles[size_t(j)]));
                return ESimHandling::Reply;
            }
            // Without a speed the position is the store's.
            [[fallthrough]];
        case Hand::kFingerValues2003:
            // Written as the 18-byte set (count first); read back as the seven values.
            reply->Data.assign(kFingerPositionReplySize, 0);
            // Only a stored set of the exact size is used, minus its 4-byte count; anything else
            // reads as zeros.
            if (has && stored.size() == kFingerPositionSetSize)
                reply->Data.assign(stored.begin() + 4, stored.end());
            return ESimHandling::Reply;
        // Presets come from the model's table, not from the store.
        case Hand::kPreset: {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            reply->Data = EncodePresetSequence(m_presets[request.GroupId]);
            return ESimHandling::Reply;
        }
        default:
            return ESimHandling::NotHandled;
        }
    }

    const SMotorCommands* commands = MotorCommands(request, finger != 0);
    if (commands == nullptr)
        return ESimHandling::NotHandled;
    const uint16 sub = request.SubCmd;
    if (sub == commands->version) {
        const std::string text = VersionText(request, finger);
        reply->Data.assign(text.begin(), text.end());
        return ESimHandling::Reply;
    }
    if (sub == commands->limits) {
        // Limits come from the store when a well-sized value exists there, or the defaults
        // otherwise.
        const std::vector<double> limits = Limits(request.GroupId, request.MotorId, finger, sub);
        reply->Data.assign(kLimitsSize, 0);
        EncodeLimits(limits.data(), reply->Data.data());
        return ESimHandling::Reply;
    }
    // These sizes only shape the all-zero answer when nothing is stored; a stored value is
    // returned as it is, whatever its length. The PID size depends on the protocol level.
    uint32 size = 0;
    if (sub == commands->pid)
        size = ProtocolLevel() >= 1 ? kPidRecordSize : kPidPackedSize;
    else if (sub == commands->param14)
        size = kMotorParamSize;
    else if (sub == commands->param13)
        size = kMotorParam13Size;
    else if (IsValue64(*commands, sub))
        size = 8;
    else
        return ESimHandling::NotHandled;
    reply->Data = has ? stored : std::vector<uint8>(size, 0);
    return ESimHandling::Reply;
}

// Checks run in a fixed order: hand motion, PVT observation for limbs, preset writes, motor limit
// and length rules, and finally empty-data commands. NotHandled lets the simulator store the
// value.
ESimHandling SimDeviceModel::HandleWrite(const SSimFrame& request, uint8 finger,
                                         const std::vector<uint8>& data, SSimReply* reply)
{
    const uint16 sub = request.SubCmd;
    if (IsHand(request) && finger == 0 && HandleHandMotion(request, data))
        return sub == kPlayPresetCommand ? ESimHandling::Reply : ESimHandling::NotHandled;
    // PVT writes are only observed here: the code goes on to the rules below, so non-empty data
    // still ends as NotHandled and is stored. Ending a stream makes the next batch start a new
    // time base.
    if (IsLimbs(request)) {
        if (sub == Limbs::kPvtPoints || sub == Limbs::kPvtPointsMode0)
            AcceptPvtPoints(request.GroupId, data);
        else if (sub == Limbs::kPvtEnd) {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_pvtStreamStart.erase(request.GroupId);
        }
    }
    // A preset must have a 2-byte count, decode cleanly, and be exactly 2 + count *
    // kPresetPoseSize bytes long, so trailing bytes are rejected. A valid one replaces the hand's
    // presets whole.
    if (IsHand(request) && finger == 0 && sub == Hand::kPreset) {
        std::list<SZtRobotHandPose> poses;
        if (data.size() < 2 ||
            DecodePresetSequence(data.data(), uint32(data.size()), poses) != ePresetDecodeOk ||
            data.size() != 2 + size_t(kPresetPoseSize) * GetU16(data.data())) {
            Fail(reply, eSimBadPreset);
            return ESimHandling::Reply;
        }
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_presets[request.GroupId] = poses;
        return ESimHandling::Reply;
    }

    const SMotorCommands* commands = MotorCommands(request, finger != 0);
    if (commands != nullptr) {
        // A reset with no data writes the default limits into the limits slot of the store.
        if (sub == commands->resetLimits && data.empty()) {
            const std::vector<double> defaults(kDefaultLimits, kDefaultLimits + kLimitCount);
            StoreLimits(request.GroupId, request.MotorId, finger, commands->limits, defaults);
            return ESimHandling::Reply;
        }
        // An 8-byte double replaces the lower limit (first sub-command) or the upper limit
        // (second) and keeps the other from the current limits.
        if ((sub == commands->limitFrom16 || sub == commands->limitFrom17) && data.size() == 8) {
            std::vector<double> limits = Limits(request.GroupId, request.MotorId, finger, commands->limits);
            limits[sub == commands->limitFrom16 ? 0 : 1] = GetF64(data.data());
            StoreLimits(request.GroupId, request.MotorId, finger, commands->limits, limits);
            return ESimHandling::Reply;
        }
        // The full limits are stored with the configured skew added to the upper limit.
        if (sub == commands->limits) {
            if (data.size() != kLimitsSize) {
                Fail(reply, eSimBadLength);
                return ESimHandling::Reply;
            }
            std::vector<double> limits(kLimitCount);
            DecodeLimits(data.data(), limits.data());
            {
                std::lock_guard<std::mutex> lock(m_stateMutex);
                limits[1] += m_limitSkew;
            }
            StoreLimits(request.GroupId, request.MotorId, finger, sub, limits);
            return ESimHandling::Reply;
        }
        // Only PID and the two parameter records are length-checked; a correct length falls
        // through to NotHandled so the store keeps the value.
        uint32 expected = 0;
        if (sub == commands->pid)
            expected = ProtocolLevel() >= 1 ? kPidRecordSize : kPidPackedSize;
        else if (sub == commands->param14)
            expected = kMotorParamSize;
        else if (sub == commands->param13)
            expected = kMotorParam13Size;
        if (expected != 0 && data.size() != expected) {
            Fail(reply, eSimBadLength);
            return ESimHandling::Reply;
        }
    }
    // A write without data is a command: nothing to store.
    if (data.empty())
        return ESimHandling::Reply;
    return ESimHandling::NotHandled;
}

// Expects the sequence enter upgrade, start transfer, blocks, end transfer, handled entirely under
// the lock. It always replies, and errors arrive through Fail.
ESimHandling SimDeviceModel::HandleUpdate(const SSimFrame& request, SSimReply* reply)
{
    const std::vector<uint8>& data = request.Payload;
    std::lock_guard<std::mutex> lock(m_stateMutex);
    SUnitUpdate& unit = m_updates[UnitKey(request.GroupId, request.MotorId)];
    switch (request.SubCmd) {
    case Update::kEnterUpgrade:
        // With m_ignoreUpgradeMode set, a well-formed request is acknowledged but the state is
        // left unchanged. A later start transfer then fails unless the unit was already ready.
        if (data.size() != 4)
            Fail(reply, eSimBadLength);
        else if (!m_ignoreUpgradeMode) {
            // Any mode word other than the boot-loader value selects application mode.
            const bool bootLoader = GetU32(data.data()) == kUpgradeModeBootLoader;
            unit.RunMode = bootLoader ? kRunModeBootLoader : kRunModeApplication;
            unit.State = bootLoader ? kUpgradeStateBootLoaderReady : kUpgradeStateApplicationReady;
        }
        break;
    case Update::kStartTransfer:
        // Payload: a 4-byte expected size, then a fixed name field read up to its first NUL.
        // Starting again discards bytes received so far.
        if (data.size() != 4 + kUpdateFileNameSize)
            Fail(reply, eSimBadLength);
        else if (unit.State != kUpgradeStateBootLoaderReady && unit.State != kUpgradeStateApplicationReady)
            Fail(reply, eSimNotInUpgrade);
        else {
            unit.ExpectedSize = GetU32(data.data());
            const char* name = reinterpret_cast<const char*>(data.data() + 4);
            unit.Name.assign(name, strnlen(name, kUpdateFileNameSize));
            unit.Bytes.clear();
            unit.Transferring = true;
        }
        break;
    case Update::kBlock: {
        if (!unit.Transferring) {
            Fail(reply, eSimNotInUpgrade);
            break;
        }
        const bool hasHead = data.size() >= kUpdateBlockHeadSize;
        const uint32 offset = hasHead ? GetU32(data.data()) : 0;
        const uint32 n = hasHead ? GetU32(data.data() + 4) : 0;
        // Blocks must arrive in order with no gaps or repeats. Example: after 1024 bytes received,
        // the next block must carry offset 1024, a length no larger than kUpdateMaxBlockSize,
        // exactly that many bytes after the head, and must not pass ExpectedSize.
        if (!hasHead || n > kUpdateMaxBlockSize || data.size() != kUpdateBlockHeadSize + size_t(n) ||
            offset != unit.Bytes.size() || unit.Bytes.size() + n > unit.ExpectedSize) {
            Fail(reply, eSimBadBlock);
            break;
        }
        unit.Bytes.insert(unit.Bytes.end(), data.begin() + kUpdateBlockHeadSize, data.end());
        break;
    }
    case Update::kEndTransfer: {
        if (!unit.Transferring) {
            Fail(reply, eSimNotInUpgrade);
            break;
        }
        // The transfer is closed before verification, so a failed end needs a new start transfer.
        unit.Transferring = false;
        const std::string digest = CZtRobotMd5::HexDigestOf(unit.Bytes.data(), unit.Bytes.size());
        // The digest is compared as hex text of exactly kHexLength bytes, and the byte count must
        // equal the announced size.
        if (data.size() != CZtRobotMd5::kHexLength || unit.Bytes.size() != unit.ExpectedSize ||
            std::memcmp(data.data(), digest.data(), CZtRobotMd5::kHexLength) != 0) {
            Fail(reply, eSimDigestMismatch);
            break;
        }
        unit.Installed = unit.Bytes;
        unit.InstalledName = unit.Name;
        unit.Installing = true;
        // Installation completes later, at the first request after InstallUntil, in
        // AdvanceRestartLocked.
        unit.InstallUntil = Clock::now() + std::chrono::milliseconds(m_installMs);
        break;
    }
    default:
        // An unknown update sub-command is answered with eSimBadLength.
        Fail(reply, eSimBadLength);
        break;
    }
    return ESimHandling::Reply;
}

// --- Motion ---------------------------------------------------------------------------

void SimDeviceModel::SetFingerSpeed(double degreesPerSecond)
{
    AdvanceHands(); // the time so far at the old speed
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // A negative speed clamps to 0, which makes the fingers jump straight to each target.
    m_fingerSpeed = std::max(0.0, degreesPerSecond);
}

double SimDeviceModel::FingerSpeed()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_fingerSpeed;
}

std::vector<double> SimDeviceModel::HandAngles(uint8 handId)
{
    // Advancing first makes the returned angles current to this moment.
    AdvanceHands();
    std::lock_guard<std::mutex> lock(m_stateMutex);
    const SHandMotion& hand = m_hands[handId];
    return std::vector<double>(hand.Angle, hand.Angle + ZtRobotHandUtils::kJointCount);
}

// Returns false when the hand has no preset. The poses are copied, so a later SetHandPreset does
// not change a playback already running; the first pose is due at once.
bool SimDeviceModel::PlayHandPreset(uint8 handId)
{
    AdvanceHands();
    std::lock_guard<std::mutex> lock(m_stateMutex);
    const std::list<SZtRobotHandPose>& preset = m_presets[handId];
    if (preset.empty())
        return false;
    SHandMotion& hand = m_hands[handId];
    hand.Playing.assign(preset.begin(), preset.end());
    hand.NextPose = 0;
    hand.NextPoseAt = Clock::now();
    return true;
}

bool SimDeviceModel::HandPresetPlaying(uint8 handId)
{
    AdvanceHands();
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return !m_hands[handId].Playing.empty();
}

void SimDeviceModel::AdvanceHands()
{
    // Store writes are collected under the lock and applied after it is released, as every
    // simulator call here is made without the lock held.
    std::vector<std::pair<uint8, std::vector<uint8>>> writes;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        const TimePoint now = Clock::now();
        for (auto& entry : m_hands)
            AdvanceHandLocked(entry.first, entry.second, now, &writes);
    }
    for (const auto& write : writes)
        m_simulator.SetStoredValue(write.first, kHandMotorId, 0, Hand::kFingerPosition, write.second);
}

// Each loop pass moves angles toward the target up to the next due pose time (or now), then
// applies that pose. Example at 90 deg/s from 0 toward 45: after 0.25 s the step is 22.5 and the
// angle 22.5; after 0.5 s the gap fits within the step and the angle lands on 45.
void SimDeviceModel::AdvanceHandLocked(uint8 handId, SHandMotion& hand, TimePoint now,
                                       std::vector<std::pair<uint8, std::vector<uint8>>>* storeWrites)
{
    // The first advance starts the hand's clock now, so an untouched hand does not move for all
    // the time since start-up.
    if (hand.Updated == TimePoint{})
        hand.Updated = now;
    for (;;) {
        const bool poseDue = hand.NextPose < hand.Playing.size() && hand.NextPoseAt <= now;
        // A late pose time earlier than the last update is raised to it, so motion time never runs
        // backwards.
        const TimePoint until = poseDue ? std::max(hand.NextPoseAt, hand.Updated) : now;
        // At zero speed the pass runs even with no elapsed time, so angles still snap to the
        // target.
        if (until > hand.Updated || m_fingerSpeed <= 0.0) {
            const double step = m_fingerSpeed * Seconds(until - hand.Updated);
            for (int j = 0; j < ZtRobotHandUtils::kJointCount; ++j) {
                const double gap = hand.Target[j] - hand.Angle[j];
                hand.Angle[j] = m_fingerSpeed <= 0.0 || std::fabs(gap) <= step
                                    ? hand.Target[j]
                                    : hand.Angle[j] + (gap > 0 ? step : -step);
            }
            hand.Updated = std::max(hand.Updated, until);
        }
        if (!poseDue)
            break;
        const SZtRobotHandPose& pose = hand.Playing[hand.NextPose++];
        for (int j = 0; j < ZtRobotHandUtils::kJointCount; ++j)
            hand.Target[j] = pose.value[j] / kTenths;
        // Only at zero speed is each pose written to the store; at a positive speed, reads take
        // the live angles instead.
        if (m_fingerSpeed <= 0.0)
            storeWrites->emplace_back(handId, FingerPositionSet(pose.value));
        // Pose times accumulate from the scheduled time, not from when the pose was applied, so
        // late advancing keeps playback on schedule.
        hand.NextPoseAt += std::chrono::milliseconds(pose.delay);
        if (hand.NextPose == hand.Playing.size() && hand.NextPoseAt <= now)
            hand.Playing.clear(); // the last pose has been held for its delay
    }
    // Ends playback when the last pose's delay has passed but the loop stopped before reaching it.
    if (!hand.Playing.empty() && hand.NextPose == hand.Playing.size() && hand.NextPoseAt <= now)
        hand.Playing.clear();
}

bool SimDeviceModel::HandleHandMotion(const SSimFrame& request, const std::vector<uint8>& data)
{
    // Returns true even for a hand without a preset, so the command is still acknowledged.
    if (request.SubCmd == kPlayPresetCommand && data.empty()) {
        PlayHandPreset(request.GroupId); // a hand without a preset has nothing to play
        return true;
    }
    if (request.SubCmd != Hand::kFingerPosition || data.size() != kFingerPositionSetSize)
        return false;
    std::vector<std::pair<uint8, std::vector<uint8>>> writes;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        SHandMotion& hand = m_hands[request.GroupId];
        // The motion so far is settled first, so the new one starts now, at the command (a
        // hand first commanded now starts its clock now, not at its next read).
        AdvanceHandLocked(request.GroupId, hand, Clock::now(), &writes);
        hand.Playing.clear(); // a position command takes over from the preset
        for (int j = 0; j < ZtRobotHandUtils::kJointCount; ++j) {
            // Target values start after the set's 4-byte count; at zero speed the angles take them
            // at once.
            hand.Target[j] = GetU16(data.data() + 4 + 2 * j) / kTenths;
            if (m_fingerSpeed <= 0.0)
                hand.Angle[j] = hand.Target[j];
        }
    }
    for (const auto& write : writes)
        m_simulator.SetStoredValue(write.first, kHandMotorId, 0, Hand::kFingerPosition, write.second);
    return true; // the generic store keeps the set as written
}

// Batches with a short head or a length other than head + count * kPvtPointSize are ignored. The
// count is at byte 12 of the head, and point times are milliseconds from the group's stream start,
// set at its first batch.
void SimDeviceModel::AcceptPvtPoints(uint8 group, const std::vector<uint8>& data)
{
    if (data.size() < kPvtHeadSize)
        return;
    const uint32 count = GetU32(data.data() + 12);
    if (data.size() != kPvtHeadSize + size_t(count) * kPvtPointSize)
        return;
    std::lock_guard<std::mutex> lock(m_stateMutex);
    const TimePoint now = Clock::now();
    auto stream = m_pvtStreamStart.find(group);
    if (stream == m_pvtStreamStart.end())
        stream = m_pvtStreamStart.emplace(group, now).first;
    for (uint32 i = 0; i < count; ++i) {
        const uint8* p = data.data() + kPvtHeadSize + size_t(i) * kPvtPointSize;
        const uint8 motor = p[0];
        // Motor 0 and motors past kMaxSliceCount are skipped. The layout matches PvtPoint: motor
        // at byte 0, angle at 2, time at 8.
        if (motor == 0 || motor > kMaxSliceCount)
            continue;
        const TimePoint at = stream->second + std::chrono::milliseconds(GetU32(p + 8));
        SJointTrack& joint = m_joints[UnitKey(group, motor)];
        AdvanceJoint(joint, now);
        // A point earlier than the last one queued is dropped, which keeps each queue ordered by
        // time.
        if (!joint.Points.empty() && at < joint.Points.back().first)
            continue;
        // A joint with nothing queued starts from its current angle. Its start time is now, or the
        // point's time if that is earlier.
        if (joint.Points.empty()) {
            joint.From = joint.Angle;
            joint.FromAt = std::min(now, at);
        }
        joint.Points.emplace_back(at, GetU16(p + 2) / kTenths);
    }
}

// Points whose time has passed become the new start; the angle is then interpolated linearly
// toward the next point. Example: From 10 at t0, next point 30 at t0+2 s, now t0+0.5 s gives done
// 0.25 and angle 15. A zero span jumps straight to the point.
void SimDeviceModel::AdvanceJoint(SJointTrack& joint, TimePoint now)
{
    while (!joint.Points.empty() && joint.Points.front().first <= now) {
        joint.From = joint.Points.front().second;
        joint.FromAt = joint.Points.front().first;
        joint.Points.pop_front();
    }
    if (joint.Points.empty()) {
        joint.Angle = joint.From;
        return;
    }
    const double span = Seconds(joint.Points.front().first - joint.FromAt);
    const double done = span > 0.0 ? Seconds(now - joint.FromAt) / span : 1.0;
    joint.Angle =
        joint.From + (joint.Points.front().second - joint.From) * std::min(1.0, std::max(0.0, done));
}

// Returns 0 for a joint never given PVT points, without creating an entry for it.
double SimDeviceModel::JointAngle(uint8 group, uint8 motor)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    auto found = m_joints.find(UnitKey(group, motor));
    if (found == m_joints.end())
        return 0.0;
    AdvanceJoint(found->second, Clock::now());
    return found->second.Angle;
}

// Becomes true once AcceptPvtPoints has handled any point for the joint, even one dropped for its
// time, and stays true.
bool SimDeviceModel::JointFollowsPvt(uint8 group, uint8 motor)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_joints.count(UnitKey(group, motor)) != 0;
}

// Records are sized for the chosen layout, and base fills as many as fit. Each tracked joint then
// overwrites Value at slice.start + motor - 1; for example, start 7 and motor 3 give index 9.
// Motors past the slice count are skipped.
SSimFrame SimDeviceModel::JointReport(bool seven, const std::vector<SSimJointState>& base)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    std::vector<SSimJointState> records(ZtRobotDevicePayload::ReportRecordCount(seven));
    std::copy_n(base.begin(), std::min(base.size(), records.size()), records.begin());
    const TimePoint now = Clock::now();
    for (auto& entry : m_joints) {
        const SZtReportSlice slice = ReportSlice(entry.first.first, seven);
        if (entry.first.second > slice.count)
            continue;
        AdvanceJoint(entry.second, now);
        records[slice.start + entry.first.second - 1].Value = ToTenths(entry.second.Angle);
    }
    return JointStateReport(records);
}

// Builds one point in the layout AcceptPvtPoints reads, with the angle scaled and clamped by
// ToTenths.
std::vector<uint8> SimDeviceModel::PvtPoint(uint8 motor, double degrees, uint32 timeMs)
{
    std::vector<uint8> point(kPvtPointSize, 0);
    point[0] = motor;
    PutU16(point.data() + 2, ToTenths(degrees));
    PutU32(point.data() + 8, timeMs);
    return point;
}

// Starts from the defaults and replaces them only when a stored value of exactly kLimitsSize
// exists.
std::vector<double> SimDeviceModel::Limits(uint8 group, uint8 motor, uint8 finger, uint16 subCmd)
{
    std::vector<double> limits(kDefaultLimits, kDefaultLimits + kLimitCount);
    std::vector<uint8> stored;
    if (m_simulator.GetStoredValue(group, motor, finger, subCmd, &stored) && stored.size() == kLimitsSize)
        DecodeLimits(stored.data(), limits.data());
    return limits;
}

// Writes the encoded limits into the simulator's store, where both Limits and generic reads find
// them.
void SimDeviceModel::StoreLimits(uint8 group, uint8 motor, uint8 finger, uint16 subCmd,
                                 const std::vector<double>& limits)
{
    std::vector<uint8> bytes(kLimitsSize);
    EncodeLimits(limits.data(), bytes.data());
    m_simulator.SetStoredValue(group, motor, finger, subCmd, bytes);
}

} // namespace ZtRobotSim
