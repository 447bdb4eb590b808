// ZtRobotMovementCli: drives the robot from scripts through the SDK's exports. It reads
// Profile.ini like every host of the library (beside itself, else the user's or the system's).
//
// Exit codes: 0 done; 1 the robot refused or failed the operation; 2 wrong usage;
// 3 the controller did not become ready in time; 4 an input or output file could not be
// used; 5 stopped by the user (Ctrl+C) before the end of a replay; 6 the profile was refused
// (nothing was contacted).

#include <ZtRobotKernel/ZtRobotLogUtils.h>
#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotKernel/ZtRobotUtils.h>
#include <ZtRobotMovement/ZtRobotMovement.h>
#include <ZtRobotMovement/ZtRobotMovementReady.h>
#ifdef ZTROBOT_POSEDATA_FILES
#include <ZtRobotPoseData/ConfigManager.h>
#endif
#include <ZtRobotPoseData/HandPose.h>
#include <ZtRobotPoseData/PoseFields.h>
#include <ZtRobotRecorder/HandRecorder.h>
#include <ZtRobotRecorder/HandReplay.h>
#include <ZtRobotRecording/HandRecording.h>

#include "CliHelp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

// Process exit statuses. main and every command function return one of these, and a nonzero result
// of Session::Start passes straight through as the exit status.
enum EExitCode
{
    eExitOk = 0,
    eExitFailed = 1,
    eExitUsage = 2,
    eExitNotReady = 3,
    eExitInput = 4,
    // Only Replay returns this. Ctrl+C during monitor or record ends those commands as a normal
    // finish.
    eExitStopped = 5,
    // Returned by Session::Start when the library reports a start error right after Init, before
    // the ready wait.
    eExitProfile = 6,
};

// Longer than the controller information's 5000 ms time-out with room for connecting: a
// controller whose information never comes is ready after one time-out, and `status` then says
// the protocol level is not known yet rather than that the controller did not answer.
constexpr uint32 kDefaultReadyMs = 12000;
// Seven joints per hand. It sizes angle arrays and fixes how many angles pose takes.
constexpr int kJointCount = ZtRobotHandUtils::kJointCount;
// Characters between the brackets of the firmware progress bar.
constexpr int kProgressWidth = 40;

// Set from the signal handler. The monitor and record loops poll it, and the replay polls it
// through SReplayOptions::StopRequested. Nothing resets it, so once it is set any later loop ends
// at its next check.
std::atomic<bool> g_interrupted{false};

// Installed for SIGINT and SIGTERM only just before a long-running command. It only stores the
// flag, and the waiting thread notices it within its next short nap.
void OnInterrupt(int)
{
    // An atomic store is one of the few things a signal handler can do here. The handler does no
    // printing and no other work.
    g_interrupted.store(true);
}

// Wrong usage: the problem, then the command's own usage (or where the commands are listed).
int Usage(const char* problem, const char* command = nullptr)
{
    // When no command is given, or the word names no command, the generic line pointing at --help
    // is printed instead.
    const char* help = command != nullptr ? ZtRobotCli::CommandHelp(command) : nullptr;
    if (help != nullptr)
        std::fprintf(stderr, "error: %s\n%s", problem, help);
    else
        std::fprintf(stderr,
                     "error: %s\nusage: ZtRobotMovementCli [OPTIONS] COMMAND [ARGUMENTS]; ZtRobotMovementCli "
                     "--help lists the commands\n",
                     problem);
    // Always 2, so callers can write "return Usage(...)" in one step.
    return eExitUsage;
}

// help, --help, -h: the summary; help COMMAND: the command's own text.
int Help(const char* command)
{
    // "help" or "--help" without a word: the full summary on stdout.
    if (command == nullptr) {
        std::fputs(ZtRobotCli::Usage(), stdout);
        return eExitOk;
    }
    // "help --help" or "help -h" looks up the entry of "help" itself rather than failing on the
    // flag as a command name.
    const char* help = ZtRobotCli::CommandHelp(ZtRobotCli::IsHelpOption(command) ? "help" : command);
    // An unknown word after help is wrong usage (exit 2), with the generic pointer to --help.
    if (help == nullptr)
        return Usage(("help: no command \"" + std::string(command) + "\"").c_str());
    std::fputs(help, stdout);
    return eExitOk;
}

// The library's text for its own codes; other codes are the controller's.
std::string ErrorText(int code)
{
    // Zeroed 128-byte buffer for the library's text. It is used only when the call reports that it
    // knows the code.
    char message[128] = {};
    if (VaRARavovMovementGetErrorCode(code, message))
        return message;
    return "controller error code";
}

int Failed(const char* what, int code)
{
    // One stderr line of the form "error: WHAT failed: CODE (TEXT)", then exit 1.
    std::fprintf(stderr, "error: %s failed: %d (%s)\n", what, code, ErrorText(code).c_str());
    return eExitFailed;
}

// Parses the whole text as a base-10 long. It refuses empty text, trailing characters such as
// "90x" or "12 ", and values outside [minimum, maximum]; strtol still accepts leading blanks and a
// sign. *out changes only on success.
bool ParseInt(const char* text, long minimum, long maximum, long* out)
{
    char* end = nullptr;
    // On overflow strtol returns LONG_MAX or LONG_MIN, which the range check then refuses for
    // every range used in this file.
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < minimum || value > maximum)
        return false;
    *out = value;
    return true;
}

// Accepts only the exact words "right", "left", "1" and "2", so "Right" fails. *handId is left
// untouched on failure.
bool ParseHand(const char* text, uint8* handId)
{
    if (std::strcmp(text, "right") == 0 || std::strcmp(text, "1") == 0)
        *handId = ZtRobotHandUtils::kRightHandId;
    else if (std::strcmp(text, "left") == 0 || std::strcmp(text, "2") == 0)
        *handId = ZtRobotHandUtils::kLeftHandId;
    else
        return false;
    return true;
}

// The profile file the library read, or what it did without one.
std::string ProfileText()
{
    // An empty path is what the library gives when no profile file was read.
    const char* path = ZtRobotMovementGetProfilePath();
    return *path != '\0' ? path
                         : "no Profile.ini found beside this program, in the user's or the system's "
                           "configuration folder: built-in defaults";
}

