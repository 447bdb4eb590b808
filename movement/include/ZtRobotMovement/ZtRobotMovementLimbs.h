#pragma once

// Multi-joint units: arms (groups 1, 2), head (3), waist (4), legs (5, 6).

#include <ZtRobotMovement/ZtRobotMovementDevice.h>

// A joint value that changed in a report: index within the group's slice (motor id - 1).
struct SZtRobotJointChange
{
    uint32 index;
    uint16 value;
};

// Listener for a limbs object's joint reports. Called on the link's receive thread with
// the limbs object's listener lock held: return quickly, never (un)register listeners of
// the same limbs object from inside a call, and copy the arrays to keep them.
class IZtRobotMovementLimbsNotify
{
  public:
    // Records points at the group's first 8-byte record.
    virtual void OnReport3(IZtRobotMovementLimbs* limbs, const uint8* records, uint32 count) = 0;
    virtual void OnReport1(IZtRobotMovementLimbs* limbs, uint32 value) = 0;
    // states holds two 32-bit words per joint.
    virtual void OnJointStates(IZtRobotMovementLimbs* limbs, const uint32* states, uint32 count) = 0;
    // Also called once at registration with the last known values.
    virtual void OnJointChanges(IZtRobotMovementLimbs* limbs, const SZtRobotJointChange* changes,
                                uint32 count) = 0;

  protected:
    ~IZtRobotMovementLimbsNotify() {}
};

// Thread-safe: the listener set is guarded; PVT mode and flag are plain settings best
// changed from the thread that streams.
class IZtRobotMovementLimbs : public IZtUnknown
{
  public:
    virtual uint8 GetGroupId() = 0;
    virtual void RegisterNotify(IZtRobotMovementLimbsNotify* listener) = 0;
    virtual void UnregisterNotify(IZtRobotMovementLimbsNotify* listener) = 0;
    virtual int EnableAll(bool enable) = 0;
    virtual bool IsAllEnabled(int* result) = 0;
    virtual int GetJointCount() = 0;
    // -22 with *out null for a motor id without a joint.
    virtual int GetJoint(uint8 motorId, IZtRobotMovementJoint** out) = 0;
    virtual int SetPvtMode(uint8 mode) = 0;
    virtual void SetPvtFlag(uint8 flag) = 0;
    virtual uint8 GetPvtFlag() = 0;
    virtual int PvtCommand204(uint32 value) = 0;
    // count points of 12 bytes each, sent unchanged behind the 8-byte value.
    virtual int SendPvtPoints(uint64 value, const uint8* points, uint32 count) = 0;
    virtual int EndPvt() = 0;
    virtual int PvtCommand203() = 0;
};

class IZtRobotMovementArm : public IZtRobotMovementLimbs
{};

class IZtRobotMovementHead : public IZtRobotMovementLimbs
{};

class IZtRobotMovementWaist : public IZtRobotMovementLimbs
{};

class IZtRobotMovementLeg : public IZtRobotMovementLimbs
{};
