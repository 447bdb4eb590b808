#pragma once

/** @file
 * The SDK's C interface, for compilers whose C++ ABI differs from the library's (Microsoft's)
 * and for every language that loads C functions (C#, MATLAB, LabVIEW, Python's ctypes).
 *
 * Plain C (C89 and later) as well as C++: flat functions over opaque handles, no C++ type
 * crosses it. Every function returns 0 (ZT_MOVEMENT_OK) or an error code: one of
 * EZtRobotMovementError, or the controller's own code passed through unchanged.
 * ZtRobotCGetErrorText gives the library's codes their texts.
 *
 * A host starts the library (ZtRobotCStart), waits for it to be ready (ZtRobotCWaitReady),
 * opens the factory and through it the devices, and closes every handle it opened with
 * ZtRobotCClose. A host starts and stops the library either through this interface or through
 * the C++ entry points, not both. Handles are numbers checked on every call: a handle that is null, closed,
 * of another kind, or opened before the last stop is refused with
 * ZT_MOVEMENT_ERR_NULL_ARGUMENT instead of being followed. ZtRobotCStop closes every handle.
 *
 * Threads: every function may be called from any thread, except ZtRobotCStart and
 * ZtRobotCStop, which belong to one thread and never run beside other calls. Calls that
 * talk to the controller block their caller for at most one reply time-out (5000 ms);
 * a firmware update blocks for the whole update.
 *
 * Callbacks are plain C functions with a `void*` context the host chose; each says on
 * which thread it is called. They must return quickly and must not open or close handles
 * of the same object they report on. The system-state and report callbacks run on the
 * library's own threads: from them, no function that talks to the controller may be
 * called (a device's reads, writes and commands; its answer would arrive on the very thread
 * that waits for it). Such a call from inside one of these callbacks returns
 * ZT_MOVEMENT_ERR_NOT_SUPPORTED at once; hand the work to a thread of the host's own.
 */

#include <ZtRobotMovement/ZtRobotMovementErrors.h>
#include <ZtRobotMovement/ZtRobotMovementExport.h>
#include <ZtRobotMovement/ZtRobotMovementLinkStats.h>

#include <stdint.h>

#if defined(_WIN32)
/** The calling convention of the C interface's functions and callbacks. */
#define ZTROBOT_C_CALL __cdecl
#else
/** The calling convention of the C interface's functions and callbacks. */
#define ZTROBOT_C_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The factory of the device handles. */
typedef struct ZtRobotCFactoryTag* ZtRobotCFactory;
/** A dexterous hand. */
typedef struct ZtRobotCHandTag* ZtRobotCHand;
/** A limb: an arm, the head, the waist or a leg. */
typedef struct ZtRobotCLimbsTag* ZtRobotCLimbs;
/** The controller's own device. */
typedef struct ZtRobotCControlTag* ZtRobotCControl;
/** The firmware update object. */
typedef struct ZtRobotCUpdateTag* ZtRobotCUpdate;
/** A registered listener for a limb's reports. */
typedef struct ZtRobotCLimbsListenerTag* ZtRobotCLimbsListener;

/** How many joints (and values in a hand record) a hand has. */
#define ZT_C_HAND_JOINT_COUNT 7
/** Group id of the right hand. */
#define ZT_C_RIGHT_HAND_ID 1
/** Group id of the left hand. */
#define ZT_C_LEFT_HAND_ID 2
/** Size of a text buffer that holds any text of this interface (names, versions, errors). */
#define ZT_C_TEXT_SIZE 256

/** One pose of a hand's preset sequence, 16 bytes (the C++ SZtRobotHandPose). */
typedef struct SZtRobotCHandPose
{
    uint16_t value[ZT_C_HAND_JOINT_COUNT]; /**< joint values, thumb bend first (degrees x 10) */
    uint16_t delay;                        /**< how long the pose is held, in milliseconds */
} SZtRobotCHandPose;

/** A joint value that changed in a report, 8 bytes. */
typedef struct SZtRobotCJointChange
{
    uint32_t index; /**< the joint's index within the limb (motor id - 1) */
    uint16_t value; /**< its new value */
} SZtRobotCJointChange;

