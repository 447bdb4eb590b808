#pragma once

#include <ZtRobotMovement/ZtRobotMovement.h>

class ZtRobotHardwareInterface;

// The system callback the movement library borrows: forwards every state to the hardware
// interface. Called on the library's supervisor thread (or on the registering thread for
// the immediate ready state); the target only logs, emits signals and clears an atomic flag.
class ZtRobotSystemCallback : public IZtRobotMovementSysCallBack
{
  public:
    explicit ZtRobotSystemCallback(ZtRobotHardwareInterface* target) : m_target(target) {}
    ~ZtRobotSystemCallback() override = default;

    void OnSystemState(int state) override;

  private:
    ZtRobotHardwareInterface* m_target; // not owned; null forwards nothing
};
