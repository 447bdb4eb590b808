/*
 * Implements the shared limbs object behind each limbs kind. The constructor builds one joint per
 * motor id and registers with the executor for reports, and the destructor undoes both. The PVT
 * calls pack a payload and send it through WritePvt to the group's limbs unit, with m_pvtMode and
 * m_pvtFlag choosing the sub-command or a payload word. Reports from the receive thread are cut
 * down to this group's slice and passed to listeners. Joint-state reports also update the report
 * buffers, so a newly registered listener first gets the last known values.
 */
#include "devices/ZtRobotMovementLimbs.h"

#include "devices/ZtRobotDeviceIo.h"
#include "devices/ZtRobotMovementJoint.h"

#include <ZtRobotMovement/ZtRobotMovementErrors.h>

#include <ZtRobotKernel/ZtRobotMemory.h>

#include <algorithm>

using namespace ZtRobotDevicePayload;
namespace Limbs = ZtRobotCommands::Limbs;

namespace {

// Each PVT point is 12 bytes, copied as given. The 16-byte head holds a 64-bit value, a zero word
// and the point count.
constexpr uint32 kPvtPointSize = 12;
constexpr uint32 kPvtHeadSize = 16;
// GetJoint returns this for any motor id outside 1 to the joint count.
constexpr int kNoSuchJoint = -22;

} // namespace

CZtRobotMovementLimbs::CZtRobotMovementLimbs(uint8 groupId, uint32 jointSlots, IZtRobotMovementLimbs* owner,
                                             CZtRobotMovementTCPExecutor* executor)
    : m_executor(CZtRobotRef<CZtRobotMovementTCPExecutor>::Retain(executor)), m_groupId(groupId),
      m_owner(owner), m_pvtMode(1), m_pvtFlag(1), m_lastValues(), m_states(), m_changes()
{
    // Entry 0 is a placeholder so that m_joints[motorId] addresses a joint directly. With 8 slots
    // (an arm's 7 joints), motor ids 1 to 7 are created.
    m_joints.push_back(nullptr);
    for (uint32 motorId = 1; motorId < jointSlots; ++motorId)
        m_joints.push_back(CZtRobotMovementJoint::Create(uint8(motorId), groupId, owner, executor));
    m_executor->AddCallBack(this);
}

CZtRobotMovementLimbs::~CZtRobotMovementLimbs()
{
    // Removed first, so that the receive thread stops calling OnRecvReport before the members are
    // torn down.
    m_executor->RemoveCallBack(this);
    for (CZtRobotMovementJoint* joint : m_joints) {
        if (joint == nullptr)
            continue;
        // A caller may still hold the joint; it must not reach back to this object.
        joint->DetachOwner();
        joint->Release();
    }
}

SZtReportSlice CZtRobotMovementLimbs::Slice() const
{
    // count is capped because the three report buffers hold kMaxSliceCount entries each; a larger
    // slice would write past them in OnRecvReport.
    SZtReportSlice slice =
        ReportSlice(m_groupId, ZtRobotProtocolFeatures::Has(ZtRobotProtocolFeatures::SevenJointReports));
    if (slice.count > kMaxSliceCount)
        slice.count = kMaxSliceCount;
    return slice;
}

void CZtRobotMovementLimbs::RegisterNotify(IZtRobotMovementLimbsNotify* listener)
{
    if (listener == nullptr)
        return;
    // The replay covers the same count that joint-state reports fill. Before any report arrives,
    // the values are the zeros from the constructor's value-initialisation.
    const uint32 count = Slice().count;
    // The last known values first, before any report can reach the new listener.
    m_listeners.Add(listener, [&](IZtRobotMovementLimbsNotify* added) {
        for (uint32 i = 0; i < count; ++i)
            m_changes[i] = {i, m_lastValues[i]};
        added->OnJointChanges(m_owner, m_changes, count);
    });
}

void CZtRobotMovementLimbs::UnregisterNotify(IZtRobotMovementLimbsNotify* listener)
{
    m_listeners.Remove(listener);
}