/** Told of every system state (1 link lost, 2 ready, 3 link back).
 * Thread: the library's supervisor thread, or the registering thread for an immediate 2;
 * it must not call ZtRobotCSetSystemCallback or ZtRobotCWaitReady.
 * @param context the host's pointer given with the callback.
 * @param state the new state.
 */
typedef void(ZTROBOT_C_CALL* ZtRobotCSystemStateFn)(void* context, int32_t state);

/** Callbacks for a limb's reports; any may be null. They run on the link's receive thread;
 * the arrays are valid during the call only. */
typedef struct SZtRobotCLimbsCallbacks
{
    /** A report of 8-byte joint records: context, limb group, records, record count. */
    void(ZTROBOT_C_CALL* records)(void* context, uint8_t groupId, const uint8_t* records, uint32_t count);
    /** A report of one 32-bit value: context, limb group, value. */
    void(ZTROBOT_C_CALL* value)(void* context, uint8_t groupId, uint32_t value);
    /** The joints' state words (two per joint): context, limb group, words, joint count. */
    void(ZTROBOT_C_CALL* jointStates)(void* context, uint8_t groupId, const uint32_t* states, uint32_t count);
    /** Joint values changed since the last report (also once when the listener is added, with
     * the last known values): context, limb group, changes, change count. */
    void(ZTROBOT_C_CALL* jointChanges)(void* context, uint8_t groupId, const SZtRobotCJointChange* changes,
                                       uint32_t count);
} SZtRobotCLimbsCallbacks;

/** Callbacks for a firmware update; any may be null. They run on the updating thread. */
typedef struct SZtRobotCUpdateCallbacks
{
    /** The update starts: context. */
    void(ZTROBOT_C_CALL* begin)(void* context);
    /** The update moved on: context, progress (0 before the transfer, the sent fraction 0..1
     * during it, 100 with the end-of-transfer texts), UTF-8 text valid during the call. */
    void(ZTROBOT_C_CALL* progress)(void* context, float progress, const char* text);
    /** The update ended: context, result (0 or an error code). */
    void(ZTROBOT_C_CALL* end)(void* context, int32_t result);
    /** Asked before the transfer and before every block: context; non-zero stops the update
     * (the unit installs nothing, end is not called, the update returns -1). */
    int32_t(ZTROBOT_C_CALL* stopRequested)(void* context);
} SZtRobotCUpdateCallbacks;

/* ---- The library ---- */

