/*
 * Drives one hand over the executor: each call becomes a read, write or query at the hand's
 * address, with finger values packed into one payload and preset poses into one sequence. The hand
 * builds its finger objects once, in the constructor, and hands them out by index. Only the
 * version text is cached, read on first use; every other getter goes to the device.
 */
#include "devices/ZtRobotMovementHandDevice.h"

#include "devices/ZtRobotMovementJoint.h"

#include <ZtRobotMovement/ZtRobotMovementErrors.h>
#include <ZtRobotProtocol/ZtRobotDevicePayload.h>

using namespace ZtRobotDevicePayload;
namespace Hand = ZtRobotCommands::Hand;

namespace {

constexpr uint32 kNameSize = 256;
// The preset's pose count travels as a 16-bit field.
constexpr size_t kMaxPresetPoses = 0xFFFF;

} // namespace

CZtRobotMovementHandDevice::CZtRobotMovementHandDevice(uint8 handId, CZtRobotMovementTCPExecutor* executor)
    : m_flags(0), m_executor(CZtRobotRef<CZtRobotMovementTCPExecutor>::Retain(executor)),
      m_address(SZtRobotDeviceAddress::Unit(handId, kHandMotorId))
{
    // Finger ids run from 1 to kFingerCount, so m_fingers[i] holds finger id i + 1. The finger's
    // Create returns null only for a null executor, which this hand's Create has already ruled
    // out.
    for (int fingerId = 1; fingerId <= kFingerCount; ++fingerId)
        m_fingers.push_back(CZtRobotRef<IZtRobotMovementHandFinger>::Adopt(
            CZtRobotMovementHandFinger::Create(handId, uint8(fingerId), executor)));
}

CZtRobotMovementHandDevice::~CZtRobotMovementHandDevice() = default;

CZtRobotMovementHandDevice* CZtRobotMovementHandDevice::Create(uint8 handId,
                                                               CZtRobotMovementTCPExecutor* executor)
{
    if (executor == nullptr)
        return nullptr;
    return new CZtRobotMovementHandDevice(handId, executor);
}

const char* CZtRobotMovementHandDevice::HandName(uint8 handId)
{
    switch (handId) {
    case 1:
        return "右手";
    case 2:
        return "左手";
    default:
        return "";
    }
}

int CZtRobotMovementHandDevice::GetDeviceType()
{
    return ZT_DEVICE_TYPE_HAND;
}

void CZtRobotMovementHandDevice::GetVersion(char out[64])
{
    // Bit 0 makes only the first call read the text; later calls copy the cached string until
    // UpdateVersion reads again.
    if ((m_flags & 1u) == 0)
        UpdateVersion();
    ZtRobotDeviceIo::CopyText(m_version.c_str(), out, kVersionTextSize);
}

void CZtRobotMovementHandDevice::UpdateVersion()
{
    ZtRobotDeviceIo::ReadVersionText(m_executor.Get(), Hand::kVersion, m_address, m_version);
    // The bit is set whatever the read did, so GetVersion will not read again on its own.
    m_flags |= 1u;
}

uint32 CZtRobotMovementHandDevice::GetState(int* result)
{
    return ZtRobotDeviceIo::ReadU32(m_executor.Get(), Hand::kState, m_address, result, 0xFFFFFFFFu);
}

uint8 CZtRobotMovementHandDevice::GetGroupId()
{
    return m_address.groupId;
}

int CZtRobotMovementHandDevice::GetName(char out[256])
{
    // The hand id is the address's group, so the name follows the hand id: ids 1 and 2 have names,
    // any other id gets an empty one.
    ZtRobotDeviceIo::CopyText(HandName(m_address.groupId), out, kNameSize);
    return 0;
}

int CZtRobotMovementHandDevice::Enable(bool enable)
{
    return ZtRobotDeviceIo::WriteU32(m_executor.Get(), Hand::kEnable, m_address, enable ? 1 : 0);
}

bool CZtRobotMovementHandDevice::IsEnabled(int* result)
{
    return ZtRobotDeviceIo::ReadU32(m_executor.Get(), Hand::kEnable, m_address, result, 0) != 0;
}

int CZtRobotMovementHandDevice::GetFingerCount()
{
    return int(m_fingers.size());
}