// The library from start to stop, with the factory once ready.
class Session
{
  public:
    // The factory is released before Uninit, so no reference into the library outlives it. Uninit
    // also runs when Start failed, matching the Init that Start makes first.
    ~Session()
    {
        m_factory.Reset();
        ZtRobotMovementUninit();
    }
    // eExitOk once ready; otherwise the exit code, with the reason printed.
    int Start(uint32 readyMs)
    {
        // Init comes first on every path, which is why the destructor can call Uninit
        // unconditionally.
        ZtRobotMovementInit();
        // A non-empty text means the library refused the profile. The command stops with exit 6
        // before any wait or factory.
        const std::string refused = ZtRobotMovementGetStartError();
        if (!refused.empty()) {
            std::fprintf(stderr, "error: %s\n", refused.c_str());
            return eExitProfile;
        }
        // Three steps with short-circuit: register the waiter as the system callback, wait up to
        // readyMs for it, then create the factory. A failure at any step gives the same not-ready
        // message, naming the profile so Server and Port can be checked.
        if (!ZtCreateRobotRegisterSysCB(&m_waiter) || !m_waiter.Wait(readyMs) ||
            !ZtCreateRobotMovementFactory(m_factory.Put())) {
            const std::string profile = ProfileText();
            std::fprintf(stderr,
                         "error: the robot controller did not answer within %u ms; check Server and Port in "
                         "the profile (%s) and that the controller is running\n",
                         readyMs, profile.c_str());
            // Exit 3. With --ready-ms 500 this comes after at most about half a second of waiting.
            return eExitNotReady;
        }
        return eExitOk;
    }
    // Raw pointer owned by the Session. It is usable only while the Session lives and after Start
    // returned eExitOk.
    IZtRobotMovementFactory* Factory() { return m_factory.Get(); }
    // The returned reference is empty when the factory gives no device for the id; Status checks
    // for that before using it.
    CZtRobotRef<IZtRobotMovementHandDevice> Hand(uint8 handId)
    {
        CZtRobotRef<IZtRobotMovementHandDevice> hand;
        m_factory->GetHandDevice(handId, hand.Put());
        return hand;
    }

  private:
    // Registered with the library by Start and kept for the Session's whole life, since the
    // library is given its address.
    CZtRobotMovementReadyWaiter m_waiter;
    CZtRobotRef<IZtRobotMovementFactory> m_factory;
};

// Each value is divided by kAngleScale and printed with one decimal, separated by spaces, with no
// newline, so callers can append text.
void PrintAngles(const uint16 value[kJointCount])
{
    for (int i = 0; i < kJointCount; ++i)
        std::printf("%s%.1f", i == 0 ? "" : " ", value[i] / double(ZtRobotHandUtils::kAngleScale));
}

// One line of link statistics: what was asked and answered, the round trip over the recent
// answers, and what the link itself went through.
void PrintLinkStats(const char* label)
{
    // Size tells the library how large the caller's struct is. If the statistics are not
    // available, the line is left out.
    SZtRobotMovementLinkStats s{};
    s.Size = sizeof(s);
    if (!ZtRobotMovementGetLinkStats(&s))
        return;
    std::printf("%s: %s, requests %llu sent %llu answered %llu timed out %llu lost to the link; "
                "round trip median %u us p99 %u us max %u us (last %u); losses %llu, reconnects %llu of "
                "%llu attempts; bytes in %llu out %llu; frames in %llu rejected %llu, resyncs %llu, false "
                "frames given up %llu; quiet for %u ms\n",
                label, s.Connected ? "up" : "down", (unsigned long long)s.RequestsSent,
                (unsigned long long)s.RequestsCompleted, (unsigned long long)s.RequestsTimedOut,
                (unsigned long long)s.RequestsLinkLost, s.RttMedianUs, s.RttP99Us, s.RttMaxUs, s.RttSamples,
                (unsigned long long)s.LinkLosses, (unsigned long long)s.Reconnects,
                (unsigned long long)s.ReconnectAttempts, (unsigned long long)s.BytesIn,
                (unsigned long long)s.BytesOut, (unsigned long long)s.FramesIn,
                (unsigned long long)s.FramesRejected, (unsigned long long)s.Resyncs,
                (unsigned long long)s.StalledFrames, s.QuietMs);
}

int Status(Session& session)
{
    std::printf("profile: %s\n", ProfileText().c_str());
    // Without a control device the controller line is skipped, and only the hands and link
    // statistics are printed.
    CZtRobotRef<IZtRobotMovementControlDevice> control;
    session.Factory()->GetControlDevice(control.Put());
    if (control) {
        // 65 zeroed bytes: the version is printed as a string, and the zeroing leaves a terminator
        // even if nothing is written.
        char version[65] = {};
        control->GetVersion(version);
        int result = 0;
        // Failure comes back through result. The state word is printed in hex only when result is
        // 0.
        const uint32 state = control->GetState(&result);
        // The level is reported only once the controller told it; until then the records
        // that depend on it are refused and the library keeps asking.
        SZtRobotMovementLinkStats link{};
        link.Size = sizeof(link);
        // ProtocolLevelKnown and ProtocolLevel are read only when the library filled a struct of
        // version 2 or later; otherwise the level counts as unknown.
        const bool levelKnown =
            ZtRobotMovementGetLinkStats(&link) && link.Version >= 2 && link.ProtocolLevelKnown;
        if (levelKnown)
            std::printf("controller: version \"%s\", protocol level %u, state ", version, link.ProtocolLevel);
        else
            std::printf("controller: version \"%s\", protocol level not known yet (asked again in the "
                        "background), state ",
                        version);
        if (result == 0)
            std::printf("0x%08x\n", state);
        else
            std::printf("unknown (%d %s)\n", result, ErrorText(result).c_str());
    }
    // Holds the error of the last hand whose IsEnabled failed. Any such error makes the exit
    // status 1, while a failed GetFingerPosition is printed but leaves the status alone.
    int worst = 0;
    // Ids 1 and 2 are the right and left hands of the help text. A hand the factory does not give
    // is skipped without a line.
    for (uint8 handId : {uint8(1), uint8(2)}) {
        CZtRobotRef<IZtRobotMovementHandDevice> hand = session.Hand(handId);
        if (!hand)
            continue;
        char name[256];
        hand->GetName(name);
        int result = 0;
        const bool enabled = hand->IsEnabled(&result);
        std::printf("hand %u (%s): ", handId, name);
        // A hand that does not answer IsEnabled is not asked for its fingers.
        if (result != 0) {
            std::printf("not answering (%d %s)\n", result, ErrorText(result).c_str());
            worst = result;
            continue;
        }
        uint16 angles[kJointCount] = {};
        result = hand->GetFingerPosition(angles);
        std::printf("%s, fingers ", enabled ? "enabled" : "disabled");
        if (result == 0)
            PrintAngles(angles);
        else
            std::printf("unknown (%d %s)", result, ErrorText(result).c_str());
        std::printf("\n");
    }
    PrintLinkStats("link");
    return worst == 0 ? eExitOk : eExitFailed;
}

