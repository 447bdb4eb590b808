#pragma once

// The simulated robot behind the controller simulator: the controller's own values, two
// hands with their fingers and preset sequence, the joints of the limbs with their PID,
// motor records and limits, the firmware update of any unit, and builders for the
// controller's reports and debug frames.
//
// Thread-safe: requests arrive on the simulator's reader threads, tests read the state
// from their own thread; m_stateMutex guards every field below it. The model calls the
// simulator (stored values, dropping the link) without holding its lock.

#include <ZtRobotSimulator/ControllerSimulator.h>

#include <ZtRobotMovement/ZtRobotMovementDevice.h>

#include <chrono>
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
    // Every limit written is stored with this added to its second value, so a read-back
    // differs from what was written.
    void SetLimitWriteSkew(double skew);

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
};

} // namespace ZtRobotSim