/** Starts the library; a started library is left as it is.
 * @param profilePath the Profile.ini to read, or null (or "") for the usual search: beside
 *        the executable, then the user's configuration folder.
 * @return 0; ZT_MOVEMENT_ERR_FILE when the library refused the profile (it contacts nothing;
 *         ZtRobotCGetStartError says why). Stop it with ZtRobotCStop either way.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCStart(const char* profilePath);
/** Why the last start contacts nothing: "" when it read its profile (or found none and took
 * the built-in defaults), else the refusal naming the file and what is wrong with it.
 * @param text the caller's buffer, receives the zero-terminated UTF-8 text.
 * @param size bytes at text (ZT_C_TEXT_SIZE * 4 holds any).
 * @return 0; ZT_MOVEMENT_ERR_NULL_ARGUMENT or ZT_MOVEMENT_ERR_OUT_OF_RANGE as for
 *         ZtRobotCGetVersion.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCGetStartError(char* text, uint32_t size);
/** Stops the library and closes every handle of this interface. Objects stop reaching the
 * controller; the system callback is forgotten.
 * @return 0.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCStop(void);
/** Waits until the devices exist (system state 2) and the controller has answered (a whole
 * frame of its own arrived), for at most timeoutMs. Anything else that accepts a connection
 * is not taken for a controller.
 * @param timeoutMs the longest wait in milliseconds.
 * @return 0 when a controller answered; when none did within timeoutMs, why:
 *         ZT_MOVEMENT_ERR_CONNECT nothing accepted a connection (refused or unreachable),
 *         ZT_MOVEMENT_ERR_LINK_DOWN the peer accepted, then closed or reset the connection,
 *         ZT_MOVEMENT_ERR_FRAMING the peer sent bytes that are not a controller's frames,
 *         ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT the peer accepted and stayed silent;
 *         ZT_MOVEMENT_ERR_FILE when the library refused the profile (ZtRobotCGetStartError);
 *         ZT_MOVEMENT_ERR_INIT when the library is not started.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCWaitReady(uint32_t timeoutMs);
/** Sets the host's system-state callback (one at a time); when the system is ready
 * already, calls it with 2 at once on this thread.
 * @param callback the function, or null to clear it.
 * @param context passed to every call.
 * @return 0; ZT_MOVEMENT_ERR_INIT when the library is not started.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCSetSystemCallback(ZtRobotCSystemStateFn callback,
                                                                      void* context);
/** The library's version, "major.minor.patch".
 * @param text the caller's buffer, receives the zero-terminated text.
 * @param size bytes at text.
 * @return 0; ZT_MOVEMENT_ERR_NULL_ARGUMENT for a null buffer; ZT_MOVEMENT_ERR_OUT_OF_RANGE
 *         when it does not fit (the buffer holds as much as fits).
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCGetVersion(char* text, uint32_t size);
/** The path of the Profile.ini the last start read, "" when none was found.
 * @param text the caller's buffer, receives the zero-terminated UTF-8 path.
 * @param size bytes at text.
 * @return 0; ZT_MOVEMENT_ERR_NULL_ARGUMENT or ZT_MOVEMENT_ERR_OUT_OF_RANGE as for
 *         ZtRobotCGetVersion.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCGetProfilePath(char* text, uint32_t size);
/** The fixed UTF-8 text of one of the library's codes (EZtRobotMovementError); works
 * whether or not the library runs.
 * @param code a result code.
 * @param text the caller's buffer, receives the zero-terminated text ("" for a code that is
 *        not the library's own).
 * @param size bytes at text (ZT_C_TEXT_SIZE holds every text).
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for the controller's own codes, which have no
 *         text here; ZT_MOVEMENT_ERR_NULL_ARGUMENT for a null buffer.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCGetErrorText(int32_t code, char* text, uint32_t size);
/** Switches the request and response log lines on or off.
 * @param enable non-zero to log every request and response.
 * @return 0.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCEnableDebugMode(int32_t enable);
/** Reads the link's statistics (see ZtRobotMovementLinkStats.h).
 * @param stats the caller's record, its Size set to sizeof(SZtRobotMovementLinkStats).
 * @return 0; ZT_MOVEMENT_ERR_INIT when the library is not started;
 *         ZT_MOVEMENT_ERR_NULL_ARGUMENT for a null record or one too small.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCGetLinkStats(SZtRobotMovementLinkStats* stats);
/** Closes a handle of any kind; a listener is removed, and once this returns it is not
 * called again.
 * @param handle a factory, hand, limbs, control, update or listener handle.
 * @return 0; ZT_MOVEMENT_ERR_NULL_ARGUMENT for a handle that is not open.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCClose(void* handle);

/* ---- The factory ---- */

/** Opens the factory of the device handles.
 * @param factory receives the handle.
 * @return 0; ZT_MOVEMENT_ERR_INIT until the library is started and ready.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCOpenFactory(ZtRobotCFactory* factory);
/** Opens a hand.
 * @param factory the factory.
 * @param handId ZT_C_RIGHT_HAND_ID or ZT_C_LEFT_HAND_ID.
 * @param hand receives the handle.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for another id.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCFactoryGetHand(ZtRobotCFactory factory, uint8_t handId,
                                                                   ZtRobotCHand* hand);
/** Opens a limb.
 * @param factory the factory.
 * @param limbsId 1, 2 arms; 3 head; 4 waist; 5, 6 legs.
 * @param limbs receives the handle.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for another id.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCFactoryGetLimbs(ZtRobotCFactory factory, uint8_t limbsId,
                                                                    ZtRobotCLimbs* limbs);
/** Opens the controller's device.
 * @param factory the factory.
 * @param control receives the handle.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCFactoryGetControl(ZtRobotCFactory factory,
                                                                      ZtRobotCControl* control);
/** Opens the firmware update object.
 * @param factory the factory.
 * @param update receives the handle.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCFactoryGetUpdate(ZtRobotCFactory factory,
                                                                     ZtRobotCUpdate* update);

/* ---- Hands ---- */