int Enable(Session& session, uint8 handId, bool enable)
{
    CZtRobotRef<IZtRobotMovementHandDevice> hand = session.Hand(handId);
    // A single request. Any nonzero result is the robot's refusal or failure and gives exit 1.
    const int result = hand->Enable(enable);
    if (result != 0)
        return Failed(enable ? "enable" : "disable", result);
    std::printf("hand %u %s\n", handId, enable ? "enabled" : "disabled");
    return eExitOk;
}

// The command-line angles go into a FingerData through PoseFields::kJoints in joint order, each a
// whole number from 0 to kMaxAngle. The pose is then converted into the record. Returns false on
// the first bad number or when the conversion refuses. angles must hold kJointCount entries, which
// main checks.
bool ParseAngles(char** angles, SZtRobotHandPose* record)
{
    FingerData pose;
    for (int i = 0; i < kJointCount; ++i) {
        long angle = 0;
        if (!ParseInt(angles[i], 0, ZtRobotHandUtils::kMaxAngle, &angle))
            return false;
        // kJoints[i] names the i-th field in command-line order, so "pose right 90 90 90 90 90 45
        // 30" puts 45 in the sixth joint.
        PoseFields::kJoints[size_t(i)].set(pose, int32_t(angle));
    }
    return ZtRobotPoseUtils::toHandPose(pose, *record);
}

int Pose(Session& session, uint8 handId, const SZtRobotHandPose& record)
{
    CZtRobotRef<IZtRobotMovementHandDevice> hand = session.Hand(handId);
    // Sends the record's seven values in one request.
    const int result = hand->SetFingerPosition(record.value, true);
    if (result != 0)
        return Failed("pose", result);
    std::printf("hand %u posed\n", handId);
    return eExitOk;
}

// The dataset NAME of a pose file as the hand's records; checked before the library starts,
// so a wrong file costs no connection.
int LoadPreset(const char* file, const char* name, std::list<SZtRobotHandPose>* records)
{
#ifndef ZTROBOT_POSEDATA_FILES
    (void)name;
    (void)records;
    // Without pose-file support every "preset send" ends here with exit 4, before any connection.
    std::fprintf(stderr, "error: this build cannot read pose files (%s): it was built without Qt\n", file);
    return eExitInput;
#else
    ConfigManager config;
    DataSetManager dataSets;
    // loadConfig fills dataSets. On failure its lastError text is the whole message.
    if (!config.loadConfig(QString::fromLocal8Bit(file), dataSets)) {
        std::fprintf(stderr, "error: %s\n", config.lastError().toUtf8().constData());
        return eExitInput;
    }
    size_t index = 0;
    // Linear search by exact name. With duplicate names the first dataset found is used.
    while (index < dataSets.size() && dataSets.getDataSet(index)->name != name)
        ++index;
    if (index == dataSets.size()) {
        std::fprintf(stderr, "error: no dataset named \"%s\" in %s\n", name, file);
        return eExitInput;
    }
    // The operator's program would load this dataset changed; a script gets it refused.
    bool refused = false;
    // Each warning carries the index of the dataset it concerns. Only warnings for the chosen
    // dataset refuse it, and all of them are printed before refusing, so one run shows every value
    // to correct.
    for (const ConfigManager::LoadWarning& warning : config.warnings()) {
        if (warning.dataSet == index) {
            std::fprintf(stderr, "error: %s\n", warning.text.toUtf8().constData());
            refused = true;
        }
    }
    if (refused) {
        std::fprintf(stderr, "error: \"%s\" in %s is refused; correct the values above in the file\n", name,
                     file);
        return eExitInput;
    }
    const DataSet* found = dataSets.getDataSet(index);
    // Poses are converted in file order, and the first one out of range stops the load.
    for (const FingerData& pose : found->dataSequence) {
        SZtRobotHandPose record;
        if (!ZtRobotPoseUtils::toHandPose(pose, record)) {
            std::fprintf(stderr,
                         "error: pose %zu of \"%s\" is out of range (angles 0..180, delay 0..65535 ms)\n",
                         records->size() + 1, name);
            return eExitInput;
        }
        records->push_back(record);
    }
    return eExitOk;
#endif
}

int PresetSend(Session& session, uint8 handId, const char* name, const std::list<SZtRobotHandPose>& poses)
{
    CZtRobotRef<IZtRobotMovementHandDevice> hand = session.Hand(handId);
    // The whole list goes in one call. An empty list is passed on as it is.
    const int result = hand->SendPresetData(poses);
    if (result != 0)
        return Failed("preset send", result);
    std::printf("hand %u stores \"%s\": %zu poses\n", handId, name, poses.size());
    return eExitOk;
}

int PresetGet(Session& session, uint8 handId)
{
    CZtRobotRef<IZtRobotMovementHandDevice> hand = session.Hand(handId);
    std::list<SZtRobotHandPose> poses;
    // The poses the call returned are printed before the result is checked, so a partial list
    // still shows up ahead of the error line.
    const int result = hand->GetPresetData(poses);
    size_t index = 0;
    for (const SZtRobotHandPose& pose : poses) {
        // Pose numbers start at 1.
        std::printf("%zu: ", ++index);
        PrintAngles(pose.value);
        std::printf(" delay %u ms\n", pose.delay);
    }
    if (result != 0)
        return Failed("preset get", result);
    std::printf("hand %u holds %zu poses\n", handId, poses.size());
    return eExitOk;
}

int PresetClear(Session& session, uint8 handId)
{
    CZtRobotRef<IZtRobotMovementHandDevice> hand = session.Hand(handId);
    const int result = hand->ClearPresetData();
    if (result != 0)
        return Failed("preset clear", result);
    std::printf("hand %u preset cleared\n", handId);
    return eExitOk;
}

