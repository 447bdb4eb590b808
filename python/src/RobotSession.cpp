/*
 * Wraps the process-wide movement library for the Python module. Open claims the library through a
 * global use state, starts it with a profile, waits until the controller has actually sent a
 * frame, and then takes references to every device. Close undoes this in order: it stops drivers,
 * report delivery and background users, waits for running requests under the lifetime lock,
 * releases the devices, stops the library and frees the global state. Failures become
 * RobotFailure, whose text comes from an error table copied while the library runs. Per-hand stop
 * counters and driver counts, both under m_stopMutex, let stop() end replays and waits for
 * arrival.
 */
#include "RobotSession.h"

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include <ZtRobotMovement/ZtRobotMovementC.h>
#include <ZtRobotMovement/ZtRobotMovementLinkStats.h>

namespace ZtRobotPython {

namespace {

// The library is process-wide: one session at a time. A session that failed to start
// is closed in the background (the library's start may hold its stop for seconds while it
// asks a silent controller), and the next one waits for that.
enum class ELibraryUse
{
    // Free means no session holds the library. Open means one session does. Closing means a failed
    // session's detached thread is still inside Close and will set Free when it finishes.
    Free,
    Open,
    Closing,
};
std::mutex g_useMutex; // guards g_use
std::condition_variable g_useChanged;
ELibraryUse g_use = ELibraryUse::Free;

// How long a wait goes without asking whether to give up (Ctrl+C in Python).
constexpr std::chrono::milliseconds kWaitSlice(40);

// A non-positive time gives now, so a wait with that deadline gives up at once, and ClaimLibrary
// throws immediately if a close is running.
std::chrono::steady_clock::time_point Deadline(double seconds)
{
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(seconds > 0 ? seconds : 0));
}

// The state is set under the lock, and waiters are notified after it is released; this wakes
// ClaimLibrary and WaitForBackgroundClose.
void SetLibraryUse(ELibraryUse use)
{
    {
        std::lock_guard<std::mutex> lock(g_useMutex);
        g_use = use;
    }
    g_useChanged.notify_all();
}

// Claims the library for a new session; waits for a background close to end first.
void ClaimLibrary(std::chrono::steady_clock::time_point end, const std::function<bool()>& interruptible)
{
    // Waits only while a background close runs; Open is refused at once and Free falls through.
    // The lock is released around interruptible so the closing thread can still take g_useMutex in
    // SetLibraryUse and set Free.
    std::unique_lock<std::mutex> lock(g_useMutex);
    while (g_use == ELibraryUse::Closing) {
        const auto now = std::chrono::steady_clock::now();
        bool goOn = now < end;
        if (goOn) {
            // Waits in slices of at most 40 ms. For a deadline 100 ms away, the waits are 40, 40
            // and 20 ms, with interruptible asked between them.
            g_useChanged.wait_for(lock, std::min<std::chrono::steady_clock::duration>(end - now, kWaitSlice));
            if (g_use != ELibraryUse::Closing)
                break;
            lock.unlock();
            // A null interruptible never gives up early; only the deadline ends the wait.
            goOn = !interruptible || interruptible();
            lock.lock();
        }
        if (!goOn)
            throw RobotFailure(ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT, "connect",
                               Session::ErrorText(ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT),
                               "the previous connection is still closing (the library ends its start-up "
                               "first); try again");
    }
    if (g_use == ELibraryUse::Open)
        throw RobotFailure(ZT_MOVEMENT_ERR_INIT, "connect", Session::ErrorText(ZT_MOVEMENT_ERR_INIT),
                           "this process is connected already (the library is process-wide): close the "
                           "other Robot first");
    // The state is set while still holding the lock that checked it, so two racing Opens cannot
    // both claim the library.
    g_use = ELibraryUse::Open;
}

// The library keeps its message table only while started; a copy taken at the first
// connection gives texts for checks made outside a running call too.
std::mutex g_textsMutex; // guards g_texts
std::map<int, std::string> g_texts;
constexpr int kLowestOwnCode = ZT_MOVEMENT_ERR_UNSUPPORTED_MOTOR;

// Fills the map only once, on the first connection whose lookups succeed; if none succeed, the map
// stays empty and the next connection tries again. The walk covers every code from 0 down to
// kLowestOwnCode, and the application time-out code is fetched on its own. Codes whose lookup
// fails get no entry.
void CopyErrorTextsOnce()
{
    std::lock_guard<std::mutex> lock(g_textsMutex);
    if (!g_texts.empty())
        return;
    char message[128] = {};
    for (int code = 0; code >= kLowestOwnCode; --code) {
        if (VaRARavovMovementGetErrorCode(code, message))
            g_texts[code] = message;
    }
    if (VaRARavovMovementGetErrorCode(ZT_MOVEMENT_ERR_APPLICATION_TIMEOUT, message))
        g_texts[ZT_MOVEMENT_ERR_APPLICATION_TIMEOUT] = message;
}

// Builds what() text. For example, ("connect", -5, "time-out", "retry") gives "connect failed: -5
// (time-out): retry". A positive code with empty text gets "(the controller's own result code)"
// instead.
std::string Describe(const std::string& operation, int code, const std::string& text, const std::string& hint)
{
    std::ostringstream out;
    out << operation << " failed: " << code;
    if (!text.empty())
        out << " (" << text << ")";
    else if (code > 0)
        out << " (the controller's own result code)";
    if (!hint.empty())
        out << ": " << hint;
    return out.str();
}

} // namespace

