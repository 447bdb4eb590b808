/*
 * Implements the motor behaviour shared by joints and fingers as one template over the public
 * interface, plus the two concrete classes that supply the address, command table, name, kind and
 * debug interface. Each base call turns into a read or write of one sub-command from the command
 * table at the motor's address, through the executor. Three things are cached and filled on first
 * use: the version text, the debug interface, and the joint information built from that
 * interface's limits and parameter-14 record. Names and kinds come from fixed tables indexed by
 * group and motor id.
 */
#include "devices/ZtRobotMovementJoint.h"

#include "devices/ZtRobotMovementDebugInterface.h"

#include <ZtRobotProtocol/ZtRobotDevicePayload.h>

#include <ZtRobotMovement/ZtRobotMovementLimbs.h>

#include <cstring>

using namespace ZtRobotDevicePayload;
using ZtRobotCommands::kFingerCommands;
using ZtRobotCommands::kJointCommands;

namespace {

// Sizes of the name and kind tables: group ids 0 to 6 and motor ids 0 to 7. Ids outside these
// ranges fail the bounds checks and get the empty name or kind 0.
constexpr uint8 kNameGroups = 7;
constexpr uint8 kNameMotors = 8;
constexpr uint32 kNameSize = 256;

const char* const kArmJointNames[kNameMotors] = {"",         "肩部左右", "肩部前后", "胳膊水平",
                                                 "肘部弯曲", "小臂旋转", "手腕旋转", "手腕侧摆"};
const char* const kHeadJointNames[kNameMotors] = {"", "头部左右", "头部上下", "", "", "", "", ""};
const char* const kWaistJointNames[kNameMotors] = {"", "腰部左右", "腰部俯仰", "腰部上下", "", "", "", ""};
const char* const kLegJointNames[kNameMotors] = {"", "髋旋转", "大腿前后", "膝关节", "脚腕", "", "", ""};
const char* const kNoJointNames[kNameMotors] = {"", "", "", "", "", "", "", ""};

// Indexed by group id: group 0 has no names, groups 1 and 2 share the arm table, 3 uses the head
// table, 4 the waist table, and 5 and 6 share the leg table. Entry 0 of every motor table is
// empty.
const char* const* const kJointNames[kNameGroups] = {kNoJointNames,   kArmJointNames,   kArmJointNames,
                                                     kHeadJointNames, kWaistJointNames, kLegJointNames,
                                                     kLegJointNames};

// Parallel to kJointNames. JointKindOf(1, 4) gives 1, JointKindOf(4, 3) gives 2 and JointKindOf(3,
// 3) gives 0.
const uint8 kJointKinds[kNameGroups][kNameMotors] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 1, 0, 0, 0, 0, 0},
    {0, 1, 1, 2, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 0, 0, 0}, {0, 1, 1, 1, 1, 0, 0, 0},
};

// Entry 0 is what FingerName returns for id 0 and for any id above kFingerCount; ids 1 to
// kFingerCount pick their own entry.
const char* const kFingerNames[kFingerCount + 1] = {"未知",       "拇指弯曲", "食指弯曲", "中指弯曲",
                                                    "无名指弯曲", "小指弯曲", "拇指侧摆", "拇指张合"};

} // namespace

template <class TInterface>
CZtRobotMovementMotorBase<TInterface>::CZtRobotMovementMotorBase(const SZtRobotDeviceAddress& address,
                                                                 const SZtRobotMotorCommands& commands,
                                                                 CZtRobotMovementTCPExecutor* executor)
    : m_flags(0), m_address(address), m_commands(commands),
      m_executor(CZtRobotRef<CZtRobotMovementTCPExecutor>::Retain(executor)), m_debug(), m_jointInfo()
{}

template <class TInterface> CZtRobotMovementMotorBase<TInterface>::~CZtRobotMovementMotorBase() = default;

template <class TInterface> void CZtRobotMovementMotorBase<TInterface>::GetVersion(char out[64])
{
    // The flag makes only the first call read; UpdateVersion reads again whenever it is called.
    if ((m_flags & kVersionRead) == 0)
        UpdateVersion();
    ZtRobotDeviceIo::CopyText(m_version.c_str(), out, kVersionTextSize);
}

