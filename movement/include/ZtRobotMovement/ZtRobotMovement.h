#pragma once

// The robot SDK's entry points. A host calls ZtRobotMovementInit, registers a system
// callback, waits for state 2, then takes the factory and its devices. Everything handed
// out carries one reference for the caller, given back with Release.

#include <ZtRobotKernel/ZtRobotVersion.h>
#include <ZtRobotMovement/ZtRobotMovementErrors.h>
#include <ZtRobotMovement/ZtRobotMovementExport.h>
#include <ZtRobotMovement/ZtRobotMovementFactory.h>
#include <ZtRobotMovement/ZtRobotMovementLinkStats.h>

// System states passed to OnSystemState.
enum EZtRobotSystemState
{
    ZT_SYSTEM_STATE_LINK_LOST = 1,
    ZT_SYSTEM_STATE_READY = 2,
    ZT_SYSTEM_STATE_LINK_BACK = 3,
};

// Implemented by the host; the library borrows it between registration and
// ZtRobotMovementUninit and never deletes it. OnSystemState runs on the library's
// supervisor thread (or on the registering thread for the immediate state 2): don't block.
class IZtRobotMovementSysCallBack
{
  public:
    virtual ~IZtRobotMovementSysCallBack() {}
    virtual void OnSystemState(int state) = 0;
};

extern "C" {

// Starts the library; later calls do nothing. It reads the first Profile.ini it finds: beside
// the executable, then in the user's configuration folder (~/.config/ZentorRobot/; Windows:
// the roaming application data's ZentorRobot folder), then /etc/ztrobot/ (not on Windows).
// With none, the built-in defaults apply.
ZTROBOT_MOVEMENT_API void ZtRobotMovementInit();
// Starts the library with the given profile file instead of Profile.ini beside the
// executable (for hosts whose executable is an interpreter); otherwise as ZtRobotMovementInit.
ZTROBOT_MOVEMENT_API void ZtRobotMovementInitWithProfile(const char* profilePath);
// The Profile.ini the last start read, "" when it found none and took the built-in defaults.
// The text belongs to the library and stays valid until the next start; call it from the
// thread that starts and stops the library.
ZTROBOT_MOVEMENT_API const char* ZtRobotMovementGetProfilePath();
// Stops the library and frees everything; must not run concurrently with other exports.
ZTROBOT_MOVEMENT_API void ZtRobotMovementUninit();
// Stores the callback (null unregisters); calls state 2 at once when already ready.
ZTROBOT_MOVEMENT_API bool ZtCreateRobotRegisterSysCB(IZtRobotMovementSysCallBack* callback);
// False (with *out null) until the system is ready.
ZTROBOT_MOVEMENT_API bool ZtCreateRobotMovementFactory(IZtRobotMovementFactory** out);
// Copies the UTF-8 message of one of the library's codes into a buffer of 128 bytes.
ZTROBOT_MOVEMENT_API bool VaRARavovMovementGetErrorCode(int code, char message[128]);
// Switches the request and response log lines on or off.
ZTROBOT_MOVEMENT_API void ZtRobotMovementEnableDebugMode(bool enable);
// The version of the movement library this program runs with, "major.minor.patch" (the
// project's version, ZTROBOT_VERSION of the headers it was built with). Any thread, any
// time; a constant owned by the library.
ZTROBOT_MOVEMENT_API const char* ZtRobotMovementGetVersion();

} // extern "C"