// Draws one progress line on stderr; texts go on lines of their own.
class ProgressBar : public IZtRobotMovementUpdateCallBack
{
  public:
    // Starts its own line, since no bar has been drawn yet.
    void OnUpdateBegin() override { std::fprintf(stderr, "update started\n"); }
    // A text message is printed on a line of its own with its trailing CR and LF stripped. If a
    // bar is on the current line, the bar is ended first so the text does not overwrite it.
    // m_barShown is then cleared, so the next bar starts on a fresh line.
    void OnUpdateProgress(float progress, const char* text) override
    {
        if (text != nullptr && text[0] != '\0') {
            std::string line(text);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            std::fprintf(stderr, "%s%s\n", m_barShown ? "\n" : "", line.c_str());
            m_barShown = false;
            return;
        }
        // Fractions 0..1 during the transfer; 100 stands for the end. A bar redrawn for every
        // 32-byte block would send megabytes to the terminal: at most 20 redraws a second,
        // and the end always.
        const float fraction = progress > 1.0f ? 1.0f : (progress < 0.0f ? 0.0f : progress);
        // The throttle below compares this steady clock time with the time of the last drawing.
        const auto now = std::chrono::steady_clock::now();
        // Skips the drawing only when a bar is already on screen, the transfer has not reached 1.0
        // and less than 50 ms has passed. The first bar and the full bar are drawn every time.
        if (m_barShown && fraction < 1.0f && now - m_lastDrawn < kRedrawInterval)
            return;
        m_lastDrawn = now;
        // Example: fraction 0.5 gives 20 '#' and 20 spaces and " 50%". The leading \r redraws the
        // bar in place on the same line.
        const int filled = int(fraction * kProgressWidth);
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(kProgressWidth - filled), ' ').c_str(), int(fraction * 100));
        // stderr is unbuffered in most setups. The flush still makes sure a line without a newline
        // shows at once.
        std::fflush(stderr);
        m_barShown = true;
    }
    void OnUpdateEnd(const int& result) override
    {
        // Ends any bar line first, so the result stands on a line of its own.
        std::fprintf(stderr, "%stransfer ended: %d\n", m_barShown ? "\n" : "", result);
        m_barShown = false;
    }

  private:
    static constexpr std::chrono::milliseconds kRedrawInterval{50};
    // m_barShown tells the next text or end to emit a newline first.
    bool m_barShown = false; // the cursor stands behind a drawn bar
    // Starts at the clock's epoch, so the very first progress call is never throttled.
    std::chrono::steady_clock::time_point m_lastDrawn{};
};

// A unit to update, as named on the command line.
struct SUnit
{
    // Selects which of the factory's devices Firmware fetches.
    enum EKind
    {
        eController,
        eHand,
        eJoint,
    } kind = eController;
    // For eHand the hand id; for eJoint the limbs group passed to GetLimbs.
    uint8 id = 0;    // hand id or limbs group
    // Used only for eJoint, as the id given to GetJoint.
    uint8 motor = 0; // joint motor id
};

// Order matters: "controller" first, then the hand words, so "1" and "2" are hands, then the joint
// pattern. sscanf returns 2 only when nothing follows the second number: "joint:3:7" gives group 3
// and motor 7, "joint:3:7x" reads the x into tail and returns 3, which is refused. "joint:300:1"
// fails the 255 limit.
bool ParseUnit(const char* text, SUnit* unit)
{
    unsigned group = 0, motor = 0;
    char tail = 0;
    if (std::strcmp(text, "controller") == 0)
        unit->kind = SUnit::eController;
    else if (ParseHand(text, &unit->id))
        unit->kind = SUnit::eHand;
    else if (std::sscanf(text, "joint:%u:%u%c", &group, &motor, &tail) == 2 && group <= 255 && motor <= 255) {
        unit->kind = SUnit::eJoint;
        unit->id = uint8(group);
        unit->motor = uint8(motor);
    } else
        return false;
    return true;
}

int Firmware(Session& session, const char* name, const SUnit& unit, const char* file, uint32 mode)
{
    // The device comes one of three ways. A joint needs its group's limbs first, and limbs keeps
    // that object referenced while the joint is in use.
    IZtRobotMovementDevice* device = nullptr;
    CZtRobotRef<IZtUnknown> keep;
    CZtRobotRef<IZtRobotMovementLimbs> limbs;
    if (unit.kind == SUnit::eController) {
        IZtRobotMovementControlDevice* control = nullptr;
        session.Factory()->GetControlDevice(&control);
        device = control;
    } else if (unit.kind == SUnit::eHand) {
        // Detach takes the pointer out of the temporary reference, so the object it held is not
        // released with it.
        device = session.Hand(unit.id).Detach();
    } else if (session.Factory()->GetLimbs(unit.id, limbs.Put())) {
        IZtRobotMovementJoint* joint = nullptr;
        limbs->GetJoint(unit.motor, &joint);
        device = joint;
    }
    // A unit the robot does not have counts as wrong usage (exit 2), not as a robot failure.
    if (device == nullptr) {
        std::fprintf(stderr, "error: the robot has no unit \"%s\"\n", name);
        return eExitUsage;
    }
    // keep holds the device until Firmware returns, across the update and the version query after
    // it.
    keep.Reset(device);

    CZtRobotRef<IZtRobotMovementUpdate> update;
    session.Factory()->GetUpdate(update.Put());
    // A missing updater and a refused BeginUpdate give the same exit 1.
    if (!update || update->BeginUpdate(device) != 0) {
        std::fprintf(stderr, "error: \"%s\" cannot be updated\n", name);
        return eExitFailed;
    }
    ProgressBar bar;
    const int result = update->UpdateFirmware(mode, file, &bar);
    // EndUpdate follows UpdateFirmware whatever its result, before the result is looked at.
    update->EndUpdate();
    // Problems with the firmware file are an input error (exit 4); every other nonzero result is
    // the robot's failure (exit 1).
    if (result == ZT_MOVEMENT_ERR_FILE_ARGUMENT || result == ZT_MOVEMENT_ERR_FILE ||
        result == ZT_MOVEMENT_ERR_FILE_OPEN) {
        std::fprintf(stderr, "error: %s: %s\n", file, ErrorText(result).c_str());
        return eExitInput;
    }
    if (result != 0)
        return Failed("firmware update", result);
    char version[65] = {};
    // The version is asked only after a successful update, so it is the one the unit reports after
    // the transfer.
    device->GetVersion(version);
    std::printf("%s updated, version \"%s\"\n", name, version);
    return eExitOk;
}

// Prints joint value changes and debug texts as they arrive (receive thread; printf is
// thread-safe and the lines are whole).
class Monitor : public IZtRobotMovementLimbsNotify
{
  public:
    // These reports are ignored.
    void OnReport3(IZtRobotMovementLimbs*, const uint8*, uint32) override {}
    // Prints the limbs' group id and the reported value.
    void OnReport1(IZtRobotMovementLimbs* limbs, uint32 value) override
    {
        std::printf("group %u value %u\n", limbs->GetGroupId(), value);
    }
    // Full joint states are only counted, not printed. The total is printed when the monitor ends.
    void OnJointStates(IZtRobotMovementLimbs*, const uint32*, uint32) override { m_reports.fetch_add(1); }
    void OnJointChanges(IZtRobotMovementLimbs* limbs, const SZtRobotJointChange* changes,
                        uint32 count) override
    {
        // Change indexes start at 0 and are printed from 1.
        for (uint32 i = 0; i < count; ++i)
            std::printf("group %u joint %u value %u\n", limbs->GetGroupId(), changes[i].index + 1,
                        changes[i].value);
        // stdout is often fully buffered when piped. The flush lets each batch appear as it
        // arrives.
        std::fflush(stdout);
    }
    uint64_t Reports() const { return m_reports.load(); }

