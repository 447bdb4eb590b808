#pragma once

// The controller itself (group 0, motor 0): its version text and protocol level, a few
// whole-controller values, and the raw debug interface.
// No lock: the cached version and level are written at creation (supervisor thread) and
// by UpdateVersion; a GetVersion racing a refresh may see a mix of old and new bytes. The
// level and whether it is known are atomic, as the supervisor may settle them late.

#include "devices/ZtRobotMovementDebugInterface.h"
#include "executor/ZtRobotMovementTCPExecutor.h"

#include <ZtRobotKernel/ZtRobotRef.h>

#include <ZtRobotMovement/ZtRobotMovementDevice.h>

#include <atomic>

class CZtRobotMovementControlDevice : public IZtRobotMovementControlDevice
{
  public:
    // How often creation asks for the controller information while its replies come back
    // garbled; a controller that does not answer is asked again in the background.
    static constexpr int kInfoAttempts = 3;

    // Reads the controller information (again while garbled); null without executor.
    static CZtRobotMovementControlDevice* Create(CZtRobotMovementTCPExecutor* executor);

    // Asks for the controller information, waiting at most timeoutMs; 0 when a whole
    // reply arrived and was stored, else the failing result (-12 for a reply shorter than
    // the version text).
    int ReadControllerInfo(uint32 timeoutMs);
    // Stores the reply of a controller information request that was sent elsewhere (the
    // supervisor asks in the background); the same result as ReadControllerInfo.
    int StoreControllerInfo(int result, IZtRobotMemoryBlock* reply);
    // A whole controller information reply has been read, so GetProtocolVersion is the
    // controller's own level and not the level-0 default.
    bool HasControllerInfo() const { return m_infoKnown.load(); }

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

    CZtRobotRef<CZtRobotMovementTCPExecutor> m_executor;
    CZtRobotRef<CZtRobotMovementControlDebugInterface> m_debug;
    char m_version[64]; // as sent, not necessarily terminated
    std::atomic<uint32> m_protocolLevel;
    std::atomic<bool> m_infoKnown;
};