/** Switches a hand on or off.
 * @param hand the hand.
 * @param enable non-zero to enable.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandEnable(ZtRobotCHand hand, int32_t enable);
/** Whether a hand is enabled.
 * @param hand the hand.
 * @param enabled receives 1 or 0.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandIsEnabled(ZtRobotCHand hand, int32_t* enabled);
/** Moves the seven finger joints.
 * @param hand the hand.
 * @param values the seven joint values (degrees x 10), thumb bend first.
 * @param wait non-zero to wait for the controller's reply.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandSetPositions(ZtRobotCHand hand,
                                                                     const uint16_t* values, int32_t wait);
/** Moves the seven finger joints and waits until the hand reports every joint within
 * tolerance of its value (the hand is read every 20 ms), for at most timeoutMs.
 * ZtRobotCHandStop from another thread ends the wait.
 * @param hand the hand.
 * @param values the seven joint values (degrees x 10), thumb bend first.
 * @param tolerance how far from its value a joint may be, degrees x 10.
 * @param timeoutMs the longest wait for arrival in milliseconds.
 * @return 0 once there; ZT_MOVEMENT_ERR_APPLICATION_TIMEOUT when the hand did not get there
 *         in time; ZT_MOVEMENT_ERR_UNKNOWN when ZtRobotCHandStop ended the wait; or an error
 *         code of the move or of a read.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandMoveAndWait(ZtRobotCHand hand, const uint16_t* values,
                                                                    uint16_t tolerance, uint32_t timeoutMs);
/** Stops the hand from any thread: a ZtRobotCHandMoveAndWait on it (through any handle)
 * returns ZT_MOVEMENT_ERR_UNKNOWN within a few milliseconds, and the hand holds where it is
 * now (its position becomes its target).
 * @param hand the hand.
 * @return 0 or an error code of the read or the move.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandStop(ZtRobotCHand hand);
/** Reads the seven finger joints' positions.
 * @param hand the hand.
 * @param values the caller's array of ZT_C_HAND_JOINT_COUNT values, receives them.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandGetPositions(ZtRobotCHand hand, uint16_t* values);
/** Stores poses as the hand's preset sequence.
 * @param hand the hand.
 * @param poses count poses in order (the caller's, read during the call).
 * @param count number of poses; 0 clears the preset.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandSendPreset(ZtRobotCHand hand,
                                                                   const SZtRobotCHandPose* poses,
                                                                   uint32_t count);
/** Reads the hand's preset sequence.
 * @param hand the hand.
 * @param poses the caller's array of capacity poses (may be null when capacity is 0).
 * @param capacity how many poses fit at poses.
 * @param count receives how many poses the hand holds.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE when they are more than capacity (the first
 *         capacity are copied); or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandGetPreset(ZtRobotCHand hand, SZtRobotCHandPose* poses,
                                                                  uint32_t capacity, uint32_t* count);
/** Clears the hand's preset sequence.
 * @param hand the hand.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandClearPreset(ZtRobotCHand hand);
/** The hand's name.
 * @param hand the hand.
 * @param text the caller's buffer, receives the zero-terminated UTF-8 name.
 * @param size bytes at text.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandGetName(ZtRobotCHand hand, char* text, uint32_t size);
/** The hand's state word.
 * @param hand the hand.
 * @param state receives the word.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandGetState(ZtRobotCHand hand, uint32_t* state);

/** Plays the hand's stored preset sequence (the hand's command 2004): each pose in turn,
 * held for its delay. A position command takes over from it.
 * @param hand the hand.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandPlayPreset(ZtRobotCHand hand);
/** Writes the hand's switch 2005.
 * @param hand the hand.
 * @param on non-zero for on.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandSetSwitch2005(ZtRobotCHand hand, int32_t on);
/** Reads the hand's switch 2005.
 * @param hand the hand.
 * @param on receives 1 or 0.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandGetSwitch2005(ZtRobotCHand hand, int32_t* on);
/** Writes the hand's finger value set 2003.
 * @param hand the hand.
 * @param values the seven values.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandSetValues2003(ZtRobotCHand hand,
                                                                      const uint16_t* values);
/** Reads the hand's finger value set 2003.
 * @param hand the hand.
 * @param values the caller's array of ZT_C_HAND_JOINT_COUNT values, receives them.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandGetValues2003(ZtRobotCHand hand, uint16_t* values);
/** Sends one of the hand's commands without data: 9, 19 or 2004 (2004 plays the preset).
 * @param hand the hand.
 * @param command 9, 19 or 2004.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for another command; or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandCommand(ZtRobotCHand hand, uint32_t command);
/** Writes the hand's value 21.
 * @param hand the hand.
 * @param value the value.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandSetFloat21(ZtRobotCHand hand, float value);
/** Reads the hand's value 21.
 * @param hand the hand.
 * @param value receives the value.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandGetFloat21(ZtRobotCHand hand, float* value);
/** Writes the hand's switch 20.
 * @param hand the hand.
 * @param on non-zero for on.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCHandSetSwitch20(ZtRobotCHand hand, int32_t on);

/* ---- The controller ---- */