  private:
    std::atomic<uint64_t> m_reports{0};
};

// Registers the Monitor with each limbs group 1 to 6 that the factory gives, then waits on the
// clock until the time is up or a signal arrives. It unregisters before returning, since the
// Monitor is a local object.
int RunMonitor(Session& session, long seconds)
{
    Monitor monitor;
    std::vector<CZtRobotRef<IZtRobotMovementLimbs>> limbs;
    for (uint8 id = 1; id <= 6; ++id) {
        CZtRobotRef<IZtRobotMovementLimbs> one;
        if (session.Factory()->GetLimbs(id, one.Put())) {
            one->RegisterNotify(&monitor);
            limbs.push_back(std::move(one));
        }
    }
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // seconds is 1..86400, checked in main (default 10).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto nextStats = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Nothing to wake this thread but the clock and a signal: short naps keep Ctrl+C quick.
    while (!g_interrupted.load() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Adding one second to the previous deadline, not to now, keeps a steady cadence: after a
        // late nap the next line simply comes sooner.
        if (std::chrono::steady_clock::now() >= nextStats) {
            PrintLinkStats("link");
            std::fflush(stdout);
            nextStats += std::chrono::seconds(1);
        }
    }
    // Unregistering before monitor leaves scope stops callbacks into a destroyed object. The
    // references are released after that.
    for (const CZtRobotRef<IZtRobotMovementLimbs>& one : limbs)
        one->UnregisterNotify(&monitor);
    limbs.clear();
    std::printf("%llu joint reports\n", static_cast<unsigned long long>(monitor.Reports()));
    return eExitOk;
}

// Parses the whole text as a double within [minimum, maximum]. The negated form of the range test
// also refuses "nan", since every comparison with NaN is false. "inf" is refused because it is
// above every maximum used here.
bool ParseDouble(const char* text, double minimum, double maximum, double* out)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= minimum && value <= maximum))
        return false;
    *out = value;
    return true;
}

// The joint reports' file beside FILE: FILE with "_joints" before its extension.
std::string JointsPath(const std::string& out)
{
    // Examples: "run.csv" gives "run_joints.csv"; "out/data" gives "out/data_joints.csv";
    // "my.dir/run" has its dot before the last slash and gives "my.dir/run_joints.csv".
    const size_t slash = out.find_last_of("/\\");
    const size_t dot = out.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return out + "_joints.csv";
    return out.substr(0, dot) + "_joints" + out.substr(dot);
}

// The record options parsed by ParseRecord, in the form Record reads them.
struct SRecordOptions
{
    // Hand ids without duplicates, in command-line order. This is the order given to HandColumns.
    std::vector<int> hands;
    bool limbs = false;
    double rateHz = 50.0;
    // Set only by --seconds, which takes at least 0.001, so 0 means none was given.
    double seconds = 0.0; // 0: until Ctrl+C
    std::string out;
};

// Every option except --limbs takes the next argument as its value. Later --rate, --seconds or
// --out replace earlier ones, while "--hand right --hand 1" adds the right hand once.
int ParseRecord(int count, char** args, SRecordOptions* o)
{
    for (int i = 0; i < count; ++i) {
        const std::string option = args[i];
        const char* value = i + 1 < count ? args[i + 1] : nullptr;
        uint8 handId = 0;
        if (option == "--limbs") {
            o->limbs = true;
            continue;
        }
        // Checked before ++i, so "--out" as the last argument is reported rather than reading past
        // argv.
        if (value == nullptr)
            return Usage(("record: " + option + " needs a value").c_str(), "record");
        ++i;
        if (option == "--hand") {
            if (!ParseHand(value, &handId))
                return Usage("record: --hand takes right or left", "record");
            if (std::find(o->hands.begin(), o->hands.end(), int(handId)) == o->hands.end())
                o->hands.push_back(handId);
        } else if (option == "--rate") {
            if (!ParseDouble(value, ZtRobotRecorder::CZtHandSampler::kMinRateHz,
                             ZtRobotRecorder::CZtHandSampler::kMaxRateHz, &o->rateHz))
                return Usage("record: --rate takes samples per second from 0.1 to 1000", "record");
        } else if (option == "--seconds") {
            if (!ParseDouble(value, 0.001, 86400.0, &o->seconds))
                return Usage("record: --seconds takes seconds from 0.001 to 86400", "record");
        } else if (option == "--out") {
            o->out = value;
        } else {
            return Usage(("record: unknown option " + option).c_str(), "record");
        }
    }
    // Required even with only --limbs, because the joints file name is derived from it.
    if (o->out.empty())
        return Usage("record needs --out FILE", "record");
    if (o->hands.empty() && !o->limbs)
        return Usage("record needs --hand right, --hand left or --limbs", "record");
    return eExitOk;
}

