#pragma once

// Debug access below the normal device operations: per-motor tuning records and limits,
// and raw debug frames to and from the controller.

#include <ZtRobotKernel/ZtRobotObject.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

class IZtRobotMemoryBlock;

// PID record, 40 bytes. Controllers of protocol level 0 carry it in a 10-byte form: each
// gain truncated to its low 8 bits, then the tenth parameter.
struct SZtRobotPidParam
{
    float gain[9];
    uint8 param10;
    uint8 padding[3];
};
static_assert(sizeof(SZtRobotPidParam) == 40, "SZtRobotPidParam is a 40-byte record");

// Debug interface of one motor (a joint of a limbs object or a finger of a hand).
// Not thread-safe: its caches belong to whichever thread calls.
class IZtRobotMovementMotorDebugInterface : public IZtUnknown
{
  public:
    virtual int SetPidParam(const SZtRobotPidParam* param) = 0;
    // Always 0: a failed read hands out the cache as it was.
    virtual int GetPidParam(SZtRobotPidParam* out) = 0;
    // The 16-byte motor parameter record in its packed form.
    virtual int SetMotorParam14(const uint8 record[16]) = 0;
    virtual int GetMotorParam14(uint8 out[16]) = 0;
    // The 10-byte second parameter record.
    virtual int SetMotorParam13(const uint8 record[10]) = 0;
    virtual int GetMotorParam13(uint8 out[10]) = 0;
    virtual int ResetLimit() = 0;
    virtual int SetLimitFromPosition16() = 0;
    virtual int SetLimitFromPosition17() = 0;
    // The cached first two limit values; no request.
    virtual int GetLimit(double out[2]) = 0;
    // -17 when the device does not hold the values written.
    virtual int SetLimit(const double in[2]) = 0;
    virtual double GetLimitValue3() = 0;
};

// Listener for the controller's debug traffic. Called on the link's receive thread with
// the debug interface's listener lock held: return quickly and never (un)register from
// inside a call.
class IZtRobotMovementDebugNotify
{
  public:
    virtual ~IZtRobotMovementDebugNotify() {}
    // Every raw debug frame; payload views the frame's data (take a reference to keep it).
    virtual void OnDebugData(uint8 groupId, uint8 motorId, IZtRobotMemoryBlock* payload) = 0;
    // Debug text reports whose leading 32-bit count is not 0; data points behind it.
    virtual void OnReport1000(const uint8* data) = 0;
};

// Owned by the control device. Thread-safe: the listener set is guarded by a lock.
class IZtRobotMovementControlDebugInterface : public IZtUnknown
{
  public:
    // One one-way debug frame; no reply is awaited.
    virtual int SendDebugData(uint8 groupId, uint8 motorId, const uint8* data, uint32 length) = 0;
    // Null is ignored; a listener is kept at most once and never counted or deleted.
    virtual void RegisterNotify(IZtRobotMovementDebugNotify* listener) = 0;
    virtual void UnregisterNotify(IZtRobotMovementDebugNotify* listener) = 0;
};