/** The controller's protocol level, read when the library connected.
 * @param control the controller.
 * @param level receives the level.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCControlGetProtocolLevel(ZtRobotCControl control,
                                                                            uint32_t* level);
/** The controller's version text.
 * @param control the controller.
 * @param text the caller's buffer, receives the zero-terminated text.
 * @param size bytes at text.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCControlGetVersion(ZtRobotCControl control, char* text,
                                                                      uint32_t size);
/** The controller's state word.
 * @param control the controller.
 * @param state receives the word.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCControlGetState(ZtRobotCControl control, uint32_t* state);
/** Writes the controller's control value.
 * @param control the controller.
 * @param value the value.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCControlSetValue(ZtRobotCControl control, uint32_t value);
/** Reads the controller's control value.
 * @param control the controller.
 * @param value receives the value.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCControlGetValue(ZtRobotCControl control, uint32_t* value);
/** Sends a system command to the controller.
 * @param control the controller.
 * @param command the command.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCControlSendSystemCommand(ZtRobotCControl control,
                                                                             uint32_t command);

/* ---- Limbs ---- */

/** The number of joints of a limb.
 * @param limbs the limb.
 * @param count receives the number.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCLimbsGetJointCount(ZtRobotCLimbs limbs, uint32_t* count);
/** Switches every joint of a limb on or off.
 * @param limbs the limb.
 * @param enable non-zero to enable.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCLimbsEnableAll(ZtRobotCLimbs limbs, int32_t enable);
/** Whether a limb's joints are enabled.
 * @param limbs the limb.
 * @param enabled receives 1 or 0.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCLimbsIsAllEnabled(ZtRobotCLimbs limbs, int32_t* enabled);
/** Moves one joint of a limb.
 * @param limbs the limb.
 * @param motorId the joint's motor id (1 .. joint count).
 * @param position the target in the joint's unit, within the joint's limits
 *        (ZtRobotCLimbsGetJointLimits) when the controller gave them.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for a motor id without a joint, a position that is
 *         not a number or one outside the joint's limits (nothing is sent); or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCLimbsSetJointPosition(ZtRobotCLimbs limbs,
                                                                          uint8_t motorId, double position);
/** The limits the controller gave for one joint (read once, then kept).
 * @param limbs the limb.
 * @param motorId the joint's motor id (1 .. joint count).
 * @param lowest receives the lowest settable position.
 * @param highest receives the highest; both 0 when the limits could not be read.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for a motor id without a joint; or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCLimbsGetJointLimits(ZtRobotCLimbs limbs, uint8_t motorId,
                                                                        double* lowest, double* highest);
/** Reads one joint's position.
 * @param limbs the limb.
 * @param motorId the joint's motor id (1 .. joint count).
 * @param position receives the position.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for a motor id without a joint; or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCLimbsGetJointPosition(ZtRobotCLimbs limbs,
                                                                          uint8_t motorId, double* position);
/** Switches one joint of a limb on or off.
 * @param limbs the limb.
 * @param motorId the joint's motor id (1 .. joint count).
 * @param enable non-zero to enable.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for a motor id without a joint; or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCJointEnable(ZtRobotCLimbs limbs, uint8_t motorId,
                                                                int32_t enable);
/** One joint's 32-bit state word.
 * @param limbs the limb.
 * @param motorId the joint's motor id (1 .. joint count).
 * @param state receives the word.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for a motor id without a joint; or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCJointGetState(ZtRobotCLimbs limbs, uint8_t motorId,
                                                                  uint32_t* state);
/** Writes one of a joint's motor-level values: 3, 4, 10, 11 (doubles) or 21 (sent as a
 * float).
 * @param limbs the limb.
 * @param motorId the joint's motor id (1 .. joint count).
 * @param which 3, 4, 10, 11 or 21.
 * @param value the value.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for another value or a motor id without a joint;
 *         or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCJointSetValue(ZtRobotCLimbs limbs, uint8_t motorId,
                                                                  uint32_t which, double value);
/** Reads one of a joint's motor-level values: 4, 10, 11 or 21.
 * @param limbs the limb.
 * @param motorId the joint's motor id (1 .. joint count).
 * @param which 4, 10, 11 or 21.
 * @param value receives the value.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for another value or a motor id without a joint;
 *         or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCJointGetValue(ZtRobotCLimbs limbs, uint8_t motorId,
                                                                  uint32_t which, double* value);
/** Sends one of a joint's commands without data: 6, 9 or 19.
 * @param limbs the limb.
 * @param motorId the joint's motor id (1 .. joint count).
 * @param command 6, 9 or 19.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for another command or a motor id without a joint;
 *         or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCJointCommand(ZtRobotCLimbs limbs, uint8_t motorId,
                                                                 uint32_t command);
/** Writes one of a joint's switches: 20 or 22.
 * @param limbs the limb.
 * @param motorId the joint's motor id (1 .. joint count).
 * @param which 20 or 22.
 * @param on non-zero for on.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for another switch or a motor id without a joint;
 *         or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCJointSetSwitch(ZtRobotCLimbs limbs, uint8_t motorId,
                                                                   uint32_t which, int32_t on);
/** Reads a joint's switch 22.
 * @param limbs the limb.
 * @param motorId the joint's motor id (1 .. joint count).
 * @param on receives 1 or 0.
 * @return 0; ZT_MOVEMENT_ERR_OUT_OF_RANGE for a motor id without a joint; or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCJointGetSwitch22(ZtRobotCLimbs limbs, uint8_t motorId,
                                                                     int32_t* on);
/** Sets a limb's PVT (position-velocity-time) mode.
 * @param limbs the limb.
 * @param mode the controller's mode value.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCLimbsSetPvtMode(ZtRobotCLimbs limbs, uint8_t mode);
/** Sets the flag sent with PVT points (no request).
 * @param limbs the limb.
 * @param flag the flag.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCLimbsSetPvtFlag(ZtRobotCLimbs limbs, uint8_t flag);
/** Streams PVT points.
 * @param limbs the limb.
 * @param value the 8-byte value sent in front of the points.
 * @param points count points of 12 bytes each, sent unchanged.
 * @param count number of points.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCLimbsSendPvtPoints(ZtRobotCLimbs limbs, uint64_t value,
                                                                       const uint8_t* points, uint32_t count);
/** Ends a PVT stream.
 * @param limbs the limb.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCLimbsEndPvt(ZtRobotCLimbs limbs);
/** Adds a listener for a limb's reports; ZtRobotCClose removes it.
 * @param limbs the limb.
 * @param callbacks the functions (copied; any may be null).
 * @param context passed to every call.
 * @param listener receives the listener's handle.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCLimbsAddListener(ZtRobotCLimbs limbs,
                                                                     const SZtRobotCLimbsCallbacks* callbacks,
                                                                     void* context,
                                                                     ZtRobotCLimbsListener* listener);

/* ---- Firmware update ---- */

/** Selects the unit to update: a hand or the controller.
 * @param update the update object.
 * @param device a hand or control handle.
 * @return 0; ZT_MOVEMENT_ERR_UNKNOWN when a unit is selected already; or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCUpdateBegin(ZtRobotCUpdate update, void* device);
/** Forgets the selected unit.
 * @param update the update object.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCUpdateEnd(ZtRobotCUpdate update);
/** Sends a firmware image to the selected unit; blocks for the whole update.
 * @param update the update object.
 * @param mode 1 directly, 2 through the unit's boot loader.
 * @param path the image file (UTF-8).
 * @param callbacks told of the progress (copied; may be null).
 * @param context passed to every callback.
 * @return 0 or an error code.
 */
ZTROBOT_MOVEMENT_API int32_t ZTROBOT_C_CALL ZtRobotCUpdateFirmware(ZtRobotCUpdate update, uint32_t mode,
                                                                   const char* path,
                                                                   const SZtRobotCUpdateCallbacks* callbacks,
                                                                   void* context);

#ifdef __cplusplus
} /* extern "C" */
#endif