bool OpenCsv(ZtRobotRecordingUtils::CZtRobotCsvWriter* writer, const std::string& path,
             const std::vector<std::string>& columns, const std::string& comment)
{
    std::string error;
    // The single comment line is written into the file along with the column names.
    if (writer->Open(path, columns, {comment}, &error))
        return true;
    std::fprintf(stderr, "error: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
}

// The counts at the end of a file, so that nothing lost goes unnoticed.
bool CloseCsv(ZtRobotRecordingUtils::CZtRobotCsvWriter* writer, const std::string& path, uint64_t missed,
              uint64_t dropped)
{
    using namespace ZtRobotRecordingUtils;
    // Written as comment lines "KEY=N", so a reader of the file sees how many samples were missed
    // or reports dropped. A failing Close is reported and the rows written before stay in the
    // file.
    writer->WriteComment(std::string(kSamplesMissedKey) + "=" + std::to_string(missed));
    writer->WriteComment(std::string(kReportsDroppedKey) + "=" + std::to_string(dropped));
    if (writer->Close())
        return true;
    std::fprintf(stderr, "error: writing %s failed (is the disk full?); the rows before are kept\n",
                 path.c_str());
    return false;
}

int Record(Session& session, const SRecordOptions& o)
{
    using namespace ZtRobotRecordingUtils;
    using ZtRobotRecorder::CZtHandSampler;
    using ZtRobotRecorder::CZtJointReportRecorder;

    // Opened in o.hands order, the same order as the file's columns.
    std::vector<CZtRobotRef<IZtRobotMovementHandDevice>> hands;
    for (int handId : o.hands)
        hands.push_back(session.Hand(uint8(handId)));

    CZtRobotCsvWriter handFile;
    const std::vector<std::string> handColumns = HandColumns(o.hands);
    // The finger-position file is opened only when hands were asked for. With only --limbs, o.out
    // serves just to name the joints file.
    if (!hands.empty() &&
        !OpenCsv(&handFile, o.out, handColumns,
                 "ZtRobotMovementCli record: finger positions at " + FormatNumber(o.rateHz, 1) + " Hz"))
        return eExitInput;
    // One row buffer reused for every sample: column 0 is the time, then the degrees of each hand
    // in turn.
    std::vector<double> line(handColumns.size());
    bool handWriteFailed = false;
    // 50 Hz for 10 s gives 500 samples. 0.1 Hz for 0.001 s rounds to 0 and is raised to 1 below,
    // so a time limit asks for at least one sample. Without --seconds the count is 0.
    const uint64_t maxSamples = o.seconds > 0 ? uint64_t(std::llround(o.rateHz * o.seconds)) : 0;
    // The sink runs on the sampling thread, the only user of handFile until it is closed.
    CZtHandSampler sampler(std::move(hands), o.rateHz, std::max<uint64_t>(maxSamples, o.seconds > 0 ? 1 : 0),
                           [&](const ZtRobotRecorder::SHandSample& sample) {
                               line[0] = sample.timeMs;
                               std::copy(sample.degrees.begin(), sample.degrees.end(), line.begin() + 1);
                               // Sticky: one failed write keeps the flag set for the rest of the
                               // run.
                               handWriteFailed =
                                   !handFile.WriteRow(line.data(), line.size()) || handWriteFailed;
                           });

    CZtRobotCsvWriter jointFile;
    const std::string jointsPath = JointsPath(o.out);
    bool jointWriteFailed = false;
    // The sink runs on the recorder's thread, the only user of jointFile until it is closed.
    CZtJointReportRecorder reports(session.Factory(), [&](const std::vector<double>& values, size_t rows) {
        // values holds rows × width numbers, row after row. width is the column count the file was
        // opened with.
        const size_t width = jointFile.ColumnCount();
        for (size_t r = 0; r < rows; ++r)
            jointWriteFailed = !jointFile.WriteRow(values.data() + r * width, width) || jointWriteFailed;
    });
    if (o.limbs) {
        // The columns are known once the limbs are; the file is ready before the recorder's
        // thread starts, the only user of the file from then on.
        if (!reports.FindLimbs()) {
            std::fprintf(stderr, "error: the controller has no limbs to record\n");
            return eExitFailed;
        }
        // Every column gets one decimal except the first, which gets three.
        std::vector<int> decimals(reports.Columns().size(), 1);
        decimals[0] = 3;
        std::string error;
        if (!jointFile.Open(jointsPath, reports.Columns(),
                            {"ZtRobotMovementCli record: every joint report, one row per report"}, &error,
                            decimals)) {
            std::fprintf(stderr, "error: cannot write %s: %s\n", jointsPath.c_str(), error.c_str());
            return eExitInput;
        }
        // Started only after the joints file is open, because from then on the recorder's thread
        // writes to it.
        reports.Start();
    }

    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // The sampler runs only when hands were asked for. With only --limbs its counters stay at 0.
    if (!o.hands.empty())
        sampler.Start();
    const auto start = std::chrono::steady_clock::now();
    auto nextProgress = start;
    for (;;) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // With hands, the sampler's own sample count decides when recording ends. With only
        // --limbs the elapsed time is checked here, and without --seconds only a signal ends the
        // run.
        const bool done = g_interrupted.load() ||
                          (o.hands.empty() ? o.seconds > 0 && elapsed >= o.seconds : sampler.Finished());
        // Redraws the status line every 250 ms and once more when done, so the final counts are
        // shown.
        if (done || std::chrono::steady_clock::now() >= nextProgress) {
            std::fprintf(stderr, "\rrecording %.1f s: %llu rows, %llu missed", elapsed,
                         (unsigned long long)sampler.Samples(), (unsigned long long)sampler.Missed());
            if (o.limbs)
                std::fprintf(stderr, "; %llu joint reports, %llu dropped",
                             (unsigned long long)reports.Reports(), (unsigned long long)reports.Dropped());
            std::fflush(stderr);
            nextProgress += std::chrono::milliseconds(250);
        }
        if (done)
            break;
        // Nothing to wake this thread but the clock and a signal: short naps keep Ctrl+C quick.
        sampler.WaitFinished(20);
    }
    // Ends the status line, and marks a run cut short by a signal.
    std::fprintf(stderr, "%s\n", g_interrupted.load() ? " (stopped)" : "");
    // Both threads are stopped before the files are closed, so no sink writes to a file during or
    // after its close.
    sampler.Stop();
    reports.Stop();

    bool written = true;
    if (!o.hands.empty()) {
        // Combines the close result with the sticky write flags. Any failure makes the exit status
        // 4, but both files are still closed and both summaries printed.
        written = CloseCsv(&handFile, o.out, sampler.Missed(), 0) && !handWriteFailed && written;
        std::printf("%s: %llu rows, %llu samples missed", o.out.c_str(),
                    (unsigned long long)sampler.Samples(), (unsigned long long)sampler.Missed());
        // The last sampling error is shown only when samples were missed.
        if (sampler.Missed() > 0 && sampler.LastError() != 0)
            std::printf(" (last error %d %s)", sampler.LastError(), ErrorText(sampler.LastError()).c_str());
        std::printf("\n");
    }
    if (o.limbs) {
        // An extra comment with the report total, written before CloseCsv appends the dropped
        // count.
        jointFile.WriteComment("reports_received=" + std::to_string(reports.Reports()));
        written = CloseCsv(&jointFile, jointsPath, 0, reports.Dropped()) && !jointWriteFailed && written;
        std::printf("%s: %llu joint reports, %llu rows, %llu dropped\n", jointsPath.c_str(),
                    (unsigned long long)reports.Reports(), (unsigned long long)reports.Rows(),
                    (unsigned long long)reports.Dropped());
    }
    return written ? eExitOk : eExitInput;
}

// The replay arguments as ParseReplay fills them.
struct SReplayArgs
{
    std::string file;
    // Stays 0 until --hand parses. ParseReplay treats 0 as missing.
    uint8 handId = 0;
    bool dryRun = false;
    // Speed and SoftStartSpeed come from the command line. Replay adds StopRequested and RowSent.
    ZtRobotRecorder::SReplayOptions options;
};

