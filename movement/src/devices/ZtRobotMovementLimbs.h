#pragma once

// Limbs objects: arms, head, waist and legs. A thin kind class per interface over one
// shared implementation that owns the joints, streams PVT points and passes the
// controller's joint reports to listeners.

#include "executor/ZtRobotListenerSet.h"
#include "executor/ZtRobotMovementTCPExecutor.h"

#include <ZtRobotKernel/ZtRobotRef.h>

#include <ZtRobotProtocol/ZtRobotDevicePayload.h>

#include <ZtRobotMovement/ZtRobotMovementLimbs.h>

#include <vector>

class CZtRobotMovementJoint;

// Thread notes: reports arrive on the link's receive thread (OnRecvReport); listeners are
// (un)registered from application threads. The listener set's mutex also guards the three
// report buffers and is held while listeners run. PVT mode and flag are plain bytes.
class CZtRobotMovementLimbs : public IZtUnknown, public IZtRobotMovementTCPTransferCallBack
{
  public:
    // jointSlots = joint count + 1 (entry 0 stays empty). owner is the kind object handed to
    // listeners and to the joints; not counted.
    CZtRobotMovementLimbs(uint8 groupId, uint32 jointSlots, IZtRobotMovementLimbs* owner,
                          CZtRobotMovementTCPExecutor* executor);

    void RegisterNotify(IZtRobotMovementLimbsNotify* listener);
    void UnregisterNotify(IZtRobotMovementLimbsNotify* listener);
    int EnableAll(bool enable);
    bool IsAllEnabled(int* result);
    int GetJointCount();
    int GetJoint(uint8 motorId, IZtRobotMovementJoint** out);
    int SetPvtMode(uint8 mode);
    void SetPvtFlag(uint8 flag);
    uint8 GetPvtFlag();
    int PvtCommand204(uint32 value);
    int SendPvtPoints(uint64 value, const uint8* points, uint32 count);
    int EndPvt();
    int PvtCommand203();

    void OnRecvReport(const SZtRobotProtocolFrame* frame, IZtRobotMemoryBlock* payload) override;
    void OnLinkEvent(uint32 code) override;

  private:
    ~CZtRobotMovementLimbs() override;

    ZtRobotDevicePayload::SZtReportSlice Slice() const;
    int WritePvt(uint16 subCmd, const uint8* data, uint32 length);

    CZtRobotListenerSet<IZtRobotMovementLimbsNotify> m_listeners;
    std::vector<CZtRobotMovementJoint*> m_joints; // index = motor id; entry 0 empty; owned
    CZtRobotRef<CZtRobotMovementTCPExecutor> m_executor;
    uint8 m_groupId;
    IZtRobotMovementLimbs* m_owner;
    uint8 m_pvtMode;
    uint8 m_pvtFlag;
    // Report buffers, guarded by m_listeners' mutex; fixed so a report allocates nothing.
    uint16 m_lastValues[ZtRobotDevicePayload::kMaxSliceCount];
    uint32 m_states[2 * ZtRobotDevicePayload::kMaxSliceCount];
    SZtRobotJointChange m_changes[ZtRobotDevicePayload::kMaxSliceCount];
};

// One kind of limbs object; forwards everything but GetGroupId to the implementation.
// Thread-safe as its implementation is.
template <class TInterface> class CZtRobotMovementLimbsKind : public TInterface
{
  public:
    uint8 GetGroupId() override { return m_groupId; }
    void RegisterNotify(IZtRobotMovementLimbsNotify* listener) override { m_impl->RegisterNotify(listener); }
    void UnregisterNotify(IZtRobotMovementLimbsNotify* listener) override
    {
        m_impl->UnregisterNotify(listener);
    }
    int EnableAll(bool enable) override { return m_impl->EnableAll(enable); }
    bool IsAllEnabled(int* result) override { return m_impl->IsAllEnabled(result); }
    int GetJointCount() override { return m_impl->GetJointCount(); }
    int GetJoint(uint8 motorId, IZtRobotMovementJoint** out) override
    {
        return m_impl->GetJoint(motorId, out);
    }
    int SetPvtMode(uint8 mode) override { return m_impl->SetPvtMode(mode); }
    void SetPvtFlag(uint8 flag) override { m_impl->SetPvtFlag(flag); }
    uint8 GetPvtFlag() override { return m_impl->GetPvtFlag(); }
    int PvtCommand204(uint32 value) override { return m_impl->PvtCommand204(value); }
    int SendPvtPoints(uint64 value, const uint8* points, uint32 count) override
    {
        return m_impl->SendPvtPoints(value, points, count);
    }
    int EndPvt() override { return m_impl->EndPvt(); }
    int PvtCommand203() override { return m_impl->PvtCommand203(); }

    // Null without executor.
    static CZtRobotMovementLimbsKind* Create(uint8 groupId, uint32 jointCount,
                                             CZtRobotMovementTCPExecutor* executor)
    {
        if (executor == nullptr)
            return nullptr;
        return new CZtRobotMovementLimbsKind(groupId, jointCount, executor);
    }

  private:
    CZtRobotMovementLimbsKind(uint8 groupId, uint32 jointCount, CZtRobotMovementTCPExecutor* executor)
        : m_executor(CZtRobotRef<CZtRobotMovementTCPExecutor>::Retain(executor)), m_impl(nullptr),
          m_groupId(groupId)
    {
        m_impl = new CZtRobotMovementLimbs(groupId, jointCount + 1, this, executor);
    }
    ~CZtRobotMovementLimbsKind() override { m_impl->Release(); }

    CZtRobotRef<CZtRobotMovementTCPExecutor> m_executor;
    CZtRobotMovementLimbs* m_impl; // owned
    uint8 m_groupId;
};

typedef CZtRobotMovementLimbsKind<IZtRobotMovementArm> CZtRobotMovementArm;
typedef CZtRobotMovementLimbsKind<IZtRobotMovementHead> CZtRobotMovementHead;
typedef CZtRobotMovementLimbsKind<IZtRobotMovementWaist> CZtRobotMovementWaist;
typedef CZtRobotMovementLimbsKind<IZtRobotMovementLeg> CZtRobotMovementLeg;

namespace ZtRobotMovementLimbsKinds {

constexpr uint8 kHeadGroup = 3;
constexpr uint8 kWaistGroup = 4;
constexpr uint32 kArmJoints = 7;
constexpr uint32 kHeadJoints = 2;
constexpr uint32 kWaistJoints = 3;
constexpr uint32 kLegJoints = 4;

inline CZtRobotMovementArm* CreateArm(uint8 groupId, CZtRobotMovementTCPExecutor* executor)
{
    return CZtRobotMovementArm::Create(groupId, kArmJoints, executor);
}
inline CZtRobotMovementHead* CreateHead(CZtRobotMovementTCPExecutor* executor)
{
    return CZtRobotMovementHead::Create(kHeadGroup, kHeadJoints, executor);
}
inline CZtRobotMovementWaist* CreateWaist(CZtRobotMovementTCPExecutor* executor)
{
    return CZtRobotMovementWaist::Create(kWaistGroup, kWaistJoints, executor);
}
inline CZtRobotMovementLeg* CreateLeg(uint8 groupId, CZtRobotMovementTCPExecutor* executor)
{
    return CZtRobotMovementLeg::Create(groupId, kLegJoints, executor);
}

} // namespace ZtRobotMovementLimbsKinds
