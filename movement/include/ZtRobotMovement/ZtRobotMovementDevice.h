#pragma once

/// @file
/// Device interfaces handed out by the factory: the common device base, the controller,
/// single motors (joints of limbs and fingers of hands) and the hands.
///
/// Threads: every device object may be called from any thread; requests are independent
/// and each blocks its caller for at most one reply time-out (5000 ms). Lazy caches
/// (version text, joint information, debug interface) are not guarded: fill them from one
/// thread first if several threads use a device.
///
/// Results: int results are 0 or an error code (EZtRobotMovementError, or the controller's
/// own); an `int* result` parameter receives that code for a read and may be null. Reads
/// that fail return 0xFFFFFFFF for state words and 0 or false otherwise. Several operations
/// carry the number of the controller's sub-command they send (SetValue3, Command19, ...):
/// what the value means is the controller's, the library passes it on unchanged.

#include <ZtRobotKernel/ZtRobotObject.h>
#include <ZtRobotKernel/ZtRobotTypes.h>
#include <ZtRobotMovement/ZtRobotMovementHand.h>

#include <list>

class IZtRobotMovementLimbs;
class IZtRobotMovementMotorDebugInterface;
class IZtRobotMovementControlDebugInterface;

/// What IZtRobotMovementDevice::GetDeviceType returns.
enum EZtRobotDeviceType
{
    ZT_DEVICE_TYPE_CONTROL = 1,     ///< the controller (IZtRobotMovementControlDevice)
    ZT_DEVICE_TYPE_JOINT = 2,       ///< a limb's joint (IZtRobotMovementJoint)
    ZT_DEVICE_TYPE_HAND = 3,        ///< a hand (IZtRobotMovementHandDevice)
    ZT_DEVICE_TYPE_HAND_FINGER = 4, ///< a hand's finger joint (IZtRobotMovementHandFinger)
};

/// Base of every device. Reference-counted: whoever was handed it gives it back with Release.
class IZtRobotMovementDevice : public IZtUnknown
{
  public:
    /// @return the device's kind, an EZtRobotDeviceType.
    virtual int GetDeviceType() = 0;
    /// The device's version text, read from the device on the first call and cached.
    /// @param out the caller's 64-byte buffer, receives the zero-terminated text.
    virtual void GetVersion(char out[64]) = 0;
    /// Reads the version text from the device again and refreshes the cached copy.
    virtual void UpdateVersion() = 0;
    /// The device's state word.
    /// @param result receives 0 or the error code; may be null.
    /// @return the state word; 0xFFFFFFFF when the read failed.
    virtual uint32 GetState(int* result) = 0;
};

/// The controller itself (group 0, motor 0).
class IZtRobotMovementControlDevice : public IZtRobotMovementDevice
{
  public:
    /// @return the controller's protocol level, read when the library connected (no request).
    virtual uint32 GetProtocolVersion() = 0;
    /// Writes the controller's control value (sub-command 1002).
    /// @param value the value to write.
    /// @return 0 or an error code.
    virtual int SetControlValue(uint32 value) = 0;
    /// Reads the controller's control value (sub-command 1002).
    /// @param result receives 0 or the error code; may be null.
    /// @return the value; 0 when the read failed.
    virtual uint32 GetControlValue(int* result) = 0;
    /// Sends a system command to the controller (sub-command 0).
    /// @param value the command.
    /// @return 0 or an error code.
    virtual int SendSystemCommand(uint32 value) = 0;
    /// The controller's debug interface, owned by the control device.
    /// @param out receives it with one reference for the caller.
    /// @return whether it exists.
    virtual bool GetDebugInterface(IZtRobotMovementControlDebugInterface** out) = 0;
};

/// 32 bytes: what a joint or finger knows about its motor.
struct SZtRobotJointInfo
{
    uint32 kind;       ///< joint kind (1, or 2 for the waist's up-down joint); 0 for fingers
    uint32 reserved0;  ///< unused, 0
    double limit[2];   ///< the settable limits
    uint32 reserved1;  ///< unused, 0
    uint32 motorParam; ///< field f of the motor parameter record
};
static_assert(sizeof(SZtRobotJointInfo) == 32, "SZtRobotJointInfo is a 32-byte record");