// Any argument not starting with "--" is FILE, so FILE may come before or after the options, but
// only once. Every option except --dry-run takes the next argument as its value.
int ParseReplay(int count, char** args, SReplayArgs* o)
{
    for (int i = 0; i < count; ++i) {
        const std::string option = args[i];
        const char* value = i + 1 < count ? args[i + 1] : nullptr;
        if (option == "--dry-run") {
            o->dryRun = true;
            continue;
        }
        if (option.compare(0, 2, "--") != 0) {
            if (!o->file.empty())
                return Usage("replay takes one FILE", "replay");
            o->file = option;
            continue;
        }
        if (value == nullptr)
            return Usage(("replay: " + option + " needs a value").c_str(), "replay");
        ++i;
        if (option == "--hand") {
            if (!ParseHand(value, &o->handId))
                return Usage("replay: --hand takes right or left", "replay");
        } else if (option == "--speed") {
            if (!ParseDouble(value, ZtRobotRecordingUtils::kMinReplaySpeed,
                             ZtRobotRecordingUtils::kMaxReplaySpeed, &o->options.Speed))
                return Usage("replay: --speed takes a factor from 0.5 to 2", "replay");
        } else if (option == "--soft-speed") {
            if (!ParseDouble(value, 1.0, ZtRobotRecordingUtils::kMaxSoftStartSpeed,
                             &o->options.SoftStartSpeed))
                return Usage("replay: --soft-speed takes degrees per second from 1 to 1000", "replay");
        } else {
            return Usage(("replay: unknown option " + option).c_str(), "replay");
        }
    }
    // FILE and --hand are the two required parts. The other options keep the defaults of
    // SReplayOptions.
    if (o->file.empty() || o->handId == 0)
        return Usage("replay FILE --hand HAND", "replay");
    return eExitOk;
}

// The recording, checked whole before the library starts: nothing is sent from a file that
// is refused.
int LoadRecording(const SReplayArgs& o, ZtRobotRecordingUtils::SZtRobotHandRecording* recording,
                  int* handIndex)
{
    ZtRobotRecordingUtils::SZtRobotRecordingError error;
    // Reading checks the whole file. The error's text names the problem for the user.
    if (!ZtRobotRecordingUtils::ReadHandRecording(o.file, recording, &error)) {
        std::fprintf(stderr, "error: %s: %s\n", o.file.c_str(), error.ToString().c_str());
        return eExitInput;
    }
    *handIndex = recording->HandIndex(o.handId);
    if (*handIndex < 0) {
        std::fprintf(stderr, "error: %s holds no columns for the %s hand\n", o.file.c_str(),
                     ZtRobotRecordingUtils::HandName(o.handId));
        return eExitInput;
    }
    // A file with a header but no rows is refused, so Replay and the dry-run summary can read the
    // first and last row.
    if (recording->rows.empty()) {
        std::fprintf(stderr, "error: %s has no rows to replay\n", o.file.c_str());
        return eExitInput;
    }
    // A cut-off last line is only a note. The complete rows before it are replayed.
    if (recording->truncatedTail)
        std::fprintf(stderr,
                     "note: %s ends in the middle of a line (a recorder that was stopped hard); the "
                     "rows before it are replayed\n",
                     o.file.c_str());
    return eExitOk;
}

int Replay(Session& session, const SReplayArgs& args,
           const ZtRobotRecordingUtils::SZtRobotHandRecording& recording, int handIndex)
{
    CZtRobotRef<IZtRobotMovementHandDevice> hand = session.Hand(args.handId);
    const size_t rows = recording.rows.size();
    // A copy, so the callback and the stop flag are added without changing the parsed arguments.
    ZtRobotRecorder::SReplayOptions options = args.options;
    // Points the replay at the global flag, so Ctrl+C stops it between steps once the signal
    // handlers below are installed.
    options.StopRequested = &g_interrupted;
    auto lastDrawn = std::chrono::steady_clock::now();
    // Redraws "row N of M" at most every 250 ms and always at the last row. Rows are counted from
    // 0 and shown from 1.
    options.RowSent = [&](size_t row) {
        const auto now = std::chrono::steady_clock::now();
        if (row + 1 == rows || now - lastDrawn >= std::chrono::milliseconds(250)) {
            std::fprintf(stderr, "\rreplaying row %zu of %zu", row + 1, rows);
            std::fflush(stderr);
            lastDrawn = now;
        }
    };
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const auto start = std::chrono::steady_clock::now();
    // Runs the whole replay on this thread, soft start included, and returns its outcome.
    const ZtRobotRecorder::SReplayResult result =
        ZtRobotRecorder::ReplayHand(hand.Get(), recording, handIndex, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "\n");
    const char* hands = ZtRobotRecordingUtils::HandName(args.handId);
    // eDone gives 0, eStopped gives 5 and eRefused gives 1. eInvalid leaves the switch for the
    // file-error message below, with exit 4.
    switch (result.Outcome) {
    case ZtRobotRecorder::SReplayResult::eDone:
        std::printf("%s hand: replayed %zu rows of %s in %.2f s (soft start %.0f ms)\n", hands, rows,
                    args.file.c_str(), seconds, result.SoftStartMs);
        return eExitOk;
    case ZtRobotRecorder::SReplayResult::eStopped:
        if (result.InSoftStart)
            std::fprintf(stderr, "replay stopped during the soft start, before row 1 of %zu\n", rows);
        else
            std::fprintf(stderr, "replay stopped before row %zu of %zu (%.3f ms in the recording)\n",
                         result.Row + 1, rows, recording.rows[result.Row].timeMs);
        return eExitStopped;
    case ZtRobotRecorder::SReplayResult::eRefused:
        if (result.InSoftStart)
            std::fprintf(stderr, "error: the %s hand refused the soft start toward row 1: %d (%s)\n", hands,
                         result.Code, ErrorText(result.Code).c_str());
        else
            std::fprintf(stderr,
                         "error: the %s hand refused row %zu of %zu: %d (%s); the replay stopped there\n",
                         hands, result.Row + 1, rows, result.Code, ErrorText(result.Code).c_str());
        return eExitFailed;
    case ZtRobotRecorder::SReplayResult::eInvalid:
        break;
    }
    // Reached only for eInvalid. The message names the row of the file at fault.
    std::fprintf(stderr, "error: %s: row %zu: %s\n", args.file.c_str(), result.Row + 1,
                 result.Message.c_str());
    return eExitInput;
}

} // namespace