// The base class is built before the members, so Describe still reads the arguments before they
// are moved into the members.
RobotFailure::RobotFailure(int code, std::string operation, std::string text, std::string hint)
    : std::runtime_error(Describe(operation, code, text, hint)), m_code(code),
      m_operation(std::move(operation)), m_text(std::move(text)), m_hint(std::move(hint))
{}

// The code and the text "stopped" are fixed; only m_kind tells Python that this was a stop rather
// than a library error.
RobotFailure RobotFailure::Stopped(const std::string& operation)
{
    RobotFailure failure(ZT_MOVEMENT_ERR_UNKNOWN, operation, "stopped",
                         "stop() or close() ended it; the hand holds where it was");
    failure.m_kind = EKind::Stopped;
    return failure;
}

// The hint Python sees begins "no controller: <reason>; ", followed by the caller's hint. The
// reason is also kept on its own for Reason().
RobotFailure RobotFailure::NotFound(EKind kind, int code, const std::string& operation,
                                    const std::string& reason, const std::string& hint)
{
    RobotFailure failure(code, operation, Session::ErrorText(code), "no controller: " + reason + "; " + hint);
    failure.m_kind = kind;
    failure.m_reason = reason;
    return failure;
}

// A counter rather than a flag: each waiter compares the counter with the mark it took, so a stop
// that came before a wait began does not end that wait. The increment happens under m_stopMutex so
// that WaitForStop's predicate check cannot miss the notify.
void Session::RequestStop(int handId)
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        ++m_handStops[size_t(handId - 1)];
    }
    m_stopped.notify_all();
}

// Counts drivers per hand (handId is 1-based), so overlapping replays and waits on one hand nest
// correctly.
void Session::BeginDriving(int handId)
{
    std::lock_guard<std::mutex> lock(m_stopMutex);
    ++m_handDrivers[size_t(handId - 1)];
}

// Notifies so that WaitUntilNotDriven sees the count reach zero.
void Session::EndDriving(int handId)
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        --m_handDrivers[size_t(handId - 1)];
    }
    m_stopped.notify_all();
}

bool Session::Driving(int handId)
{
    std::lock_guard<std::mutex> lock(m_stopMutex);
    return m_handDrivers[size_t(handId - 1)] > 0;
}

// Returns true as soon as no driver remains, or false if the timeout passes first.
bool Session::WaitUntilNotDriven(int handId, std::chrono::steady_clock::duration timeout)
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    return m_stopped.wait_for(lock, timeout, [&] { return m_handDrivers[size_t(handId - 1)] == 0; });
}

// Driving starts at construction and ends at destruction, so an exception in a replay still ends
// it.
DrivingHand::DrivingHand(Session& session, int handId) : m_session(session), m_handId(handId)
{
    m_session.BeginDriving(m_handId);
}

DrivingHand::~DrivingHand()
{
    m_session.EndDriving(m_handId);
}

// Returns true once the stop counter differs from mark, or false after timeout.
bool Session::WaitForStop(int handId, uint64_t mark, std::chrono::steady_clock::duration timeout)
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    return m_stopped.wait_for(lock, timeout, [&] { return StopRequested(handId, mark); });
}