/// One motor: operations shared by joints and fingers.
class IZtRobotMovementMotorDevice : public IZtRobotMovementDevice
{
  public:
    /// What the motor's joint is, read once and cached.
    /// @return the record; zeros when it could not be read.
    virtual SZtRobotJointInfo GetJointInfo() = 0;
    /// The motor's debug interface, made on the first call and owned by the device.
    /// @param out receives the debug interface with one reference for the caller, or null
    ///        when it cannot be made.
    virtual void GetDebugInterface(IZtRobotMovementMotorDebugInterface** out) = 0;
    /// Switches the motor on or off.
    /// @param enable true to enable.
    /// @return 0 or an error code.
    virtual int Enable(bool enable) = 0;
    /// Whether the motor is enabled.
    /// @param result receives 0 or the error code; may be null.
    /// @return the state; false when the read failed.
    virtual bool IsEnabled(int* result) = 0;
    /// Writes the controller's value 3.
    /// @param value the value to write.
    /// @return 0 or an error code.
    virtual int SetValue3(double value) = 0;
    /// Moves the motor to a position.
    /// @param value the target position in the joint's unit.
    /// @return 0 or an error code.
    virtual int SetPosition(double value) = 0;
    /// The motor's position.
    /// @param result receives 0 or the error code; may be null.
    /// @return the position; 0 when the read failed.
    virtual double GetPosition(int* result) = 0;
    /// Writes the controller's value 4.
    /// @param value the value to write.
    /// @return 0 or an error code.
    virtual int SetValue4(double value) = 0;
    /// Reads the controller's value 4.
    /// @param result receives 0 or the error code; may be null.
    /// @return the value; 0 when the read failed.
    virtual double GetValue4(int* result) = 0;
    /// Sends the controller's command 6 (no data).
    /// @return 0 or an error code.
    virtual int Command6() = 0;
    /// Writes the controller's value 10.
    /// @param value the value to write.
    /// @return 0 or an error code.
    virtual int SetValue10(double value) = 0;
    /// Reads the controller's value 10.
    /// @param result receives 0 or the error code; may be null.
    /// @return the value; 0 when the read failed.
    virtual double GetValue10(int* result) = 0;
    /// Writes the controller's value 11.
    /// @param value the value to write.
    /// @return 0 or an error code.
    virtual int SetValue11(double value) = 0;
    /// Reads the controller's value 11.
    /// @param result receives 0 or the error code; may be null.
    /// @return the value; 0 when the read failed.
    virtual double GetValue11(int* result) = 0;
    /// Sends the controller's command 9 (no data).
    /// @return 0 or an error code.
    virtual int Command9() = 0;
};

/// A limb's joint (and, through IZtRobotMovementHandFinger, a hand's finger joint).
/// Owned by its limb or hand, which hands it out with a reference for the caller.
class IZtRobotMovementJoint : public IZtRobotMovementMotorDevice
{
  public:
    /// @return the joint's motor id within its limb; 0 for a finger.
    virtual uint8 GetMotorId() = 0;
    /// @return the limbs object that owns the joint (no reference taken: valid while the
    ///         joint is); null for a finger.
    virtual IZtRobotMovementLimbs* GetLimbs() = 0;
    /// The joint's name.
    /// @param out the caller's 256-byte buffer, receives the zero-terminated UTF-8 name.
    /// @return 0 or an error code.
    virtual int GetName(char out[256]) = 0;
    /// Sends the controller's command 19 (no data).
    /// @return 0 or an error code.
    virtual int Command19() = 0;
    /// Writes the controller's switch 20.
    /// @param on the switch's state.
    /// @return 0 or an error code.
    virtual int SetSwitch20(bool on) = 0;
    /// Writes the controller's value 21.
    /// @param value the value to write.
    /// @return 0 or an error code.
    virtual int SetFloat21(float value) = 0;
    /// Reads the controller's value 21.
    /// @param result receives 0 or the error code; may be null.
    /// @return the value; 0 when the read failed.
    virtual float GetFloat21(int* result) = 0;
    /// Writes the controller's switch 22.
    /// @param on the switch's state.
    /// @return 0 or an error code.
    virtual int SetSwitch22(bool on) = 0;
    /// Reads the controller's switch 22.
    /// @param result receives 0 or the error code; may be null.
    /// @return the switch's state; false when the read failed.
    virtual bool GetSwitch22(int* result) = 0;
};

/// One finger joint of a hand; the same operations as a joint. Owned by its hand.
class IZtRobotMovementHandFinger : public IZtRobotMovementJoint
{};