int CZtRobotMovementHandDevice::GetFinger(int index, IZtRobotMovementHandFinger** out)
{
    // The index is checked before out, so an out-of-range index with a null out gives
    // NOT_SUPPORTED, not NULL_ARGUMENT.
    if (index < 0 || index >= GetFingerCount())
        return ZT_MOVEMENT_ERR_NOT_SUPPORTED;
    if (out == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    *out = m_fingers[size_t(index)].Share().Detach();
    // Returns 1 when a finger pointer was handed out and 0 when the slot was empty, rather than 0
    // for success.
    return *out != nullptr ? 1 : 0;
}

int CZtRobotMovementHandDevice::SetSwitch2005(bool on)
{
    return ZtRobotDeviceIo::WriteU32(m_executor.Get(), Hand::kSwitch2005, m_address, on ? 1 : 0);
}

bool CZtRobotMovementHandDevice::GetSwitch2005(int* result)
{
    return ZtRobotDeviceIo::ReadU32(m_executor.Get(), Hand::kSwitch2005, m_address, result, 0) != 0;
}

int CZtRobotMovementHandDevice::SendFingerValues(uint16 subCmd, const uint16 value[7], bool wait)
{
    if (value == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    uint8 data[kFingerPositionSetSize];
    EncodeFingerPositions(value, data);
    // wait is passed through to the write; SetFingerValues2003 always passes true.
    return ZtRobotDeviceIo::Write(m_executor.Get(), subCmd, m_address, data, sizeof(data), wait);
}

int CZtRobotMovementHandDevice::ReadFingerValues(uint16 subCmd, uint16 value[7])
{
    if (value == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    // The reply is decoded straight into the caller's array inside the callback, and the Query
    // result is returned as it is.
    return ZtRobotDeviceIo::Query(
        m_executor.Get(), subCmd, m_address,
        [value](const uint8* data, uint32 length) { DecodeFingerPositionReply(data, length, value); });
}

int CZtRobotMovementHandDevice::SetFingerPosition(const uint16 value[7], bool wait)
{
    return SendFingerValues(Hand::kFingerPosition, value, wait);
}

int CZtRobotMovementHandDevice::GetFingerPosition(uint16 value[7])
{
    return ReadFingerValues(Hand::kFingerPosition, value);
}

int CZtRobotMovementHandDevice::SetFingerValues2003(const uint16 value[7])
{
    return SendFingerValues(Hand::kFingerValues2003, value, true);
}

int CZtRobotMovementHandDevice::GetFingerValues2003(uint16 value[7])
{
    return ReadFingerValues(Hand::kFingerValues2003, value);
}

int CZtRobotMovementHandDevice::WriteNoData(uint16 subCmd)
{
    return ZtRobotDeviceIo::Write(m_executor.Get(), subCmd, m_address, nullptr, 0);
}

int CZtRobotMovementHandDevice::Command19()
{
    return WriteNoData(Hand::kCommand19);
}
int CZtRobotMovementHandDevice::Command2004()
{
    return WriteNoData(Hand::kCommand2004);
}
int CZtRobotMovementHandDevice::Command9()
{
    return WriteNoData(Hand::kCommand9);
}

int CZtRobotMovementHandDevice::SetFloat21(float value)
{
    return ZtRobotDeviceIo::WriteF32(m_executor.Get(), Hand::kFloat21, m_address, value);
}

float CZtRobotMovementHandDevice::GetFloat21(int* result)
{
    return ZtRobotDeviceIo::ReadF32(m_executor.Get(), Hand::kFloat21, m_address, result);
}

int CZtRobotMovementHandDevice::SetSwitch20(bool on)
{
    // The device reads this switch inverted.
    return ZtRobotDeviceIo::WriteU32(m_executor.Get(), Hand::kSwitch20, m_address, on ? 0 : 1);
}

int CZtRobotMovementHandDevice::SendPresetData(const std::list<SZtRobotHandPose>& poses)
{
    // A longer list would wrap the 16-bit count and store (or clear) something else.
    if (poses.size() > kMaxPresetPoses)
        return ZT_MOVEMENT_ERR_OUT_OF_RANGE;
    const std::vector<uint8> data = EncodePresetSequence(poses);
    return ZtRobotDeviceIo::Write(m_executor.Get(), Hand::kPreset, m_address, data.data(),
                                  uint32(data.size()));
}

int CZtRobotMovementHandDevice::GetPresetData(std::list<SZtRobotHandPose>& poses)
{
    int decoded = 0;
    const int result = ZtRobotDeviceIo::Query(
        m_executor.Get(), Hand::kPreset, m_address,
        [&](const uint8* data, uint32 length) { decoded = DecodePresetSequence(data, length, poses); });
    // A nonzero result from DecodePresetSequence wins over the query result. If the callback never
    // ran, decoded stays 0 and the query result is returned.
    return decoded != 0 ? decoded : result;
}

int CZtRobotMovementHandDevice::ClearPresetData()
{
    // An empty list passes the size check and sends the encoding of zero poses.
    return SendPresetData({});
}
