#pragma once

// The controller itself (group 0, motor 0): its version text and protocol level, a few
// whole-controller values, and the raw debug interface.
// No lock: the cached version and level are written at creation (supervisor thread) and
// by UpdateVersion; a GetVersion racing a refresh may see a mix of old and new bytes.

#include "devices/ZtRobotMovementDebugInterface.h"
#include "executor/ZtRobotMovementTCPExecutor.h"

#include <ZtRobotMovement/ZtRobotMovementDevice.h>

class CZtRobotMovementControlDevice : public IZtRobotMovementControlDevice
{
  public:
    // Reads the controller information once; null without executor.
    static CZtRobotMovementControlDevice* Create(CZtRobotMovementTCPExecutor* executor);

    int GetDeviceType() override;
    void GetVersion(char out[64]) override;
    void UpdateVersion() override;
    uint32 GetState(int* result) override;
    uint32 GetProtocolVersion() override;
    int SetControlValue(uint32 value) override;
    uint32 GetControlValue(int* result) override;
    int SendSystemCommand(uint32 value) override;
    bool GetDebugInterface(IZtRobotMovementControlDebugInterface** out) override;

  private:
    explicit CZtRobotMovementControlDevice(CZtRobotMovementTCPExecutor* executor);
    ~CZtRobotMovementControlDevice() override;

    CZtRobotMovementTCPExecutor* m_executor;
    CZtRobotMovementControlDebugInterface* m_debug; // owned
    char m_version[64];                             // as sent, not necessarily terminated
    uint32 m_protocolLevel;
};