/// One pose of a hand's preset sequence, 16 bytes. The joints' order, unit and ranges are in
/// ZtRobotMovementHand.h.
struct SZtRobotHandPose
{
    uint16 value[ZtRobotHandUtils::kJointCount]; ///< joint values as the caller chose them (the operator's
                                                 ///< program: degrees x ZtRobotHandUtils::kAngleScale)
    uint16 delay;                                ///< how long the pose is held, in milliseconds
};
static_assert(sizeof(SZtRobotHandPose) == 16, "SZtRobotHandPose is a 16-byte record");

/// A dexterous hand (group = hand id: ZtRobotHandUtils::kRightHandId, kLeftHandId; motor 8).
class IZtRobotMovementHandDevice : public IZtRobotMovementDevice
{
  public:
    /// @return the hand's group id: 1 right, 2 left.
    virtual uint8 GetGroupId() = 0;
    /// The hand's name.
    /// @param out the caller's 256-byte buffer, receives the zero-terminated UTF-8 name.
    /// @return 0 or an error code.
    virtual int GetName(char out[256]) = 0;
    /// Switches the hand on or off.
    /// @param enable true to enable.
    /// @return 0 or an error code.
    virtual int Enable(bool enable) = 0;
    /// Whether the hand is enabled.
    /// @param result receives 0 or the error code; may be null.
    /// @return the state; false when the read failed.
    virtual bool IsEnabled(int* result) = 0;
    /// @return the number of finger joints (7).
    virtual int GetFingerCount() = 0;
    /// One finger joint, owned by the hand.
    /// @param index 0 .. GetFingerCount() - 1.
    /// @param out receives the finger with one reference for the caller.
    /// @return 1 on success; -20 for an index out of range.
    virtual int GetFinger(int index, IZtRobotMovementHandFinger** out) = 0;
    /// Writes the controller's switch 2005.
    /// @param on the switch's state.
    /// @return 0 or an error code.
    virtual int SetSwitch2005(bool on) = 0;
    /// Reads the controller's switch 2005.
    /// @param result receives 0 or the error code; may be null.
    /// @return the switch's state; false when the read failed.
    virtual bool GetSwitch2005(int* result) = 0;
    /// Moves the seven finger joints.
    /// @param value the seven joint values (degrees x 10), thumb bend first.
    /// @param wait true to wait for the controller's reply (up to 5000 ms).
    /// @return 0 or an error code.
    virtual int SetFingerPosition(const uint16 value[7], bool wait) = 0;
    /// Reads the seven finger joints' positions.
    /// @param value the caller's array, receives the seven values (degrees x 10).
    /// @return 0 or an error code.
    virtual int GetFingerPosition(uint16 value[7]) = 0;
    /// Writes the controller's finger value set 2003.
    /// @param value the seven values.
    /// @return 0 or an error code.
    virtual int SetFingerValues2003(const uint16 value[7]) = 0;
    /// Reads the controller's finger value set 2003.
    /// @param value the caller's array, receives the seven values.
    /// @return 0 or an error code.
    virtual int GetFingerValues2003(uint16 value[7]) = 0;
    /// Sends the controller's command 19 (no data).
    /// @return 0 or an error code.
    virtual int Command19() = 0;
    /// Sends the controller's command 2004 (no data).
    /// @return 0 or an error code.
    virtual int Command2004() = 0;
    /// Sends the controller's command 9 (no data).
    /// @return 0 or an error code.
    virtual int Command9() = 0;
    /// Writes the controller's value 21.
    /// @param value the value to write.
    /// @return 0 or an error code.
    virtual int SetFloat21(float value) = 0;
    /// Reads the controller's value 21.
    /// @param result receives 0 or the error code; may be null.
    /// @return the value; 0 when the read failed.
    virtual float GetFloat21(int* result) = 0;
    /// Writes the controller's switch 20.
    /// @param on the switch's state.
    /// @return 0 or an error code.
    virtual int SetSwitch20(bool on) = 0;
    /// Stores the poses as the hand's preset sequence.
    /// @param poses the poses in order (the caller's; read during the call); an empty list
    ///        clears the preset.
    /// @return 0 or an error code.
    virtual int SendPresetData(const std::list<SZtRobotHandPose>& poses) = 0;
    /// Reads the hand's preset sequence.
    /// @param poses the caller's list; the stored poses are appended (it is not cleared first).
    /// @return 0 or an error code.
    virtual int GetPresetData(std::list<SZtRobotHandPose>& poses) = 0;
    /// Clears the hand's preset sequence.
    /// @return 0 or an error code.
    virtual int ClearPresetData() = 0;
};