std::shared_ptr<Session> Session::Open(const std::string& profilePath, double timeoutSeconds,
                                       const std::string& cleanupDir,
                                       const std::function<bool()>& interruptible)
{
    // One deadline covers both waiting for a background close and waiting for readiness, so
    // timeoutSeconds bounds the whole connect.
    const auto end = Deadline(timeoutSeconds);
    ClaimLibrary(end, interruptible);
    std::shared_ptr<Session> session(new Session());
    session->m_cleanupDir = cleanupDir;
    ZtRobotMovementInitWithProfile(profilePath.c_str());
    CopyErrorTextsOnce();
    // Set before the refusal check so that Close actually stops the library and frees the use
    // state.
    session->m_open = true;
    const std::string refusal = ZtRobotMovementGetStartError();
    if (!refusal.empty()) {
        // A refused profile is closed in this thread; Close sets the use state back to Free before
        // the throw.
        session->Close();
        throw RobotFailure::NotFound(RobotFailure::EKind::ProfileRefused, ZT_MOVEMENT_ERR_FILE, "connect",
                                     "profile refused", refusal + ": correct the profile or name another");
    }
    if (!ZtCreateRobotRegisterSysCB(session.get()) || !session->WaitReady(end, interruptible)) {
        // Why, from what the link saw (read before the library stops).
        const SNoController why = WhyNoController();
        // Closing is set before the thread starts, so the next Open waits for it. The lambda holds
        // a shared_ptr copy, keeping the session alive until its Close ends and sets Free.
        SetLibraryUse(ELibraryUse::Closing);
        std::thread([session] { session->Close(); }).detach();
        std::ostringstream hint;
        hint << why.what << " (the controller named in " << profilePath << ", within " << timeoutSeconds
             << " s); check Server and Port there and that the controller is running";
        throw RobotFailure::NotFound(RobotFailure::EKind::ControllerNotFound, why.code, "connect", why.reason,
                                     hint.str());
    }
    // Devices are taken only after the controller has answered, never for a session that failed.
    session->TakeDevices();
    return session;
}

// True only if the stats could be read and at least one whole frame came in.
bool Session::ControllerAnswered()
{
    SZtRobotMovementLinkStats stats = {};
    stats.Size = sizeof(stats);
    return ZtRobotMovementGetLinkStats(&stats) && stats.FramesIn > 0;
}

// The checks run in order. Any bytes in means a foreign protocol. Otherwise, a break with no
// timed-out request means the peer closed the connection. A connection or any time-out means a
// silent peer. Anything else means refused. For example, LinkLosses 1 with RequestsTimedOut 2 is
// not "closed" but "no answer".
Session::SNoController Session::WhyNoController()
{
    SZtRobotMovementLinkStats stats = {};
    stats.Size = sizeof(stats);
    if (!ZtRobotMovementGetLinkStats(&stats))
        return {ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT, "no answer", "the library did not start"};
    if (stats.BytesIn > 0)
        return {ZT_MOVEMENT_ERR_FRAMING, "not our protocol",
                "the peer answered, but nothing it sent was a controller's frame"};
    // A connection that broke (its request failed, or the library connected again) with no
    // request left unanswered: the peer closes; one that timed out: the peer is silent.
    const bool broke = stats.RequestsLinkLost > 0 || stats.LinkLosses > 0 || stats.ReconnectAttempts > 0;
    if (broke && stats.RequestsTimedOut == 0)
        return {ZT_MOVEMENT_ERR_LINK_DOWN, "closed",
                "the peer accepted the connection, then closed or reset it"};
    if (stats.Connected != 0 || stats.RequestsTimedOut > 0)
        return {ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT, "no answer",
                "the peer accepted the connection but never answered"};
    return {ZT_MOVEMENT_ERR_CONNECT, "refused", "nothing accepted a connection there"};
}

Session::~Session()
{
    // Close is idempotent through m_open, so a session already closed by Open's failure path does
    // nothing more here.
    Close();
}

bool Session::WaitReady(std::chrono::steady_clock::time_point end, const std::function<bool()>& interruptible)
{
    std::unique_lock<std::mutex> lock(m_stateMutex);
    // Ready is not enough: the devices exist once anything accepted the connection. The
    // controller has answered once a whole frame of its own arrived (the library asks for
    // its information at once); that has no event, so it is read again every slice.
    while (!m_ready || !ControllerAnswered()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return false;
        // In slices, so that Ctrl+C in Python is noticed while the controller is away.
        m_stateChanged.wait_for(lock, std::min<std::chrono::steady_clock::duration>(end - now, kWaitSlice));
        // Checked again after the wait so that interruptible is not asked once ready. The lock is
        // released around it so OnSystemState on the supervisor thread is not blocked.
        if (!m_ready || !ControllerAnswered()) {
            lock.unlock();
            const bool goOn = !interruptible || interruptible();
            lock.lock();
            if (!goOn)
                return false;
        }
    }
    return true;
}