template <class TInterface> void CZtRobotMovementMotorBase<TInterface>::UpdateVersion()
{
    ZtRobotDeviceIo::ReadVersionText(m_executor.Get(), m_commands.version, m_address, m_version);
    m_flags |= kVersionRead;
}

template <class TInterface> uint32 CZtRobotMovementMotorBase<TInterface>::GetState(int* result)
{
    return ZtRobotDeviceIo::ReadU32(m_executor.Get(), m_commands.state, m_address, result, 0xFFFFFFFFu);
}

template <class TInterface>
IZtRobotMovementMotorDebugInterface* CZtRobotMovementMotorBase<TInterface>::DebugInterface()
{
    // Created on first use. If creation returns null, m_debug stays empty and the next call tries
    // again.
    if (!m_debug)
        m_debug.Reset(CreateDebugInterface());
    return m_debug.Get();
}

template <class TInterface> SZtRobotJointInfo CZtRobotMovementMotorBase<TInterface>::GetJointInfo()
{
    if ((m_flags & kJointInfoRead) == 0) {
        // Without a debug interface the block is skipped but the flag is still set, so later calls
        // return the value-initialized m_jointInfo without trying again.
        if (const CZtRobotRef<IZtRobotMovementMotorDebugInterface> debug =
                CZtRobotRef<IZtRobotMovementMotorDebugInterface>::Retain(DebugInterface())) {
            debug->GetLimit(m_jointInfo.limit);
            uint8 record[kMotorParamSize];
            debug->GetMotorParam14(record);
            // motorParam is the 16-bit value that GetU16 reads at bytes 8 and 9 of the
            // parameter-14 record.
            m_jointInfo.motorParam = GetU16(record + 8);
            m_jointInfo.reserved1 = 0;
            // The kind comes from the subclass: a table lookup for joints, always 0 for fingers.
            m_jointInfo.kind = JointKind();
        }
        m_flags |= kJointInfoRead;
    }
    return m_jointInfo;
}

template <class TInterface>
void CZtRobotMovementMotorBase<TInterface>::GetDebugInterface(IZtRobotMovementMotorDebugInterface** out)
{
    // A null out is ignored. Otherwise the caller gets the pointer through Retain and Detach,
    // whereas DebugInterface itself returns it without a Retain.
    if (out == nullptr)
        return;
    *out = CZtRobotRef<IZtRobotMovementMotorDebugInterface>::Retain(DebugInterface()).Detach();
}

template <class TInterface> int CZtRobotMovementMotorBase<TInterface>::WriteNoData(uint16 subCmd)
{
    return ZtRobotDeviceIo::Write(m_executor.Get(), subCmd, m_address, nullptr, 0);
}

template <class TInterface> int CZtRobotMovementMotorBase<TInterface>::Enable(bool enable)
{
    return ZtRobotDeviceIo::WriteU32(m_executor.Get(), m_commands.enable, m_address, enable ? 1 : 0);
}

template <class TInterface> bool CZtRobotMovementMotorBase<TInterface>::IsEnabled(int* result)
{
    return ZtRobotDeviceIo::ReadU32(m_executor.Get(), m_commands.enable, m_address, result, 0) != 0;
}

template <class TInterface> int CZtRobotMovementMotorBase<TInterface>::SetValue3(double value)
{
    return ZtRobotDeviceIo::WriteF64(m_executor.Get(), m_commands.value3, m_address, value);
}

template <class TInterface> int CZtRobotMovementMotorBase<TInterface>::SetPosition(double value)
{
    return ZtRobotDeviceIo::WriteF64(m_executor.Get(), m_commands.position, m_address, value);
}

template <class TInterface> double CZtRobotMovementMotorBase<TInterface>::GetPosition(int* result)
{
    return ZtRobotDeviceIo::ReadF64(m_executor.Get(), m_commands.position, m_address, result);
}

