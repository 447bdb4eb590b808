#pragma once

/// @file
/// Debug access below the normal device operations: per-motor tuning records and limits,
/// and raw debug frames to and from the controller.

#include <ZtRobotKernel/ZtRobotObject.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

class IZtRobotMemoryBlock;

/// PID record, 40 bytes. Controllers of protocol level 0 carry it in a 10-byte form: each
/// gain truncated to its low 8 bits, then the tenth parameter.
struct SZtRobotPidParam
{
    float gain[9];    ///< the nine gains
    uint8 param10;    ///< the tenth parameter
    uint8 padding[3]; ///< unused, 0
};
static_assert(sizeof(SZtRobotPidParam) == 40, "SZtRobotPidParam is a 40-byte record");

/// Debug interface of one motor (a joint of a limbs object or a finger of a hand).
///
/// Threads: not thread-safe; its caches belong to whichever thread calls. Each request
/// blocks for at most one reply time-out (5000 ms).
/// Ownership: owned by its motor device, which hands it out with one reference for the
/// caller (IZtRobotMovementMotorDevice::GetDebugInterface); give it back with Release.
/// int results are 0 or an error code (EZtRobotMovementError or the controller's).
class IZtRobotMovementMotorDebugInterface : public IZtUnknown
{
  public:
    /// Writes the motor's PID record.
    /// @param param the record (the caller's; read during the call).
    /// @return 0 or an error code.
    virtual int SetPidParam(const SZtRobotPidParam* param) = 0;
    /// Reads the motor's PID record.
    /// @param out the caller's record, receives the values read (or the cache as it was when
    ///        the read failed).
    /// @return always 0.
    virtual int GetPidParam(SZtRobotPidParam* out) = 0;
    /// Writes the 16-byte motor parameter record in its packed form.
    /// @param record the 16 bytes.
    /// @return 0 or an error code.
    virtual int SetMotorParam14(const uint8 record[16]) = 0;
    /// Reads the 16-byte motor parameter record in its packed form.
    /// @param out the caller's 16 bytes.
    /// @return 0 or an error code.
    virtual int GetMotorParam14(uint8 out[16]) = 0;
    /// Writes the 10-byte second parameter record.
    /// @param record the 10 bytes.
    /// @return 0 or an error code.
    virtual int SetMotorParam13(const uint8 record[10]) = 0;
    /// Reads the 10-byte second parameter record.
    /// @param out the caller's 10 bytes.
    /// @return 0 or an error code.
    virtual int GetMotorParam13(uint8 out[10]) = 0;
    /// Resets the motor's limits.
    /// @return 0 or an error code.
    virtual int ResetLimit() = 0;
    /// Makes the motor's present position its first limit (sub-command 16).
    /// @return 0 or an error code.
    virtual int SetLimitFromPosition16() = 0;
    /// Makes the motor's present position its second limit (sub-command 17).
    /// @return 0 or an error code.
    virtual int SetLimitFromPosition17() = 0;
    /// The cached first two limit values; no request.
    /// @param out the caller's two values.
    /// @return 0.
    virtual int GetLimit(double out[2]) = 0;
    /// Writes the two limit values and reads them back.
    /// @param in the two values.
    /// @return 0, -17 when the device does not hold the values written, or an error code.
    virtual int SetLimit(const double in[2]) = 0;
    /// @return the cached third limit value; no request.
    virtual double GetLimitValue3() = 0;
};

/// Listener for the controller's debug traffic, implemented and owned by the host.
///
/// Threads: called on the link's receive thread with the debug interface's listener lock
/// held: return quickly and never (un)register from inside a call.
class IZtRobotMovementDebugNotify
{
  public:
    /// Destroys the listener (the host's business; the library never deletes it).
    virtual ~IZtRobotMovementDebugNotify() {}
    /// Every raw debug frame.
    /// @param groupId the sending unit's group.
    /// @param motorId the sending unit's motor.
    /// @param payload views the frame's data, valid during the call; AddRef it to keep it.
    virtual void OnDebugData(uint8 groupId, uint8 motorId, IZtRobotMemoryBlock* payload) = 0;
    /// Debug text reports whose leading 32-bit count is not 0.
    /// @param data points behind the count, valid during the call.
    virtual void OnReport1000(const uint8* data) = 0;
};

/// The controller's debug interface.
///
/// Threads: thread-safe (the listener set is guarded by a lock).
/// Ownership: owned by the control device, which hands it out with one reference for the
/// caller (IZtRobotMovementControlDevice::GetDebugInterface); give it back with Release.
class IZtRobotMovementControlDebugInterface : public IZtUnknown
{
  public:
    /// Sends one one-way debug frame; no reply is awaited.
    /// @param groupId the target unit's group.
    /// @param motorId the target unit's motor.
    /// @param data the frame's data (the caller's; read during the call).
    /// @param length bytes at data.
    /// @return 0 or an error code.
    virtual int SendDebugData(uint8 groupId, uint8 motorId, const uint8* data, uint32 length) = 0;
    /// Adds a listener for debug traffic.
    /// @param listener borrowed until unregistered: kept at most once, never counted or
    ///        deleted; null is ignored.
    virtual void RegisterNotify(IZtRobotMovementDebugNotify* listener) = 0;
    /// Removes a listener; once this returns, it is not called again.
    /// @param listener a registered listener; others are ignored.
    virtual void UnregisterNotify(IZtRobotMovementDebugNotify* listener) = 0;
};