// Order of work: --version alone, then the option pairs in front of the command, then help, then
// each command's arguments are checked. The Session starts only after that, so a typo or a bad
// file costs no connection.
int main(int argc, char** argv)
{
    // Hand names and messages are UTF-8; a Windows console shows them as such only when told.
    ZtRobotUtils::UseUtf8Console();
    uint32 readyMs = kDefaultReadyMs;
    int first = 1;
    // --version is recognised only as the single argument; with a command after it, it is an
    // unknown option.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("ZtRobotMovementCli %s (ZtRobotMovement library %s)\n", ZTROBOT_VERSION,
                    ZtRobotMovementGetVersion());
        return eExitOk;
    }
    // Each option needs a following argument, so an option that is the last word is taken as the
    // command and reported as unknown. A help flag stops the loop and is handled as the command.
    // Example: "--ready-ms 500 status".
    while (first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0 &&
           !ZtRobotCli::IsHelpOption(argv[first])) {
        const std::string option = argv[first];
        const char* value = argv[first + 1];
        if (option == "--ready-ms") {
            long milliseconds = 0;
            if (!ParseInt(value, 1, 600000, &milliseconds))
                return Usage("--ready-ms takes milliseconds from 1 to 600000");
            readyMs = uint32(milliseconds);
        } else if (option == "--log-dir") {
            // An empty folder name is refused. The folder itself is checked later by the logger.
            if (*value == '\0')
                return Usage("--log-dir takes a folder");
            // Before the library starts: the logger picks its folder when it is loaded.
            ZtRobotLogUtils::SetLogDirectory(value);
        } else {
            return Usage(("unknown option " + option).c_str());
        }
        first += 2;
    }
    if (argc <= first)
        return Usage("no command given");
    const std::string command = argv[first];
    // The arguments after the command word; args points at the first of them.
    const int count = argc - first - 1; // arguments behind the command
    char** args = argv + first + 1;
    uint8 handId = 0;

    // Help asks nothing of the controller.
    if (command == "help" || ZtRobotCli::IsHelpOption(command.c_str())) {
        // Only "help" or "help COMMAND" is accepted.
        if (count > 1)
            return Usage("help takes at most one COMMAND", "help");
        return Help(count == 1 ? args[0] : nullptr);
    }
    // A help flag anywhere among a known command's arguments wins over everything else, as in
    // "pose right --help". For an unknown command, --help is not checked here.
    if (ZtRobotCli::CommandHelp(command) != nullptr &&
        std::any_of(args, args + count, [](const char* arg) { return ZtRobotCli::IsHelpOption(arg); }))
        return Help(command.c_str());

    // Check the arguments before the library starts, so a typo costs no connection.
    if (command == "status" || command == "monitor") {
        // The monitor default of 10 seconds, used when no number is given.
        long seconds = 10;
        if (command == "monitor" && count == 1 && !ParseInt(args[0], 1, 86400, &seconds))
            return Usage("monitor takes seconds from 1 to 86400", "monitor");
        // status takes no arguments; monitor takes at most one.
        if (count > (command == "monitor" ? 1 : 0))
            return Usage("too many arguments", command.c_str());
        Session session;
        // Start returns 0 once ready. Any other value is already the exit status, with its reason
        // printed.
        if (const int started = session.Start(readyMs))
            return started;
        return command == "status" ? Status(session) : RunMonitor(session, seconds);
    }
    if (command == "enable" || command == "disable") {
        // The "enable" text is shown for both words, since "disable" shares it.
        if (count != 1 || !ParseHand(args[0], &handId))
            return Usage("enable and disable take one HAND: right or left", "enable");
        Session session;
        if (const int started = session.Start(readyMs))
            return started;
        return Enable(session, handId, command == "enable");
    }
    if (command == "pose") {
        SZtRobotHandPose record;
        // Exactly a hand and kJointCount angles.
        if (count != 1 + kJointCount || !ParseHand(args[0], &handId))
            return Usage("pose takes a HAND and seven angles", "pose");
        if (!ParseAngles(args + 1, &record))
            return Usage("every angle must be a whole number of degrees from 0 to 180", "pose");
        Session session;
        if (const int started = session.Start(readyMs))
            return started;
        return Pose(session, handId, record);
    }
    if (command == "preset") {
        // args[1] is the hand for every action, so it is checked before the action word.
        if (count < 2 || !ParseHand(args[1], &handId))
            return Usage("preset send|get|clear HAND ...", "preset");
        const std::string action = args[0];
        // send takes action, hand, FILE and NAME (4 words); get and clear take action and hand
        // (2).
        if (!(action == "send" && count == 4) && !((action == "get" || action == "clear") && count == 2))
            return Usage("preset send HAND FILE NAME, preset get HAND or preset clear HAND", "preset");
        std::list<SZtRobotHandPose> poses;
        if (action == "send") {
            // The pose file is read and checked before the Session starts, so a bad file ends with
            // exit 4 and no connection.
            const int loaded = LoadPreset(args[2], args[3], &poses);
            if (loaded != eExitOk)
                return loaded;
        }
        Session session;
        if (const int started = session.Start(readyMs))
            return started;
        if (action == "send")
            return PresetSend(session, handId, args[3], poses);
        return action == "get" ? PresetGet(session, handId) : PresetClear(session, handId);
    }
    if (command == "firmware") {
        long mode = 1;
        // MODE is optional, from 0 to 0xFFFFFFFF, default 1.
        if (count < 2 || count > 3 || (count == 3 && !ParseInt(args[2], 0, 0xFFFFFFFFL, &mode)))
            return Usage("firmware UNIT FILE [MODE]", "firmware");
        SUnit unit;
        if (!ParseUnit(args[0], &unit))
            return Usage("UNIT is controller, right, left or joint:GROUP:MOTOR", "firmware");
        Session session;
        if (const int started = session.Start(readyMs))
            return started;
        return Firmware(session, args[0], unit, args[1], uint32(mode));
    }
    if (command == "record") {
        SRecordOptions options;
        const int parsed = ParseRecord(count, args, &options);
        if (parsed != eExitOk)
            return parsed;
        Session session;
        if (const int started = session.Start(readyMs))
            return started;
        return Record(session, options);
    }
    if (command == "replay") {
        SReplayArgs replay;
        const int parsed = ParseReplay(count, args, &replay);
        if (parsed != eExitOk)
            return parsed;
        ZtRobotRecordingUtils::SZtRobotHandRecording recording;
        int handIndex = -1;
        const int loaded = LoadRecording(replay, &recording, &handIndex);
        if (loaded != eExitOk)
            return loaded;
        if (replay.dryRun) {
            // Rows are non-empty after LoadRecording. Example: times 0 to 5000 ms at speed 2 print
            // 2.50 s.
            const double spanMs = recording.rows.back().timeMs - recording.rows.front().timeMs;
            std::printf(
                "%s: %zu rows of the %s hand, %.2f s at speed %.2f after a soft start at %.0f degrees per "
                "second; nothing sent (--dry-run)\n",
                replay.file.c_str(), recording.rows.size(), ZtRobotRecordingUtils::HandName(replay.handId),
                spanMs / 1000.0 / replay.options.Speed, replay.options.Speed, replay.options.SoftStartSpeed);
            return eExitOk;
        }
        Session session;
        if (const int started = session.Start(readyMs))
            return started;
        return Replay(session, replay, recording, handIndex);
    }
    // Reached only by a command word none of the branches above knows.
    return Usage(("unknown command \"" + command + "\"").c_str());
}