int CZtRobotMovementLimbs::EnableAll(bool enable)
{
    // ZT_MOVEMENT_ERR_NOT_SUPPORTED from a joint does not stop the loop, but any other failure
    // does. The value returned is the last joint's result, so NOT_SUPPORTED from the last joint is
    // still returned. With no joints the result is 0.
    int result = 0;
    for (CZtRobotMovementJoint* joint : m_joints) {
        if (joint == nullptr)
            continue;
        result = joint->Enable(enable);
        if (result != 0 && result != ZT_MOVEMENT_ERR_NOT_SUPPORTED)
            return result;
    }
    return result;
}

bool CZtRobotMovementLimbs::IsAllEnabled(int* result)
{
    // Stops at the first disabled joint, leaving in *result whatever that joint's IsEnabled wrote.
    // With no joints the answer is true.
    for (CZtRobotMovementJoint* joint : m_joints) {
        if (joint != nullptr && !joint->IsEnabled(result))
            return false;
    }
    return true;
}

int CZtRobotMovementLimbs::GetJointCount()
{
    // Excludes the empty entry 0, so an arm built with 8 slots reports 7.
    return int(m_joints.size()) - 1;
}

int CZtRobotMovementLimbs::GetJoint(uint8 motorId, IZtRobotMovementJoint** out)
{
    // Motor id 0 and ids past the last slot give null. *out is cleared in that case too, so the
    // caller never reads a stale pointer.
    IZtRobotMovementJoint* joint = (motorId >= 1 && motorId < m_joints.size()) ? m_joints[motorId] : nullptr;
    if (out != nullptr)
        *out = joint;
    if (joint == nullptr)
        return kNoSuchJoint;
    // A reference is added only when the joint is handed out; a call with null out just tests
    // whether the joint exists.
    if (out != nullptr)
        joint->AddRef();
    return 0;
}

int CZtRobotMovementLimbs::SetPvtMode(uint8 mode)
{
    m_pvtMode = mode;
    return 0;
}

void CZtRobotMovementLimbs::SetPvtFlag(uint8 flag)
{
    m_pvtFlag = flag;
}
uint8 CZtRobotMovementLimbs::GetPvtFlag()
{
    return m_pvtFlag;
}

int CZtRobotMovementLimbs::WritePvt(uint16 subCmd, const uint8* data, uint32 length)
{
    // Every PVT frame is addressed to the group's limbs unit (kLimbsMotorId), not to a single
    // joint.
    return ZtRobotDeviceIo::Write(m_executor.Get(), subCmd,
                                  SZtRobotDeviceAddress::Unit(m_groupId, kLimbsMotorId), data, length);
}

int CZtRobotMovementLimbs::PvtCommand204(uint32 value)
{
    uint8 data[8];
    PutU32(data, value);
    // The second word is 2 when the PVT flag is 0 and 0 otherwise.
    PutU32(data + 4, m_pvtFlag == 0 ? 2 : 0);
    return WritePvt(Limbs::kPvt204, data, sizeof(data));
}

int CZtRobotMovementLimbs::SendPvtPoints(uint64 value, const uint8* points, uint32 count)
{
    if (points == nullptr && count != 0)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    // The frame length field is 32 bits; no sane stream comes near it.
    if (count > (0xFFFFFFFFu - kPvtHeadSize - 64) / kPvtPointSize)
        return ZT_MOVEMENT_ERR_OUT_OF_RANGE;
    // The bound keeps the frame size under 2^32 with 64 bytes to spare. For example, count 1000
    // gives 16 + 12 * 1000 = 12016 bytes.
    std::vector<uint8> data(kPvtHeadSize + size_t(kPvtPointSize) * count);
    PutU64(data.data(), value);
    PutU32(data.data() + 8, 0);
    PutU32(data.data() + 12, count);
    // Skipped for count 0, so a null points pointer is never read; the frame then holds only the
    // head.
    if (count != 0)
        std::copy(points, points + size_t(kPvtPointSize) * count, data.begin() + kPvtHeadSize);
    // Mode 0 selects kPvtPointsMode0; any other mode, including the default 1, selects kPvtPoints.
    return WritePvt(m_pvtMode != 0 ? Limbs::kPvtPoints : Limbs::kPvtPointsMode0, data.data(),
                    uint32(data.size()));
}

