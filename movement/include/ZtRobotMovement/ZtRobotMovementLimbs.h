#pragma once

/// @file
/// Multi-joint units: arms (groups 1, 2), head (3), waist (4), legs (5, 6).

#include <ZtRobotMovement/ZtRobotMovementDevice.h>

/// A joint value that changed in a report.
struct SZtRobotJointChange
{
    uint32 index; ///< the joint's index within the group's slice (motor id - 1)
    uint16 value; ///< its new value
};

/// Listener for a limbs object's joint reports, implemented and owned by the host.
///
/// Threads: called on the link's receive thread with the limbs object's listener lock held:
/// return quickly, never (un)register listeners of the same limbs object from inside a
/// call, and copy the arrays to keep them (they are valid during the call only).
class IZtRobotMovementLimbsNotify
{
  public:
    /// A report of 8-byte joint records.
    /// @param limbs the reporting limbs object (no reference for the listener).
    /// @param records points at the group's first 8-byte record.
    /// @param count number of records.
    virtual void OnReport3(IZtRobotMovementLimbs* limbs, const uint8* records, uint32 count) = 0;
    /// A report of one 32-bit value.
    /// @param limbs the reporting limbs object (no reference for the listener).
    /// @param value the reported value.
    virtual void OnReport1(IZtRobotMovementLimbs* limbs, uint32 value) = 0;
    /// The joints' state words.
    /// @param limbs the reporting limbs object (no reference for the listener).
    /// @param states two 32-bit words per joint.
    /// @param count number of joints.
    virtual void OnJointStates(IZtRobotMovementLimbs* limbs, const uint32* states, uint32 count) = 0;
    /// Joint values that changed since the last report; also called once at registration
    /// with the last known values.
    /// @param limbs the reporting limbs object (no reference for the listener).
    /// @param changes the changed joints.
    /// @param count number of changes.
    virtual void OnJointChanges(IZtRobotMovementLimbs* limbs, const SZtRobotJointChange* changes,
                                uint32 count) = 0;

  protected:
    /// Not deleted through this interface: the host owns the listener.
    ~IZtRobotMovementLimbsNotify() {}
};

/// A limb: a group of joints with its reports and PVT (position-velocity-time) streaming.
///
/// Threads: thread-safe (the listener set is guarded); the PVT mode and flag are plain
/// settings best changed from the thread that streams. Requests block for at most one
/// reply time-out (5000 ms).
/// Ownership: handed out by the factory with one reference for the caller; owns its joints.
/// int results are 0 or an error code (EZtRobotMovementError or the controller's).
class IZtRobotMovementLimbs : public IZtUnknown
{
  public:
    /// @return the limb's group: 1, 2 arms; 3 head; 4 waist; 5, 6 legs.
    virtual uint8 GetGroupId() = 0;
    /// Adds a listener for the limb's reports.
    /// @param listener borrowed until unregistered; never deleted by the library.
    virtual void RegisterNotify(IZtRobotMovementLimbsNotify* listener) = 0;
    /// Removes a listener; once this returns, it is not called again.
    /// @param listener a registered listener; others are ignored.
    virtual void UnregisterNotify(IZtRobotMovementLimbsNotify* listener) = 0;
    /// Switches every joint of the limb on or off (motor id 255).
    /// @param enable true to enable.
    /// @return 0 or an error code.
    virtual int EnableAll(bool enable) = 0;
    /// Whether the limb's joints are enabled.
    /// @param result receives 0 or the error code; may be null.
    /// @return the state; false when the read failed.
    virtual bool IsAllEnabled(int* result) = 0;
    /// @return the number of joints.
    virtual int GetJointCount() = 0;
    /// One joint, owned by the limb.
    /// @param motorId the joint's motor id (1 .. GetJointCount()).
    /// @param out receives the joint with one reference for the caller; null on failure.
    /// @return 0; -22 for a motor id without a joint.
    virtual int GetJoint(uint8 motorId, IZtRobotMovementJoint** out) = 0;
    /// Sets the limb's PVT mode.
    /// @param mode the controller's mode value.
    /// @return 0 or an error code.
    virtual int SetPvtMode(uint8 mode) = 0;
    /// Sets the flag sent with PVT points (no request).
    /// @param flag the flag value.
    virtual void SetPvtFlag(uint8 flag) = 0;
    /// @return the flag set with SetPvtFlag.
    virtual uint8 GetPvtFlag() = 0;
    /// Sends the controller's PVT command 204.
    /// @param value the command's value.
    /// @return 0 or an error code.
    virtual int PvtCommand204(uint32 value) = 0;
    /// Streams PVT points.
    /// @param value the 8-byte value sent in front of the points.
    /// @param points count points of 12 bytes each, sent unchanged (the caller's; read during
    ///        the call).
    /// @param count number of points.
    /// @return 0 or an error code.
    virtual int SendPvtPoints(uint64 value, const uint8* points, uint32 count) = 0;
    /// Ends a PVT stream.
    /// @return 0 or an error code.
    virtual int EndPvt() = 0;
    /// Sends the controller's PVT command 203.
    /// @return 0 or an error code.
    virtual int PvtCommand203() = 0;
};

/// An arm (groups 1 and 2).
class IZtRobotMovementArm : public IZtRobotMovementLimbs
{};

/// The head (group 3).
class IZtRobotMovementHead : public IZtRobotMovementLimbs
{};

/// The waist (group 4).
class IZtRobotMovementWaist : public IZtRobotMovementLimbs
{};

/// A leg (groups 5 and 6).
class IZtRobotMovementLeg : public IZtRobotMovementLimbs
{};