// m_ready latches and is never cleared. m_state is atomic so that LinkUp can read it without
// m_stateMutex.
void Session::OnSystemState(int state)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_state.store(state);
        if (state == ZT_SYSTEM_STATE_READY)
            m_ready = true;
    }
    m_stateChanged.notify_all();
}

bool Session::LinkUp()
{
    // The shared lock keeps Close from stopping the library while the stats are read.
    std::shared_lock<std::shared_mutex> lock(m_lifetimeMutex);
    if (!m_open || m_state.load() == ZT_SYSTEM_STATE_LINK_LOST)
        return false;
    // The supervisor reports a loss only on its next pass; the link's own flag is down as
    // soon as the break fails the requests, so a caller that just got LinkDownError reads
    // the truth here.
    SZtRobotMovementLinkStats stats = {};
    stats.Size = sizeof(stats);
    return ZtRobotMovementGetLinkStats(&stats) && stats.Connected != 0;
}

bool Session::WaitForLink(std::optional<std::chrono::milliseconds> timeout,
                          const std::function<bool()>& interruptible)
{
    // Without a timeout, end is the largest time point, so only a link, a close or interruptible
    // ends the loop.
    const auto end =
        timeout ? std::chrono::steady_clock::now() + *timeout : std::chrono::steady_clock::time_point::max();
    for (;;) {
        if (LinkUp())
            return true;
        const auto now = std::chrono::steady_clock::now();
        // Close notifies m_stateChanged, so a wait under way ends within its slice and returns
        // false here.
        if (now >= end || !IsOpen())
            return false;
        {
            // Woken at once by a system state; the link's own flag has no event, so it is
            // read again after each slice.
            std::unique_lock<std::mutex> lock(m_stateMutex);
            m_stateChanged.wait_for(lock,
                                    std::min<std::chrono::steady_clock::duration>(end - now, kWaitSlice));
        }
        if (interruptible && !interruptible())
            return false;
    }
}

void Session::WaitForBackgroundClose(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(g_useMutex);
    // Returns on timeout too, without saying which happened.
    g_useChanged.wait_for(lock, timeout, [] { return g_use != ELibraryUse::Closing; });
}

void Session::TakeDevices()
{
    IZtRobotMovementFactory* factory = nullptr;
    // If the factory cannot be made, every device stays empty and the accessors return null.
    if (!ZtCreateRobotMovementFactory(&factory))
        return;
    m_factory = CZtRobotRef<IZtRobotMovementFactory>::Adopt(factory);
    for (int handId = 1; handId <= ZtRobotHandUtils::kHandCount; ++handId) {
        IZtRobotMovementHandDevice* hand = nullptr;
        if (!m_factory->GetHandDevice(uint8(handId), &hand))
            continue;
        m_hands[handId - 1] = CZtRobotRef<IZtRobotMovementHandDevice>::Adopt(hand);
        const int count = hand->GetFingerCount();
        for (int i = 0; i < count; ++i) {
            IZtRobotMovementHandFinger* finger = nullptr;
            hand->GetFinger(i, &finger);
            // Fingers are kept by 0-based index, the same index Finger() takes.
            m_fingers[handId - 1].push_back(CZtRobotRef<IZtRobotMovementHandFinger>::Adopt(finger));
        }
    }
    m_factory->GetControlDevice(m_control.Put());
    m_factory->GetUpdate(m_update.Put());
    for (int limbsId = 1; limbsId <= kLimbsCount; ++limbsId) {
        IZtRobotMovementLimbs* limbs = nullptr;
        if (!m_factory->GetLimbs(uint8(limbsId), &limbs))
            continue;
        m_limbs[limbsId - 1] = CZtRobotRef<IZtRobotMovementLimbs>::Adopt(limbs);
        const int count = limbs->GetJointCount();
        // Motor ids start at 1 and are stored at motorId - 1, matching Joint().
        for (int motorId = 1; motorId <= count; ++motorId) {
            IZtRobotMovementJoint* joint = nullptr;
            limbs->GetJoint(uint8(motorId), &joint);
            m_joints[limbsId - 1].push_back(CZtRobotRef<IZtRobotMovementJoint>::Adopt(joint));
        }
        // Each limbs object reports to the one ReportHub, which ReleaseDevices unregisters before
        // the limbs are dropped.
        limbs->RegisterNotify(&m_reports);
    }
}

