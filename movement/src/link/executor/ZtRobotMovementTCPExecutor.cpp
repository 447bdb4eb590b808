/*
 * Every request shape forwards to the one transfer with its own time-out and reply choice, and the
 * transfer's callbacks are passed on to the listener set. Create registers the executor as its
 * transfer's callback, and the destructor unhooks it again. Requests may run on any thread. Each
 * fan-out holds the listener set's mutex for the whole loop, so listeners are called one after
 * another.
 */
#include "executor/ZtRobotMovementTCPExecutor.h"

#include <ZtRobotMovement/ZtRobotMovementErrors.h>

#include <cstring>

CZtRobotMovementTCPExecutor::~CZtRobotMovementTCPExecutor()
{
    // m_transfer is null when Create could not make the transfer, so the test is needed. Unhooking
    // first stops the transfer from calling back into an executor being destroyed.
    if (m_transfer)
        m_transfer->SetCallBack(nullptr);
}

bool CZtRobotMovementTCPExecutor::Create(IZtRobotMemoryBlockPool* pool, const char server[16], uint32 port,
                                         CZtRobotMovementTCPExecutor** out)
{
    if (out == nullptr)
        return false;
    *out = nullptr;
    // Adopt takes the single reference that new gives. On an early return it is released, which
    // destroys the executor, and *out stays null.
    auto executor = CZtRobotRef<CZtRobotMovementTCPExecutor>::Adopt(new CZtRobotMovementTCPExecutor());
    if (!CZtRobotMovementTCPTransfer::Create(pool, server, port, executor->m_transfer.Put()))
        return false;
    // The callback is set before the executor is handed out, so reports that arrive early still
    // reach the fan-out; Detach gives the caller that one reference.
    executor->m_transfer->SetCallBack(executor.Get());
    *out = executor.Detach();
    return true;
}

int CZtRobotMovementTCPExecutor::Request(uint16 eCmd, uint16 SubCmd, uint8 GroupId, uint8 MotorId,
                                         const uint8* data, uint32 dataLen, IZtRobotMemoryBlock** reply,
                                         const uint8* prefix, uint32 prefixLen)
{
    return m_transfer->SendData(eCmd, SubCmd, GroupId, MotorId, data, dataLen, reply, kReplyTimeoutMs, prefix,
                                prefixLen);
}

int CZtRobotMovementTCPExecutor::RequestWithin(uint32 timeoutMs, uint16 eCmd, uint16 SubCmd, uint8 GroupId,
                                               uint8 MotorId, IZtRobotMemoryBlock** reply)
{
    return m_transfer->SendData(eCmd, SubCmd, GroupId, MotorId, nullptr, 0, reply, timeoutMs, nullptr, 0);
}

int CZtRobotMovementTCPExecutor::GetData(uint16 SubCmd, uint8 GroupId, uint8 MotorId, uint8* out,
                                         uint32 outLength, const uint8* prefix, uint32 prefixLen)
{
    CZtRobotRef<IZtRobotMemoryBlock> reply;
    int result = m_transfer->SendData(ZT_CMD_GET, SubCmd, GroupId, MotorId, nullptr, 0, reply.Put(),
                                      kReplyTimeoutMs, prefix, prefixLen);
    // A failed request, or a successful one without a reply block, returns its result as it is and
    // leaves out untouched.
    if (result != ZT_MOVEMENT_OK || !reply)
        return result;
    uint32 length = 0;
    const uint8* bytes = reply->GetBuffer(&length);
    // Only a short reply fails. For example, a 10-byte reply with outLength 4 copies bytes 0 to 3
    // and returns 0.
    if (length < outLength) {
        result = ZT_MOVEMENT_ERR_LENGTH_MISMATCH;
    } else if (outLength != 0 && out != nullptr) {
        std::memcpy(out, bytes, outLength);
    }
    return result;
}

int CZtRobotMovementTCPExecutor::SetData(uint16 SubCmd, uint8 GroupId, uint8 MotorId, const uint8* data,
                                         uint32 dataLen, uint8 wait, const uint8* prefix, uint32 prefixLen)
{
    return SendCommand(ZT_CMD_SET, SubCmd, GroupId, MotorId, data, dataLen, wait, prefix, prefixLen);
}

int CZtRobotMovementTCPExecutor::SendCommand(uint16 eCmd, uint16 SubCmd, uint8 GroupId, uint8 MotorId,
                                             const uint8* data, uint32 dataLen, uint8 wait,
                                             const uint8* prefix, uint32 prefixLen)
{
    // With wait 0 no reply is asked for and the time-out is kNoWaitTimeoutMs (0), so only a
    // failure before sending is reported.
    return m_transfer->SendData(eCmd, SubCmd, GroupId, MotorId, data, dataLen, nullptr,
                                wait > 0 ? kReplyTimeoutMs : kNoWaitTimeoutMs, prefix, prefixLen);
}

int CZtRobotMovementTCPExecutor::SendDebugData(uint8 GroupId, uint8 MotorId, const uint8* data,
                                               uint32 dataLen)
{
    return m_transfer->SendNotify(ZT_CMD_DEBUG, ZtRobotCommands::Debug::kRawData, GroupId, MotorId, data,
                                  dataLen);
}

bool CZtRobotMovementTCPExecutor::IsConnected()
{
    return m_transfer->IsConnected();
}

int CZtRobotMovementTCPExecutor::Reconnect()
{
    return m_transfer->Reconnect();
}

void CZtRobotMovementTCPExecutor::AddCallBack(IZtRobotMovementTCPTransferCallBack* listener)
{
    m_listeners.Add(listener);
}

void CZtRobotMovementTCPExecutor::RemoveCallBack(IZtRobotMovementTCPTransferCallBack* listener)
{
    m_listeners.Remove(listener);
}

void CZtRobotMovementTCPExecutor::OnRecvReport(const SZtRobotProtocolFrame* frame,
                                               IZtRobotMemoryBlock* payload)
{
    // The payload is passed to every listener as it came, and no reference is taken here.
    m_listeners.ForEach(
        [&](IZtRobotMovementTCPTransferCallBack* listener) { listener->OnRecvReport(frame, payload); });
}

void CZtRobotMovementTCPExecutor::OnLinkEvent(uint32 code)
{
    m_listeners.ForEach(
        [code](IZtRobotMovementTCPTransferCallBack* listener) { listener->OnLinkEvent(code); });
}
