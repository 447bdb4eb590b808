#include "devices/ZtRobotMovementControlDevice.h"

#include "devices/ZtRobotDeviceIo.h"
#include "devices/ZtRobotDevicePayload.h"

#include <cstring>

using namespace ZtRobotDevicePayload;

namespace {

enum : uint16
{
    kSubSystemCommand = 0,
    kSubInfo = 1001,
    kSubControlValue = 1002,
    kSubState = 1003,
};

const SZtRobotDeviceAddress kControllerAddress = SZtRobotDeviceAddress::Unit(kControlGroup, 0);

} // namespace

CZtRobotMovementControlDevice::CZtRobotMovementControlDevice(CZtRobotMovementTCPExecutor* executor)
    : m_executor(executor), m_debug(nullptr), m_version(), m_protocolLevel(0)
{
    m_executor->AddRef();
    m_debug = CZtRobotMovementControlDebugInterface::Create(executor);
}

CZtRobotMovementControlDevice::~CZtRobotMovementControlDevice()
{
    if (m_debug != nullptr)
        m_debug->Release();
    m_executor->Release();
}

CZtRobotMovementControlDevice* CZtRobotMovementControlDevice::Create(CZtRobotMovementTCPExecutor* executor)
{
    if (executor == nullptr)
        return nullptr;
    auto* device = new CZtRobotMovementControlDevice(executor);
    device->UpdateVersion();
    return device;
}

int CZtRobotMovementControlDevice::GetDeviceType()
{
    return ZT_DEVICE_TYPE_CONTROL;
}

void CZtRobotMovementControlDevice::GetVersion(char out[64])
{
    if (out != nullptr)
        std::memcpy(out, m_version, sizeof(m_version));
}

void CZtRobotMovementControlDevice::UpdateVersion()
{
    IZtRobotMemoryBlock* reply = nullptr;
    const int result = m_executor->Request(ZT_CMD_GET, kSubInfo, kControllerAddress.groupId,
                                           kControllerAddress.motorId, nullptr, 0, &reply, nullptr, 0);
    if (reply == nullptr)
        return;
    uint32 length = 0;
    const uint8* data = reply->GetBuffer(&length);
    // A short info reply is ignored; the level needs 4 bytes behind the text.
    if (result == 0 && length >= kVersionTextSize) {
        std::memcpy(m_version, data, kVersionTextSize);
        if (length >= kControllerInfoSize)
            m_protocolLevel = GetU32(data + kVersionTextSize);
    }
    reply->Release();
}

uint32 CZtRobotMovementControlDevice::GetState(int* result)
{
    return ZtRobotDeviceIo::ReadU32(m_executor, kSubState, kControllerAddress, result, 0xFFFFFFFFu);
}

uint32 CZtRobotMovementControlDevice::GetProtocolVersion()
{
    return m_protocolLevel;
}

int CZtRobotMovementControlDevice::SetControlValue(uint32 value)
{
    return ZtRobotDeviceIo::WriteU32(m_executor, kSubControlValue, kControllerAddress, value);
}

uint32 CZtRobotMovementControlDevice::GetControlValue(int* result)
{
    return ZtRobotDeviceIo::ReadU32(m_executor, kSubControlValue, kControllerAddress, result, 0);
}

int CZtRobotMovementControlDevice::SendSystemCommand(uint32 value)
{
    return ZtRobotDeviceIo::WriteU32(m_executor, kSubSystemCommand, kControllerAddress, value);
}

bool CZtRobotMovementControlDevice::GetDebugInterface(IZtRobotMovementControlDebugInterface** out)
{
    if (out == nullptr)
        return false;
    *out = m_debug;
    if (m_debug == nullptr)
        return false;
    m_debug->AddRef();
    return true;
}
