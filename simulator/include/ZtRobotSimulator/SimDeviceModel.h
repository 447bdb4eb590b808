#pragma once

// The simulated robot behind the controller simulator: the controller's own values, two
// hands with their fingers and preset sequence, the joints of the limbs with their PID,
// motor records and limits, the firmware update of any unit, and builders for the
// controller's reports and debug frames.
//
// Motion. With a finger speed set (SetFingerSpeed; the simulator program's default is
// kDefaultFingerSpeed), a hand moves each joint toward the position last commanded
// (Hand::kFingerPosition) at that speed and reports the angles it has reached; the hand's
// command 2004 plays its stored preset pose by pose, each pose held for its delay. Without
// one (the in-process default) a commanded position is stored and read back at once, as a
// test that checks what was sent wants it. A limb's joints follow the PVT points streamed to
// it (Limbs::kPvtPoints, layout below) and JointReport carries where they are. Motion is
// worked out when it is looked at, from the time passed: no thread of its own.
//
// Thread-safe: requests arrive on the simulator's reader threads, tests read the state
// from their own thread; m_stateMutex guards every field below it. The model calls the
// simulator (stored values, dropping the link) without holding its lock.

#include <ZtRobotSimulator/ControllerSimulator.h>

#include <ZtRobotMovement/ZtRobotMovementDevice.h>
#include <ZtRobotMovement/ZtRobotMovementHand.h>
#include <ZtRobotProtocol/ZtRobotCommands.h>

#include <chrono>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ZtRobotSim {

// One 12-byte record of a joint state report.
struct SSimJointState
{
    uint32 State0 = 0;
    uint32 State1 = 0;
    uint16 Value = 0;
};

// Device result codes the model answers with (the controller's own numbers).
enum ESimDeviceError : int32
{
    eSimBadLength = 101,      // a record of the wrong size for the protocol level
    eSimBadPreset = 102,      // a preset sequence that does not parse
    eSimNotInUpgrade = 103,   // a transfer step outside upgrade mode
    eSimBadBlock = 104,       // a block out of order, too long or beyond the file
    eSimDigestMismatch = 105, // the end-of-transfer digest is not the MD5 of the bytes
};

class SimDeviceModel : public ISimRequestHandler
{
  public:
    static constexpr double kDefaultLimits[3] = {-90.0, 90.0, 1.5};
    // Degrees per second: about how fast a hand's finger motors turn without load.
    static constexpr double kDefaultFingerSpeed = 180.0;
    // The hand's command that plays its stored preset (the hand firmware leaves 2004 to
    // the device; the simulator gives it this meaning).
    static constexpr uint16 kPlayPresetCommand = ZtRobotCommands::Hand::kCommand2004;
    // A PVT point as the simulated limbs read it, 12 bytes little-endian: uint8 motor id,
    // one unused byte, uint16 position in tenths of a degree (the unit of a joint report's
    // value), int32 velocity in tenths of a degree per second (not used: the joint moves in a
    // straight line from point to point), uint32 time in ms after the first points of the
    // stream arrived. A stream ends with Limbs::kPvtEnd; points earlier than the joint's
    // last point are ignored.
    static constexpr uint32 kPvtPointSize = 12;
    static constexpr uint32 kPvtHeadSize = 16; // the 8-byte value, 4 zero bytes, the count

    // Plugs itself into the simulator as its request handler; unplugs on destruction.
    explicit SimDeviceModel(ControllerSimulator& simulator);
    ~SimDeviceModel() override;
    SimDeviceModel(const SimDeviceModel&) = delete;
    SimDeviceModel& operator=(const SimDeviceModel&) = delete;

    ESimHandling HandleRequest(const SSimFrame& request, SSimReply* reply) override;

    // The controller's protocol level, announced in its information reply; it also decides
    // the PID record size the joints accept (10 bytes at level 0, else 40).
    void SetProtocolLevel(uint32 level);
    uint32 ProtocolLevel();

    // --- Device state for tests ---
    std::list<SZtRobotHandPose> HandPreset(uint8 handId);
    // Replaces a hand's stored preset, as another program talking to the hand would.
    void SetHandPreset(uint8 handId, const std::list<SZtRobotHandPose>& poses);
    // Requests of this sub-command to (group, motor) are answered with code and no data
    // (0 removes the override).
    void SetDeviceResult(uint8 group, uint8 motor, uint16 subCmd, int32 code);
    // The same for writes (eCmd SET) only: reads of the sub-command still answer.
    void SetDeviceWriteResult(uint8 group, uint8 motor, uint16 subCmd, int32 code);
    // Every limit written is stored with this added to its second value, so a read-back
    // differs from what was written.
    void SetLimitWriteSkew(double skew);

    // --- Motion ---
    // How fast the hands' joints move, in degrees per second; 0 makes a commanded position
    // the reported one at once (a store read back as written).
    void SetFingerSpeed(double degreesPerSecond);
    double FingerSpeed();
    // Where a hand's joints are now, in degrees, in record order (what a position read
    // answers, before rounding to tenths).
    std::vector<double> HandAngles(uint8 handId);
    // Plays the hand's stored preset, as its command kPlayPresetCommand does; false when
    // it has none.
    bool PlayHandPreset(uint8 handId);
    bool HandPresetPlaying(uint8 handId);
    // A joint's position now in degrees (0 before any PVT point reached it).
    double JointAngle(uint8 group, uint8 motor);
    // Whether a joint has had PVT points (a report shows its position, not a demo value).
    bool JointFollowsPvt(uint8 group, uint8 motor);
    // A joint state report in the given layout whose values are the joints' positions in
    // tenths of a degree; joints without PVT points keep the values of base (or 0 when base
    // is shorter).
    SSimFrame JointReport(bool sevenJointLayout,
                          const std::vector<SSimJointState>& base = std::vector<SSimJointState>());
    // A PVT point in the layout above.
    static std::vector<uint8> PvtPoint(uint8 motor, double degrees, uint32 timeMs);