template <class TInterface> int CZtRobotMovementMotorBase<TInterface>::SetValue4(double value)
{
    return ZtRobotDeviceIo::WriteF64(m_executor.Get(), m_commands.value4, m_address, value);
}

template <class TInterface> double CZtRobotMovementMotorBase<TInterface>::GetValue4(int* result)
{
    return ZtRobotDeviceIo::ReadF64(m_executor.Get(), m_commands.value4, m_address, result);
}

template <class TInterface> int CZtRobotMovementMotorBase<TInterface>::Command6()
{
    return WriteNoData(m_commands.command6);
}

template <class TInterface> int CZtRobotMovementMotorBase<TInterface>::SetValue10(double value)
{
    return ZtRobotDeviceIo::WriteF64(m_executor.Get(), m_commands.value10, m_address, value);
}

template <class TInterface> double CZtRobotMovementMotorBase<TInterface>::GetValue10(int* result)
{
    return ZtRobotDeviceIo::ReadF64(m_executor.Get(), m_commands.value10, m_address, result);
}

template <class TInterface> int CZtRobotMovementMotorBase<TInterface>::SetValue11(double value)
{
    return ZtRobotDeviceIo::WriteF64(m_executor.Get(), m_commands.value11, m_address, value);
}

template <class TInterface> double CZtRobotMovementMotorBase<TInterface>::GetValue11(int* result)
{
    return ZtRobotDeviceIo::ReadF64(m_executor.Get(), m_commands.value11, m_address, result);
}

template <class TInterface> int CZtRobotMovementMotorBase<TInterface>::Command9()
{
    return WriteNoData(m_commands.command9);
}

template <class TInterface> int CZtRobotMovementMotorBase<TInterface>::Command19()
{
    return WriteNoData(m_commands.command19);
}

template <class TInterface> int CZtRobotMovementMotorBase<TInterface>::SetSwitch20(bool on)
{
    // The device reads this switch inverted.
    return ZtRobotDeviceIo::WriteU32(m_executor.Get(), m_commands.switch20, m_address, on ? 0 : 1);
}

template <class TInterface> int CZtRobotMovementMotorBase<TInterface>::SetFloat21(float value)
{
    return ZtRobotDeviceIo::WriteF32(m_executor.Get(), m_commands.float21, m_address, value);
}

template <class TInterface> float CZtRobotMovementMotorBase<TInterface>::GetFloat21(int* result)
{
    return ZtRobotDeviceIo::ReadF32(m_executor.Get(), m_commands.float21, m_address, result);
}

template <class TInterface> int CZtRobotMovementMotorBase<TInterface>::SetSwitch22(bool on)
{
    // Unlike SetSwitch20, this switch is written as it is: 1 for on.
    return ZtRobotDeviceIo::WriteU32(m_executor.Get(), m_commands.switch22, m_address, on ? 1 : 0);
}

template <class TInterface> bool CZtRobotMovementMotorBase<TInterface>::GetSwitch22(int* result)
{
    return ZtRobotDeviceIo::ReadU32(m_executor.Get(), m_commands.switch22, m_address, result, 0) != 0;
}

// The member definitions live only in this file, so these explicit instantiations are what give
// other files the joint and finger versions of the base. Any other interface type would need its
// own line here.
template class CZtRobotMovementMotorBase<IZtRobotMovementJoint>;
template class CZtRobotMovementMotorBase<IZtRobotMovementHandFinger>;

// The parameters come motor first, while the address is built group first.
CZtRobotMovementJoint::CZtRobotMovementJoint(uint8 motorId, uint8 groupId, IZtRobotMovementLimbs* owner,
                                             CZtRobotMovementTCPExecutor* executor)
    : CZtRobotMovementMotorBase(SZtRobotDeviceAddress::Unit(groupId, motorId), kJointCommands, executor),
      m_owner(owner)
{}

CZtRobotMovementJoint* CZtRobotMovementJoint::Create(uint8 motorId, uint8 groupId,
                                                     IZtRobotMovementLimbs* owner,
                                                     CZtRobotMovementTCPExecutor* executor)
{
    if (executor == nullptr)
        return nullptr;
    return new CZtRobotMovementJoint(motorId, groupId, owner, executor);
}

