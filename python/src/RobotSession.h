#pragma once

// One started movement library as the Python module sees it: the devices it handed out,
// the system state, and a lifetime guard that lets requests from many Python threads run
// while close waits for them to end.
//
// Threads: any Python thread calls into a session with the GIL released; OnSystemState
// runs on the library's supervisor thread and never touches Python. m_lifetimeMutex is taken
// shared by every call into the library and exclusively by Close, so the library is never
// stopped under a running request (each request ends within the library's reply time-out).

#include "ReportHub.h"

#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotMovement/ZtRobotMovement.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZtRobotPython {

constexpr int kLimbsCount = 6; // limbs ids 1..6

// A failed library call on its way to Python: the code, what was asked, the library's text
// for the code (looked up while the library runs) and an optional hint what to do.
class RobotFailure : public std::runtime_error
{
  public:
    // What Python raises for it: the class the code names, Stopped (a wait or replay ended
    // by stop() or close()), or ControllerNotFound (connect found no controller; Reason
    // says why).
    enum class EKind
    {
        ByCode,
        Stopped,
        ControllerNotFound,
        ProfileRefused,
    };
    RobotFailure(int code, std::string operation, std::string text, std::string hint = std::string());
    static RobotFailure Stopped(const std::string& operation);
    static RobotFailure NotFound(EKind kind, int code, const std::string& operation,
                                 const std::string& reason, const std::string& hint);
    EKind Kind() const { return m_kind; }
    const std::string& Reason() const { return m_reason; }
    int Code() const { return m_code; }
    const std::string& Operation() const { return m_operation; }
    const std::string& Text() const { return m_text; }
    const std::string& Hint() const { return m_hint; }

  private:
    EKind m_kind = EKind::ByCode;
    std::string m_reason;
    int m_code;
    std::string m_operation;
    std::string m_text;
    std::string m_hint;
};

class Session;

// Marks a hand driven by a replay or a wait for arrival for the guard's life.
class DrivingHand
{
  public:
    DrivingHand(Session& session, int handId);
    ~DrivingHand();
    DrivingHand(const DrivingHand&) = delete;
    DrivingHand& operator=(const DrivingHand&) = delete;

  private:
    Session& m_session;
    int m_handId;
};

class Session : public IZtRobotMovementSysCallBack
{
  public:
    // Starts the library with the profile at profilePath and waits up to timeoutSeconds
    // in all for the system to be ready (interruptible is asked every slice; it returns
    // false to give up at once). The folder cleanupDir (may be empty) is removed on Close.
    // Throws RobotFailure when the library is already started by another session or does
    // not become ready; a session that did not become ready is closed in the background,
    // and the next Open waits for that within its own time-out. Called without the GIL.
    static std::shared_ptr<Session> Open(const std::string& profilePath, double timeoutSeconds,
                                         const std::string& cleanupDir,
                                         const std::function<bool()>& interruptible);
    ~Session() override;

    // Stops report delivery, waits for running requests, releases every device and
    // stops the library. Idempotent. Called without the GIL.
    void Close();

    // Runs call with the library held open; throws RobotFailure when the session is closed.
    // Called without the GIL.
    template <class Call> auto Run(const char* operation, Call&& call) -> decltype(call())
    {
        std::shared_lock<std::shared_mutex> lock(m_lifetimeMutex);
        if (!m_open)
            throw RobotFailure(ZT_MOVEMENT_ERR_INIT, operation, ErrorText(ZT_MOVEMENT_ERR_INIT),
                               "the robot is closed: connect again");
        return call();
    }
    // Throws RobotFailure for a non-zero result.
    static void Check(int result, const char* operation, const std::string& hint = std::string());
    // The library's text for one of its codes (copied at the first connection); empty for
    // the controller's own codes. Any thread.
    static std::string ErrorText(int code);

    bool IsOpen();

