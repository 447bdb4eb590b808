#pragma once

// Debug interfaces: per-motor tuning records and limits (joints and fingers), and the
// controller's raw debug traffic.

#include "devices/ZtRobotDeviceIo.h"
#include "executor/ZtRobotListenerSet.h"
#include "executor/ZtRobotMovementTCPExecutor.h"

#include <ZtRobotKernel/ZtRobotRef.h>

#include <ZtRobotMovement/ZtRobotMovementDebug.h>
#include <ZtRobotProtocol/ZtRobotCommands.h>
#include <ZtRobotProtocol/ZtRobotDevicePayload.h>

// Debug interface of a joint of a limbs object. No lock: the caches belong to whichever
// thread calls (see the interface).
class CZtRobotMovementMotorDebugInterface : public IZtRobotMovementMotorDebugInterface
{
  public:
    // Reads every record once; read failures leave the caches zero. Null without executor.
    static CZtRobotMovementMotorDebugInterface* Create(uint8 groupId, uint8 motorId,
                                                       CZtRobotMovementTCPExecutor* executor);

    int SetPidParam(const SZtRobotPidParam* param) override;
    int GetPidParam(SZtRobotPidParam* out) override;
    int SetMotorParam14(const uint8 record[16]) override;
    int GetMotorParam14(uint8 out[16]) override;
    int SetMotorParam13(const uint8 record[10]) override;
    int GetMotorParam13(uint8 out[10]) override;
    int ResetLimit() override;
    int SetLimitFromPosition16() override;
    int SetLimitFromPosition17() override;
    int GetLimit(double out[2]) override;
    int SetLimit(const double in[2]) override;
    double GetLimitValue3() override;

  protected:
    CZtRobotMovementMotorDebugInterface(const SZtRobotDeviceAddress& address,
                                        const SZtRobotMotorDebugCommands& commands,
                                        CZtRobotMovementTCPExecutor* executor);
    ~CZtRobotMovementMotorDebugInterface() override;

    // The finger variant traces its PID and limit reads.
    virtual void OnPidRead(int /*result*/) {}
    virtual void OnLimitsRead(int /*result*/) {}

    void ReadAll();

  private:
    int ReadPid();
    int ReadLimits();
    int SetLimitFromPosition(uint16 writeCommand);

    CZtRobotRef<CZtRobotMovementTCPExecutor> m_executor;
    SZtRobotDeviceAddress m_address;
    SZtRobotMotorDebugCommands m_commands;
    SZtRobotPidParam m_pid;
    uint8 m_param13[ZtRobotDevicePayload::kMotorParam13Size];
    uint8 m_param14[ZtRobotDevicePayload::kMotorParamSize];
    double m_limits[ZtRobotDevicePayload::kLimitCount];
};

// Debug interface of one finger of a hand: finger sub-commands with the finger id in
// front of the data; traces its PID and limit reads.
class CZtRobotMovementHandFingerDebugInterface : public CZtRobotMovementMotorDebugInterface
{
  public:
    static CZtRobotMovementHandFingerDebugInterface* Create(uint8 handId, uint8 motorId, uint8 fingerId,
                                                            CZtRobotMovementTCPExecutor* executor);

  protected:
    using CZtRobotMovementMotorDebugInterface::CZtRobotMovementMotorDebugInterface;
    void OnPidRead(int result) override;
    void OnLimitsRead(int result) override;
};

// The controller's raw debug traffic. Thread-safe: OnRecvReport runs on the link's receive
// thread and calls listeners with the listener set's mutex held.
class CZtRobotMovementControlDebugInterface : public IZtRobotMovementControlDebugInterface,
                                              public IZtRobotMovementTCPTransferCallBack
{
  public:
    // Registers with the executor as a report listener. Null without executor.
    static CZtRobotMovementControlDebugInterface* Create(CZtRobotMovementTCPExecutor* executor);

    int SendDebugData(uint8 groupId, uint8 motorId, const uint8* data, uint32 length) override;
    void RegisterNotify(IZtRobotMovementDebugNotify* listener) override;
    void UnregisterNotify(IZtRobotMovementDebugNotify* listener) override;

    void OnRecvReport(const SZtRobotProtocolFrame* frame, IZtRobotMemoryBlock* payload) override;
    void OnLinkEvent(uint32 code) override;

  private:
    explicit CZtRobotMovementControlDebugInterface(CZtRobotMovementTCPExecutor* executor);
    ~CZtRobotMovementControlDebugInterface() override;

    CZtRobotRef<CZtRobotMovementTCPExecutor> m_executor;
    CZtRobotListenerSet<IZtRobotMovementDebugNotify> m_listeners;
};