void Session::ReleaseDevices()
{
    // Releases in reverse of taking: notify registrations first, then joints and fingers before
    // their parents, and the factory last.
    for (CZtRobotRef<IZtRobotMovementLimbs>& limbs : m_limbs) {
        if (limbs)
            limbs->UnregisterNotify(&m_reports);
    }
    for (auto& joints : m_joints)
        joints.clear();
    for (auto& fingers : m_fingers)
        fingers.clear();
    for (auto& limbs : m_limbs)
        limbs.Reset();
    for (auto& hand : m_hands)
        hand.Reset();
    m_update.Reset();
    m_control.Reset();
    m_factory.Reset();
}

void Session::Attach(IBackgroundUser* user, const char* operation)
{
    std::lock_guard<std::mutex> lock(m_usersMutex);
    // m_usersClosed is set under this same mutex in Close, so a concurrent Attach is either
    // stopped with the others or refused here.
    if (m_usersClosed)
        throw RobotFailure(ZT_MOVEMENT_ERR_INIT, operation, ErrorText(ZT_MOVEMENT_ERR_INIT),
                           "the robot is closed: connect again");
    m_users.push_back(user);
}

void Session::Detach(IBackgroundUser* user)
{
    std::lock_guard<std::mutex> lock(m_usersMutex);
    m_users.erase(std::remove(m_users.begin(), m_users.end(), user), m_users.end());
}

void Session::Close()
{
    // A replay or a wait for arrival ends first (it would hold the library open).
    for (int handId = 1; handId <= ZtRobotHandUtils::kHandCount; ++handId)
        RequestStop(handId);
    // These steps come before the exclusive lifetime lock, because requests holding it shared may
    // be waiting on a stop or a report and must end first. On a second Close they repeat
    // harmlessly.
    m_reports.CloseAll();
    {
        std::lock_guard<std::mutex> lock(m_usersMutex);
        m_usersClosed = true;
        for (IBackgroundUser* user : m_users)
            user->StopForClose();
        m_users.clear();
    }
    std::unique_lock<std::shared_mutex> lock(m_lifetimeMutex);
    // Wakes WaitReady and WaitForLink so they notice the close.
    m_stateChanged.notify_all();
    if (!m_open)
        return;
    m_open = false;
    ReleaseDevices();
    ZtCreateRobotRegisterSysCB(nullptr);
    // The callback is removed before the library stops. The cleanup folder is removed afterwards,
    // and its errors are ignored.
    ZtRobotMovementUninit();
    if (!m_cleanupDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_cleanupDir, ignored);
    }
    // Free is set last, so the next Open cannot start the library before this one has stopped it.
    SetLibraryUse(ELibraryUse::Free);
}

bool Session::IsOpen()
{
    std::shared_lock<std::shared_mutex> lock(m_lifetimeMutex);
    return m_open;
}

IZtRobotMovementHandFinger* Session::Finger(int handId, int index) const
{
    const auto& fingers = m_fingers[handId - 1];
    // Returns null for an index outside 0..count-1, or for a hand that was never taken (empty
    // vector).
    return index >= 0 && size_t(index) < fingers.size() ? fingers[size_t(index)].Get() : nullptr;
}

IZtRobotMovementJoint* Session::Joint(int limbsId, int motorId) const
{
    const auto& joints = m_joints[limbsId - 1];
    // motorId 1 maps to joints[0]; 0, or anything above the joint count, gives null.
    return motorId >= 1 && size_t(motorId) <= joints.size() ? joints[size_t(motorId - 1)].Get() : nullptr;
}

void Session::Check(int result, const char* operation, const std::string& hint)
{
    // Zero is success; any other value, including the controller's positive codes, throws.
    if (result != 0)
        throw RobotFailure(result, operation, ErrorText(result), hint);
}

std::string Session::ErrorText(int code)
{
    {
        std::lock_guard<std::mutex> lock(g_textsMutex);
        const auto found = g_texts.find(code);
        if (found != g_texts.end())
            return found->second;
    }
    // Before the first connection: the C interface's table needs no running library.
    char text[ZT_C_TEXT_SIZE] = {};
    // Empty when neither the copied table nor the C table knows the code. Describe then shows only
    // the number, or notes a positive code as the controller's own.
    return ZtRobotCGetErrorText(code, text, sizeof(text)) == ZT_MOVEMENT_OK ? std::string(text)
                                                                            : std::string();
}

} // namespace ZtRobotPython