    // Stops of a hand (stop(), close()): a replay or a wait for arrival notes the count of
    // stops when it begins and ends as soon as it changes. Any thread, no lock held.
    uint64_t StopMark(int handId) const { return m_handStops[size_t(handId - 1)].load(); }
    bool StopRequested(int handId, uint64_t mark) const { return StopMark(handId) != mark; }
    void RequestStop(int handId);
    // Waits up to timeout for a stop after mark; whether one came.
    bool WaitForStop(int handId, uint64_t mark, std::chrono::steady_clock::duration timeout);
    // A replay or a wait for arrival drives the hand between these (DrivingHand is the
    // guard); a stop waits for them to end before it holds the hand.
    void BeginDriving(int handId);
    void EndDriving(int handId);
    bool Driving(int handId);
    // Waits up to timeout until nothing drives the hand; whether that came.
    bool WaitUntilNotDriven(int handId, std::chrono::steady_clock::duration timeout);
    // Whether the link stands now: the session is open, the supervisor has not reported it
    // lost, and the link itself is connected. Any thread.
    bool LinkUp();
    // Waits until LinkUp (no limit without timeout); false on time-out, when the session
    // closes, or when interruptible returns false. No GIL.
    bool WaitForLink(std::optional<std::chrono::milliseconds> timeout,
                     const std::function<bool()>& interruptible);
    // Waits up to timeout for a failed session's background close (at interpreter exit).
    static void WaitForBackgroundClose(std::chrono::milliseconds timeout);

    IZtRobotMovementFactory* Factory() const { return m_factory.Get(); }
    IZtRobotMovementHandDevice* Hand(int handId) const { return m_hands[handId - 1].Get(); }
    IZtRobotMovementControlDevice* Control() const { return m_control.Get(); }
    IZtRobotMovementLimbs* Limbs(int limbsId) const { return m_limbs[limbsId - 1].Get(); }
    IZtRobotMovementUpdate* Update() const { return m_update.Get(); }
    IZtRobotMovementHandFinger* Finger(int handId, int index) const;
    IZtRobotMovementJoint* Joint(int limbsId, int motorId) const;
    ReportHub& Reports() { return m_reports; }
    // Serialises firmware updates (the update object runs one at a time).
    std::mutex& UpdateMutex() { return m_updateMutex; }

    // Something that uses the devices from a thread of its own (a recorder): Close stops it
    // before the devices are released, so no thread reads a hand after the library stopped.
    class IBackgroundUser
    {
      public:
        virtual ~IBackgroundUser() = default;
        // Ends the use and waits for a read under way; called once, without the GIL.
        virtual void StopForClose() = 0;
    };
    // Throws RobotFailure once Close has begun. A user detaches before it is destroyed.
    void Attach(IBackgroundUser* user, const char* operation);
    void Detach(IBackgroundUser* user);

    void OnSystemState(int state) override;

  private:
    Session() = default;
    // Why connect found no controller: the code raised, the reason Python shows, and what
    // the link saw.
    struct SNoController
    {
        int code;
        const char* reason;
        const char* what;
    };
    static bool ControllerAnswered();
    static SNoController WhyNoController();
    bool WaitReady(std::chrono::steady_clock::time_point end, const std::function<bool()>& interruptible);
    void TakeDevices();
    void ReleaseDevices();

    std::shared_mutex m_lifetimeMutex; // guards m_open and the library's life
    bool m_open = false;
    std::string m_cleanupDir;

    std::mutex m_stateMutex; // guards m_ready; m_stateChanged signals m_state and Close too
    std::condition_variable m_stateChanged;
    bool m_ready = false;
    std::atomic<int> m_state{0};

    // Taken once at open, released at close; only read in between.
    CZtRobotRef<IZtRobotMovementFactory> m_factory;
    std::array<CZtRobotRef<IZtRobotMovementHandDevice>, ZtRobotHandUtils::kHandCount> m_hands;
    CZtRobotRef<IZtRobotMovementControlDevice> m_control;
    std::array<CZtRobotRef<IZtRobotMovementLimbs>, kLimbsCount> m_limbs;
    CZtRobotRef<IZtRobotMovementUpdate> m_update;
    std::array<std::vector<CZtRobotRef<IZtRobotMovementHandFinger>>, ZtRobotHandUtils::kHandCount> m_fingers;
    std::array<std::vector<CZtRobotRef<IZtRobotMovementJoint>>, kLimbsCount> m_joints; // index motor id - 1

    ReportHub m_reports;
    std::mutex m_updateMutex;

    std::array<std::atomic<uint64_t>, ZtRobotHandUtils::kHandCount> m_handStops{};
    std::mutex m_stopMutex; // guards m_handDrivers; pairs with m_stopped (a stop, or a driver ended)
    std::condition_variable m_stopped;
    std::array<int, ZtRobotHandUtils::kHandCount> m_handDrivers{};

    // Guards m_users and m_usersClosed; held while Close stops the users, so Detach (from a
    // user's destructor) waits until a stop under way has ended.
    std::mutex m_usersMutex;
    std::vector<IBackgroundUser*> m_users;
    bool m_usersClosed = false;
};

} // namespace ZtRobotPython