int CZtRobotMovementJoint::GetDeviceType()
{
    return ZT_DEVICE_TYPE_JOINT;
}
uint8 CZtRobotMovementJoint::GetMotorId()
{
    return m_address.motorId;
}
IZtRobotMovementLimbs* CZtRobotMovementJoint::GetLimbs()
{
    return m_owner;
}
// After this, GetLimbs returns null; the joint's other calls are unaffected.
void CZtRobotMovementJoint::DetachOwner()
{
    m_owner = nullptr;
}

int CZtRobotMovementJoint::GetName(char out[256])
{
    ZtRobotDeviceIo::CopyText(JointName(m_address.groupId, m_address.motorId), out, kNameSize);
    return 0;
}

const char* CZtRobotMovementJoint::JointName(uint8 groupId, uint8 motorId)
{
    // The bounds checks keep lookups inside the 7-by-8 tables; for example, group 7 or motor 8
    // yields the empty name.
    if (groupId >= kNameGroups || motorId >= kNameMotors)
        return "";
    return kJointNames[groupId][motorId];
}

uint32 CZtRobotMovementJoint::JointKindOf(uint8 groupId, uint8 motorId)
{
    if (groupId >= kNameGroups || motorId >= kNameMotors)
        return 0;
    return kJointKinds[groupId][motorId];
}

IZtRobotMovementMotorDebugInterface* CZtRobotMovementJoint::CreateDebugInterface()
{
    // Joints get the plain motor debug interface at their unit address.
    return CZtRobotMovementMotorDebugInterface::Create(m_address.groupId, m_address.motorId,
                                                       m_executor.Get());
}

uint32 CZtRobotMovementJoint::JointKind()
{
    return JointKindOf(m_address.groupId, m_address.motorId);
}

// The finger's own id travels in the address prefix; the group is the hand id and the motor is the
// hand's motor id.
CZtRobotMovementHandFinger::CZtRobotMovementHandFinger(uint8 handId, uint8 fingerId,
                                                       CZtRobotMovementTCPExecutor* executor)
    : CZtRobotMovementMotorBase(SZtRobotDeviceAddress::Finger(handId, kHandMotorId, fingerId),
                                kFingerCommands, executor)
{}

CZtRobotMovementHandFinger* CZtRobotMovementHandFinger::Create(uint8 handId, uint8 fingerId,
                                                               CZtRobotMovementTCPExecutor* executor)
{
    if (executor == nullptr)
        return nullptr;
    return new CZtRobotMovementHandFinger(handId, fingerId, executor);
}

int CZtRobotMovementHandFinger::GetDeviceType()
{
    return ZT_DEVICE_TYPE_HAND_FINGER;
}
uint8 CZtRobotMovementHandFinger::GetMotorId()
{
    // Fingers report motor id 0 and no owning limbs, whatever their address.
    return 0;
}
IZtRobotMovementLimbs* CZtRobotMovementHandFinger::GetLimbs()
{
    return nullptr;
}

int CZtRobotMovementHandFinger::GetName(char out[256])
{
    // The finger id is read back from the address prefix, so an id above kFingerCount gets entry
    // 0's name.
    ZtRobotDeviceIo::CopyText(FingerName(m_address.prefix[0]), out, kNameSize);
    return 0;
}

const char* CZtRobotMovementHandFinger::FingerName(uint8 fingerId)
{
    return fingerId <= kFingerCount ? kFingerNames[fingerId] : kFingerNames[0];
}

IZtRobotMovementMotorDebugInterface* CZtRobotMovementHandFinger::CreateDebugInterface()
{
    // Fingers get the finger debug variant, built from the same hand id, motor id and finger id as
    // this address.
    return CZtRobotMovementHandFingerDebugInterface::Create(m_address.groupId, m_address.motorId,
                                                            m_address.prefix[0], m_executor.Get());
}

uint32 CZtRobotMovementHandFinger::JointKind()
{
    return 0;
}
