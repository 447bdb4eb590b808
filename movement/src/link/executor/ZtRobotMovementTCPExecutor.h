#pragma once

// The one object through which every device object talks to the controller: request
// shapes with fixed time-outs, link state for the supervisor, and the fan-out of the
// controller's one-way frames to registered listeners.
//
// Thread-safe: requests may come from any number of threads at once, each blocking for at
// most its time-out. The fan-out runs on the client's receive thread (reports) or on the
// thread that saw the link break, with the listener set's mutex held: a listener must not call
// AddCallBack/RemoveCallBack or wait for a request from inside a callback.

#include "executor/ZtRobotListenerSet.h"
#include "transfer/ZtRobotMovementTCPTransfer.h"

#include <mutex>

class CZtRobotMovementTCPExecutor : public IZtUnknown, public IZtRobotMovementTCPTransferCallBack
{
  public:
    static constexpr uint32 kReplyTimeoutMs = 5000;
    static constexpr uint32 kNoWaitTimeoutMs = 0;

    // Makes the executor and its transfer, which connects at once. False (and *out null)
    // when the first connection fails.
    static bool Create(IZtRobotMemoryBlockPool* pool, const char server[16], uint32 port,
                       CZtRobotMovementTCPExecutor** out);

    // A request with the 5000 ms time-out; *reply (when asked for) as SendData gives it.
    int Request(uint16 eCmd, uint16 SubCmd, uint8 GroupId, uint8 MotorId, const uint8* data, uint32 dataLen,
                IZtRobotMemoryBlock** reply, const uint8* prefix = nullptr, uint32 prefixLen = 0);

    // A read without data that waits at most timeoutMs (the supervisor's short probe).
    int RequestWithin(uint32 timeoutMs, uint16 eCmd, uint16 SubCmd, uint8 GroupId, uint8 MotorId,
                      IZtRobotMemoryBlock** reply);

    // Read (eCmd 2, no data): copies the first outLength reply bytes to out; -12 (out
    // untouched) when the reply is shorter; 0 with out untouched when there is no reply.
    int GetData(uint16 SubCmd, uint8 GroupId, uint8 MotorId, uint8* out, uint32 outLength,
                const uint8* prefix = nullptr, uint32 prefixLen = 0);

    // Write (eCmd 1). wait > 0 waits up to 5000 ms; wait 0 sends and returns 0 unless the
    // request failed before it went out (-7, -20, -9, -8).
    int SetData(uint16 SubCmd, uint8 GroupId, uint8 MotorId, const uint8* data, uint32 dataLen, uint8 wait,
                const uint8* prefix = nullptr, uint32 prefixLen = 0);

    // Like SetData with a free eCmd (the firmware update).
    int SendCommand(uint16 eCmd, uint16 SubCmd, uint8 GroupId, uint8 MotorId, const uint8* data,
                    uint32 dataLen, uint8 wait, const uint8* prefix = nullptr, uint32 prefixLen = 0);

    // One-way raw debug data: eCmd 255, SubCmd 0.
    int SendDebugData(uint8 GroupId, uint8 MotorId, const uint8* data, uint32 dataLen);

    bool IsConnected();
    int Reconnect();

    // Registers / unregisters a listener (not owned, no reference); null is ignored, a
    // listener is registered at most once. Not from inside a callback.
    void AddCallBack(IZtRobotMovementTCPTransferCallBack* listener);
    void RemoveCallBack(IZtRobotMovementTCPTransferCallBack* listener);

    // Fan-out to every listener in ascending pointer order.
    void OnRecvReport(const SZtRobotProtocolFrame* frame, IZtRobotMemoryBlock* payload) override;
    void OnLinkEvent(uint32 code) override;

    // The transfer (borrowed), for diagnostics and tests.
    CZtRobotMovementTCPTransfer* Transfer() { return m_transfer.Get(); }

  private:
    CZtRobotMovementTCPExecutor() = default;
    ~CZtRobotMovementTCPExecutor() override;

    CZtRobotRef<CZtRobotMovementTCPTransfer> m_transfer;
    // Its mutex is held during the fan-out.
    CZtRobotListenerSet<IZtRobotMovementTCPTransferCallBack> m_listeners;
};
