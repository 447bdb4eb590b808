#pragma once

// Device interfaces handed out by the factory: the common device base, the controller,
// single motors (joints of limbs and fingers of hands) and the hands.
//
// Thread notes: every device object may be called from any thread; requests are
// independent and each blocks its caller for at most one reply time-out (5000 ms). Lazy
// caches (version text, joint information, debug interface) are not guarded: fill them
// from one thread first if several threads use a device.

#include <ZtRobotKernel/ZtRobotObject.h>
#include <ZtRobotKernel/ZtRobotTypes.h>
#include <ZtRobotMovement/ZtRobotMovementHand.h>

#include <list>

class IZtRobotMovementLimbs;
class IZtRobotMovementMotorDebugInterface;
class IZtRobotMovementControlDebugInterface;

enum EZtRobotDeviceType
{
    ZT_DEVICE_TYPE_CONTROL = 1,
    ZT_DEVICE_TYPE_JOINT = 2,
    ZT_DEVICE_TYPE_HAND = 3,
    ZT_DEVICE_TYPE_HAND_FINGER = 4,
};

// Base of every device. int results are 0 or a negative error code; int* result
// parameters may be null.
class IZtRobotMovementDevice : public IZtUnknown
{
  public:
    virtual int GetDeviceType() = 0;
    // Copies the cached version text into a 64-byte buffer.
    virtual void GetVersion(char out[64]) = 0;
    virtual void UpdateVersion() = 0;
    // 0xFFFFFFFF when the read failed.
    virtual uint32 GetState(int* result) = 0;
};

// The controller itself (group 0, motor 0).
class IZtRobotMovementControlDevice : public IZtRobotMovementDevice
{
  public:
    virtual uint32 GetProtocolVersion() = 0;
    virtual int SetControlValue(uint32 value) = 0;
    virtual uint32 GetControlValue(int* result) = 0;
    virtual int SendSystemCommand(uint32 value) = 0;
    virtual bool GetDebugInterface(IZtRobotMovementControlDebugInterface** out) = 0;
};

// 32 bytes: what a joint or finger knows about its motor.
struct SZtRobotJointInfo
{
    uint32 kind; // joint kind (1, or 2 for the waist's up-down joint); 0 for fingers
    uint32 reserved0;
    double limit[2]; // the settable limits
    uint32 reserved1;
    uint32 motorParam; // field f of the motor parameter record
};
static_assert(sizeof(SZtRobotJointInfo) == 32, "SZtRobotJointInfo is a 32-byte record");

// One motor: operations shared by joints and fingers.
class IZtRobotMovementMotorDevice : public IZtRobotMovementDevice
{
  public:
    virtual SZtRobotJointInfo GetJointInfo() = 0;
    // *out receives the debug interface with a reference, or null when it cannot be made.
    virtual void GetDebugInterface(IZtRobotMovementMotorDebugInterface** out) = 0;
    virtual int Enable(bool enable) = 0;
    virtual bool IsEnabled(int* result) = 0;
    virtual int SetValue3(double value) = 0;
    virtual int SetPosition(double value) = 0;
    virtual double GetPosition(int* result) = 0;
    virtual int SetValue4(double value) = 0;
    virtual double GetValue4(int* result) = 0;
    virtual int Command6() = 0;
    virtual int SetValue10(double value) = 0;
    virtual double GetValue10(int* result) = 0;
    virtual int SetValue11(double value) = 0;
    virtual double GetValue11(int* result) = 0;
    virtual int Command9() = 0;
};

class IZtRobotMovementJoint : public IZtRobotMovementMotorDevice
{
  public:
    // 0 for a finger.
    virtual uint8 GetMotorId() = 0;
    // The limbs object that owns the joint (no reference taken); null for a finger.
    virtual IZtRobotMovementLimbs* GetLimbs() = 0;
    // Copies the UTF-8 name into a 256-byte buffer.
    virtual int GetName(char out[256]) = 0;
    virtual int Command19() = 0;
    virtual int SetSwitch20(bool on) = 0;
    virtual int SetFloat21(float value) = 0;
    virtual float GetFloat21(int* result) = 0;
    virtual int SetSwitch22(bool on) = 0;
    virtual bool GetSwitch22(int* result) = 0;
};

// One finger joint of a hand; the same operations as a joint.
class IZtRobotMovementHandFinger : public IZtRobotMovementJoint
{};

// One pose of a hand's preset sequence, 16 bytes. The joints' order, unit and ranges are
// in ZtRobotMovementHand.h.
struct SZtRobotHandPose
{
    uint16 value[ZtRobotHandUtils::kJointCount]; // degrees x ZtRobotHandUtils::kAngleScale
    uint16 delay;                                // milliseconds
};
static_assert(sizeof(SZtRobotHandPose) == 16, "SZtRobotHandPose is a 16-byte record");

// A dexterous hand (group = hand id: ZtRobotHandUtils::kRightHandId, kLeftHandId; motor 8).
class IZtRobotMovementHandDevice : public IZtRobotMovementDevice
{
  public:
    virtual uint8 GetGroupId() = 0;
    virtual int GetName(char out[256]) = 0;
    virtual int Enable(bool enable) = 0;
    virtual bool IsEnabled(int* result) = 0;
    virtual int GetFingerCount() = 0;
    // -20 for an index outside 0..count-1; otherwise 1 with *out referenced.
    virtual int GetFinger(int index, IZtRobotMovementHandFinger** out) = 0;
    virtual int SetSwitch2005(bool on) = 0;
    virtual bool GetSwitch2005(int* result) = 0;
    virtual int SetFingerPosition(const uint16 value[7], bool wait) = 0;
    virtual int GetFingerPosition(uint16 value[7]) = 0;
    virtual int SetFingerValues2003(const uint16 value[7]) = 0;
    virtual int GetFingerValues2003(uint16 value[7]) = 0;
    virtual int Command19() = 0;
    virtual int Command2004() = 0;
    virtual int Command9() = 0;
    virtual int SetFloat21(float value) = 0;
    virtual float GetFloat21(int* result) = 0;
    virtual int SetSwitch20(bool on) = 0;
    // Stores the poses as the hand's preset sequence; an empty list clears it.
    virtual int SendPresetData(const std::list<SZtRobotHandPose>& poses) = 0;
    // Appends the stored poses to the caller's list (not cleared first).
    virtual int GetPresetData(std::list<SZtRobotHandPose>& poses) = 0;
    virtual int ClearPresetData() = 0;
};
