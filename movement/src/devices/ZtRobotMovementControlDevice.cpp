/*
 * Represents the controller at group kControlGroup, motor 0. Create retains the executor, builds a
 * debug interface on it and reads the controller info, retrying at once only when the reply is too
 * short. A successful info read stores the version text and protocol level; the level and the
 * known flag are atomics and can be read without a request. The remaining methods each send one
 * read or write through ZtRobotDeviceIo.
 */
#include "devices/ZtRobotMovementControlDevice.h"

#include "devices/ZtRobotDeviceIo.h"

#include <ZtRobotMovement/ZtRobotMovementErrors.h>
#include <ZtRobotProtocol/ZtRobotDevicePayload.h>

#include <cstring>

using namespace ZtRobotDevicePayload;
namespace Controller = ZtRobotCommands::Controller;

namespace {

const SZtRobotDeviceAddress kControllerAddress = SZtRobotDeviceAddress::Unit(kControlGroup, 0);

} // namespace

CZtRobotMovementControlDevice::CZtRobotMovementControlDevice(CZtRobotMovementTCPExecutor* executor)
    : m_executor(CZtRobotRef<CZtRobotMovementTCPExecutor>::Retain(executor)),
      m_debug(CZtRobotRef<CZtRobotMovementControlDebugInterface>::Adopt(
          CZtRobotMovementControlDebugInterface::Create(executor))),
      m_version(), m_protocolLevel(0), m_infoKnown(false)
{}

CZtRobotMovementControlDevice::~CZtRobotMovementControlDevice() = default;

CZtRobotMovementControlDevice* CZtRobotMovementControlDevice::Create(CZtRobotMovementTCPExecutor* executor)
{
    if (executor == nullptr)
        return nullptr;
    // The device is returned even when every info read fails; the version then stays zero-filled
    // and the protocol level stays 0.
    auto* device = new CZtRobotMovementControlDevice(executor);
    for (int attempt = 0; attempt < kInfoAttempts; ++attempt) {
        // Only a garbled reply is asked again at once. A controller that does not answer,
        // or a link that is down, is asked again by the supervisor in the background, so
        // the session is not held up meanwhile.
        if (device->ReadControllerInfo(CZtRobotMovementTCPExecutor::kReplyTimeoutMs) !=
            ZT_MOVEMENT_ERR_LENGTH_MISMATCH)
            break;
    }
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
    ReadControllerInfo(CZtRobotMovementTCPExecutor::kReplyTimeoutMs);
}

int CZtRobotMovementControlDevice::ReadControllerInfo(uint32 timeoutMs)
{
    CZtRobotRef<IZtRobotMemoryBlock> reply;
    const int result =
        m_executor->RequestWithin(timeoutMs, ZT_CMD_GET, Controller::kInfo, kControllerAddress.groupId,
                                  kControllerAddress.motorId, reply.Put());
    return StoreControllerInfo(result, reply.Get());
}

int CZtRobotMovementControlDevice::StoreControllerInfo(int result, IZtRobotMemoryBlock* reply)
{
    uint32 length = 0;
    const uint8* data = reply != nullptr ? reply->GetBuffer(&length) : nullptr;
    // A success code with a reply too short for the version text becomes the length-mismatch code,
    // which is the only code Create retries.
    if (result == ZT_MOVEMENT_OK && (data == nullptr || length < kVersionTextSize))
        result = ZT_MOVEMENT_ERR_LENGTH_MISMATCH;
    // A reply shorter than the version text is garbled and stores nothing. A controller
    // that sends the text alone predates protocol levels: level 0.
    if (result == ZT_MOVEMENT_OK) {
        std::memcpy(m_version, data, kVersionTextSize);
        // The level is read only from a reply of at least kControllerInfoSize bytes, as a u32
        // placed right after the version text.
        m_protocolLevel.store(length >= kControllerInfoSize ? GetU32(data + kVersionTextSize) : 0);
        m_infoKnown.store(true);
    }
    return result;
}

uint32 CZtRobotMovementControlDevice::GetState(int* result)
{
    // Fails with 0xFFFFFFFF, while GetControlValue fails with 0, so callers should check *result.
    return ZtRobotDeviceIo::ReadU32(m_executor.Get(), Controller::kState, kControllerAddress, result,
                                    0xFFFFFFFFu);
}

uint32 CZtRobotMovementControlDevice::GetProtocolVersion()
{
    // Returns the cached level without a request: 0 until an info read succeeds, and for
    // controllers that send only the text.
    return m_protocolLevel.load();
}

int CZtRobotMovementControlDevice::SetControlValue(uint32 value)
{
    return ZtRobotDeviceIo::WriteU32(m_executor.Get(), Controller::kControlValue, kControllerAddress, value);
}

uint32 CZtRobotMovementControlDevice::GetControlValue(int* result)
{
    return ZtRobotDeviceIo::ReadU32(m_executor.Get(), Controller::kControlValue, kControllerAddress, result,
                                    0);
}

int CZtRobotMovementControlDevice::SendSystemCommand(uint32 value)
{
    return ZtRobotDeviceIo::WriteU32(m_executor.Get(), Controller::kSystemCommand, kControllerAddress, value);
}

bool CZtRobotMovementControlDevice::GetDebugInterface(IZtRobotMovementControlDebugInterface** out)
{
    if (out == nullptr)
        return false;
    *out = m_debug.Share().Detach();
    return *out != nullptr;
}
