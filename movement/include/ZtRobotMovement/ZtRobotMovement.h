#pragma once

/// @file
/// The robot SDK's entry points. A host calls ZtRobotMovementInit, registers a system
/// callback, waits for state 2, then takes the factory and its devices. Everything handed
/// out carries one reference for the caller, given back with Release.
///
/// Threads: the entry points are called from the host's thread that starts and stops the
/// library (its "main" thread); the exceptions are marked.

#include <ZtRobotKernel/ZtRobotVersion.h>
#include <ZtRobotMovement/ZtRobotMovementErrors.h>
#include <ZtRobotMovement/ZtRobotMovementExport.h>
#include <ZtRobotMovement/ZtRobotMovementFactory.h>
#include <ZtRobotMovement/ZtRobotMovementLinkStats.h>

/// System states passed to IZtRobotMovementSysCallBack::OnSystemState.
enum EZtRobotSystemState
{
    ZT_SYSTEM_STATE_LINK_LOST = 1, ///< The link to the controller broke; the library reconnects.
    ZT_SYSTEM_STATE_READY = 2,     ///< The devices exist: the factory may be taken.
    ZT_SYSTEM_STATE_LINK_BACK = 3, ///< The link stands again after a loss.
};

/// The host's listener for the system state.
///
/// Ownership: implemented and owned by the host; the library borrows it between
/// registration (ZtCreateRobotRegisterSysCB) and ZtRobotMovementUninit and never deletes it.
class IZtRobotMovementSysCallBack
{
  public:
    /// Destroys the listener (the host's business; the library never calls it).
    virtual ~IZtRobotMovementSysCallBack() {}
    /// A new system state.
    /// Thread: the library's supervisor thread (or the registering thread for the immediate
    /// state 2); must not block.
    /// @param state an EZtRobotSystemState value.
    virtual void OnSystemState(int state) = 0;
};

/// An answer that arrived after its request had timed out (-6). A request that timed out
/// has an unknown result, not a failed one: this tells the host what the controller did.
struct SZtRobotMovementLateAnswer
{
    int DeviceId;    ///< the unit the request addressed, as the frame carries it (GroupId)
    int Command;     ///< the request's command (eCmd)
    int SubCommand;  ///< the request's sub-command
    int Result;      ///< the answer's result code (0: carried out)
    uint32_t LateMs; ///< how long after its time-out the answer arrived, milliseconds
};

/// The host's listener for late answers.
///
/// Ownership: implemented and owned by the host; the library borrows it between
/// ZtRobotMovementAddLateAnswerCB and ZtRobotMovementRemoveLateAnswerCB (or
/// ZtRobotMovementUninit) and never deletes it.
class IZtRobotMovementLateAnswerCallBack
{
  public:
    /// Destroys the listener (the host's business; the library never calls it).
    virtual ~IZtRobotMovementLateAnswerCallBack() {}
    /// An answer arrived after its request had timed out.
    /// Thread: the library's receive thread; must not block or call the controller (hand the
    /// record on to a thread of the host's own).
    /// @param answer the late answer, valid during the call.
    virtual void OnLateAnswer(const SZtRobotMovementLateAnswer& answer) = 0;
};