    // --- Firmware update ---
    // How long a unit installs after the end of transfer before it restarts, and how long
    // the restart keeps the link down.
    void SetRestartTiming(uint32 installMs, uint32 dropMs);
    // A restart that accepts connections and closes them at once (a controller whose
    // network comes up before its application) instead of refusing them.
    void SetRestartAcceptsAndCloses(bool acceptAndClose);
    // A unit that ignores the enter-upgrade request (stays in state 0).
    void SetIgnoreUpgradeMode(bool ignore);
    // The bytes and name of the last completed transfer to (group, motor).
    std::vector<uint8> ReceivedFirmware(uint8 group, uint8 motor);
    std::string ReceivedFirmwareName(uint8 group, uint8 motor);
    uint32 UpdatesInstalled(uint8 group, uint8 motor);

    // --- Reports (send them with the simulator's SendFrame or StartReports) ---
    // Joint reports in the layout of the current protocol level: every group's slice.
    uint32 ReportRecordCount();
    static SSimFrame ValueReport(uint32 value);
    static SSimFrame Records8Report(const std::vector<uint64>& records);
    static SSimFrame JointStateReport(const std::vector<SSimJointState>& records);
    // Debug text: the leading 32-bit count, then the text bytes.
    static SSimFrame DebugTextReport(uint32 count, const std::string& text);
    static SSimFrame DebugFrame(uint8 group, uint8 motor, const std::vector<uint8>& bytes);

  private:
    struct SUnitUpdate
    {
        int32 State = 0;    // upgrade state: 0 done, 3 boot loader ready, 4 application ready
        uint32 RunMode = 2; // 1 boot loader, 2 application
        bool Transferring = false;
        uint32 ExpectedSize = 0;
        std::string Name;
        std::vector<uint8> Bytes;
        std::vector<uint8> Installed;
        std::string InstalledName;
        uint32 InstalledCount = 0;
        bool Installing = false;
        std::chrono::steady_clock::time_point InstallUntil{};
        std::chrono::steady_clock::time_point RestartUntil{};
    };
    typedef std::pair<uint8, uint8> UnitKey;
    typedef std::chrono::steady_clock::time_point TimePoint;

    // One hand's joints on their way to the commanded angles (degrees).
    struct SHandMotion
    {
        double Angle[ZtRobotHandUtils::kJointCount] = {};
        double Target[ZtRobotHandUtils::kJointCount] = {};
        TimePoint Updated{};
        // The preset being played: the pose that falls due next and when.
        std::vector<SZtRobotHandPose> Playing;
        size_t NextPose = 0;
        TimePoint NextPoseAt{};
    };
    // One joint following its PVT points: from (FromAt, From) in a straight line to the
    // first point still ahead.
    struct SJointTrack
    {
        double Angle = 0.0;
        double From = 0.0;
        TimePoint FromAt{};
        std::deque<std::pair<TimePoint, double>> Points;
    };

    ESimHandling HandleUpdate(const SSimFrame& request, SSimReply* reply);
    ESimHandling HandleRead(const SSimFrame& request, uint8 finger, SSimReply* reply);
    ESimHandling HandleWrite(const SSimFrame& request, uint8 finger, const std::vector<uint8>& data,
                             SSimReply* reply);
    // Answers the unit's state or run-mode query; false when the request is neither.
    bool AnswerUnitQuery(const SSimFrame& request, SSimReply* reply);
    // Moves a unit through install and restart; true when the link must drop now.
    bool AdvanceRestartLocked(SUnitUpdate& unit);
    std::vector<double> Limits(uint8 group, uint8 motor, uint8 finger, uint16 subCmd);
    void StoreLimits(uint8 group, uint8 motor, uint8 finger, uint16 subCmd,
                     const std::vector<double>& limits);
    std::string VersionText(const SSimFrame& request, uint8 finger);
    // Moves a hand (or a joint) on to now; for a hand without a speed, a pose of its preset
    // that fell due goes into the simulator's store, where a read finds it.
    void AdvanceHandLocked(uint8 handId, SHandMotion& hand, TimePoint now,
                           std::vector<std::pair<uint8, std::vector<uint8>>>* storeWrites);
    static void AdvanceJoint(SJointTrack& joint, TimePoint now);
    // Brings every hand to now (the store too, for a hand without a speed).
    void AdvanceHands();
    // A position command or the play command to a hand; false when it is neither.
    bool HandleHandMotion(const SSimFrame& request, const std::vector<uint8>& data);
    void AcceptPvtPoints(uint8 group, const std::vector<uint8>& data);

    ControllerSimulator& m_simulator;

    std::mutex m_stateMutex;
    uint32 m_protocolLevel = 2;
    std::map<uint8, std::list<SZtRobotHandPose>> m_presets;
    std::map<UnitKey, SUnitUpdate> m_updates;
    double m_limitSkew = 0.0;
    uint32 m_installMs = 20;
    uint32 m_dropMs = 1000;
    bool m_ignoreUpgradeMode = false;
    bool m_restartAcceptsAndCloses = false;
    std::map<std::tuple<uint8, uint8, uint16>, int32> m_forcedResults;
    std::map<std::tuple<uint8, uint8, uint16>, int32> m_forcedWriteResults;
    double m_fingerSpeed = 0.0;
    std::map<uint8, SHandMotion> m_hands;
    std::map<UnitKey, SJointTrack> m_joints;
    std::map<uint8, TimePoint> m_pvtStreamStart; // by group, while a stream is open
};

} // namespace ZtRobotSim