int CZtRobotMovementLimbs::EndPvt()
{
    uint8 data[4];
    // The flag, 1 by default, is sent as a word of 1 or 0.
    PutU32(data, m_pvtFlag != 0 ? 1 : 0);
    return WritePvt(Limbs::kPvtEnd, data, sizeof(data));
}

int CZtRobotMovementLimbs::PvtCommand203()
{
    return WritePvt(Limbs::kPvt203, nullptr, 0);
}

void CZtRobotMovementLimbs::OnRecvReport(const SZtRobotProtocolFrame* frame, IZtRobotMemoryBlock* payload)
{
    // Only report frames that carry a payload are handled; unknown sub-commands fall to the
    // default case and are ignored.
    if (frame == nullptr || payload == nullptr || frame->eCmd != ZT_CMD_REPORT)
        return;
    uint32 length = 0;
    const uint8* data = payload->GetBuffer(&length);
    switch (frame->SubCmd) {
    case ZtRobotCommands::Report::kValue: {
        // A value report needs the head plus one 32-bit word; anything shorter is dropped.
        if (length < kReportHeadSize + 4)
            return;
        const uint32 value = GetU32(data + kReportHeadSize);
        m_listeners.ForEach(
            [&](IZtRobotMovementLimbsNotify* listener) { listener->OnReport1(m_owner, value); });
        return;
    }
    case ZtRobotCommands::Report::kRecords8: {
        // Where this group's slice lies depends on the controller's level: not guessed.
        if (!ZtRobotProtocolFeatures::IsLevelKnown())
            return;
        const SZtReportSlice slice = Slice();
        if (!ReportHoldsSlice(length, kReportRecord8Size, slice))
            return;
        // Records follow the report head, and this group's records begin at record slice.start.
        // Listeners receive a pointer to those slice.count records inside the payload.
        const uint8* records = data + kReportHeadSize + kReportRecord8Size * slice.start;
        m_listeners.ForEach([&](IZtRobotMovementLimbsNotify* listener) {
            listener->OnReport3(m_owner, records, slice.count);
        });
        return;
    }
    case ZtRobotCommands::Report::kJointStates: {
        if (!ZtRobotProtocolFeatures::IsLevelKnown())
            return;
        const SZtReportSlice slice = Slice();
        if (!ReportHoldsSlice(length, kJointStateRecordSize, slice))
            return;
        // The buffers are written under the listener set's mutex, the same lock under which
        // RegisterNotify reads m_lastValues and fills m_changes.
        m_listeners.Locked([&](auto&& forEachListener) {
            uint32 changes = 0;
            for (uint32 i = 0; i < slice.count; ++i) {
                const uint8* record = data + kReportHeadSize + kJointStateRecordSize * (slice.start + i);
                // Each record holds two 32-bit state words followed by a 16-bit value at offset 8.
                // Joint i's states go to m_states[2i] and m_states[2i+1].
                m_states[2 * i] = GetU32(record);
                m_states[2 * i + 1] = GetU32(record + 4);
                const uint16 value = GetU16(record + 8);
                // Only values that differ from the previous report become changes. If only joint 2
                // moved, m_changes holds the single entry {2, value}.
                if (value != m_lastValues[i]) {
                    m_changes[changes++] = {i, value};
                    m_lastValues[i] = value;
                }
            }
            forEachListener([&](IZtRobotMovementLimbsNotify* listener) {
                listener->OnJointStates(m_owner, m_states, slice.count);
                // Every listener gets the states, but the changes call is skipped when nothing
                // changed.
                if (changes > 0)
                    listener->OnJointChanges(m_owner, m_changes, changes);
            });
        });
        return;
    }
    default:
        return;
    }
}

void CZtRobotMovementLimbs::OnLinkEvent(uint32 /*code*/)
{}