extern "C" {

/// Starts the library; later calls do nothing. It reads the first Profile.ini it finds: beside
/// the executable, then in the user's configuration folder (~/.config/ZentorRobot/; Windows:
/// %LOCALAPPDATA%\\ZentorRobot), then /etc/ztrobot/ (not on Windows). With none, the built-in
/// defaults apply; one that exists but cannot be read or decoded is refused: the library logs
/// its path and contacts nothing. Returns at once: the supervisor thread connects
/// and reports ZT_SYSTEM_STATE_READY when the devices exist.
/// Thread: the host's thread that starts and stops the library.
ZTROBOT_MOVEMENT_API void ZtRobotMovementInit();
/// Starts the library with the given profile file instead of the Profile.ini search (for
/// hosts whose executable is an interpreter); otherwise as ZtRobotMovementInit.
/// Thread: the host's thread that starts and stops the library.
/// @param profilePath the profile file to read (the caller's text, read during the call).
ZTROBOT_MOVEMENT_API void ZtRobotMovementInitWithProfile(const char* profilePath);
/// The Profile.ini the last start read.
/// Thread: the thread that starts and stops the library.
/// @return the file's path, "" when none was found and the built-in defaults apply. The text
///         belongs to the library and stays valid until the next start.
ZTROBOT_MOVEMENT_API const char* ZtRobotMovementGetProfilePath();
/// Why the last start contacts nothing.
/// Thread: the thread that starts and stops the library.
/// @return "" when the last start read its profile, or found none and took the built-in
///         defaults; otherwise the refusal, naming the file and what is wrong with it (e.g. a
///         profile named by the caller without [NetWork] Server and Port). The text belongs to
///         the library and stays valid until the next start.
ZTROBOT_MOVEMENT_API const char* ZtRobotMovementGetStartError();
/// Stops the library: stops the supervisor, releases the library's own references to every
/// device and forgets the system callback. Objects the host still holds stay valid until it
/// releases them, but no longer reach the controller.
/// Thread: the thread that started the library; never concurrently with other exports.
ZTROBOT_MOVEMENT_API void ZtRobotMovementUninit();
/// Registers the host's system callback; when the system is already ready, calls it with
/// state 2 at once, on this thread.
/// Thread: any thread.
/// @param callback the listener, borrowed until ZtRobotMovementUninit; null unregisters.
/// @return true when stored.
ZTROBOT_MOVEMENT_API bool ZtCreateRobotRegisterSysCB(IZtRobotMovementSysCallBack* callback);
/// Hands out the factory of the device objects.
/// Thread: any thread.
/// @param out receives the factory with one reference for the caller, who gives it back
///        with Release; null when the call fails.
/// @return false (with *out null) until the system is ready.
ZTROBOT_MOVEMENT_API bool ZtCreateRobotMovementFactory(IZtRobotMovementFactory** out);
/// The fixed UTF-8 message of one of the library's result codes (EZtRobotMovementError).
/// Thread: any thread.
/// @param code a result code.
/// @param message the caller's buffer of 128 bytes, receives the zero-terminated text.
/// @return false for a code that is not the library's own (the controller's).
ZTROBOT_MOVEMENT_API bool VaRARavovMovementGetErrorCode(int code, char message[128]);
/// Switches the request and response log lines on or off.
/// Thread: any thread.
/// @param enable true to log every request and response.
ZTROBOT_MOVEMENT_API void ZtRobotMovementEnableDebugMode(bool enable);
/// Adds a listener for answers that arrive after their request timed out.
/// Thread: any thread.
/// @param callback the listener, borrowed until removed or until ZtRobotMovementUninit.
/// @return false when the library is not started or callback is null; true when added (or
///         already there).
ZTROBOT_MOVEMENT_API bool ZtRobotMovementAddLateAnswerCB(IZtRobotMovementLateAnswerCallBack* callback);
/// Removes a listener added by ZtRobotMovementAddLateAnswerCB. Returns only when no call to it
/// is running, so the host may destroy it afterwards.
/// Thread: any thread but the listener's own call.
/// @param callback the listener to remove.
/// @return false when the library is not started or the listener was not added.
ZTROBOT_MOVEMENT_API bool ZtRobotMovementRemoveLateAnswerCB(IZtRobotMovementLateAnswerCallBack* callback);
/// The version of the movement library this program runs with.
/// Thread: any thread, any time.
/// @return "major.minor.patch" (ZTROBOT_VERSION of the headers the library was built with),
///         a constant owned by the library.
ZTROBOT_MOVEMENT_API const char* ZtRobotMovementGetVersion();

} // extern "C"
