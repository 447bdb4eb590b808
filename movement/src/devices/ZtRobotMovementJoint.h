#pragma once

// Single motors: the joints of limbs objects and the fingers of hands. Both offer the same
// operations and differ in addressing and sub-command numbers.
//
// No lock: requests are independent and may come from any thread; the lazy caches
// (version text, joint information, debug interface) are filled by the first caller.

#include "devices/ZtRobotDeviceIo.h"
#include "executor/ZtRobotMovementTCPExecutor.h"

#include <ZtRobotKernel/ZtRobotRef.h>

#include <ZtRobotMovement/ZtRobotMovementDebug.h>
#include <ZtRobotMovement/ZtRobotMovementDevice.h>
#include <ZtRobotProtocol/ZtRobotCommands.h>

#include <string>

// The operations shared by joints and fingers; TInterface is the interface handed out.
template <class TInterface> class CZtRobotMovementMotorBase : public TInterface
{
  public:
    void GetVersion(char out[64]) override;
    void UpdateVersion() override;
    uint32 GetState(int* result) override;
    SZtRobotJointInfo GetJointInfo() override;
    void GetDebugInterface(IZtRobotMovementMotorDebugInterface** out) override;
    int Enable(bool enable) override;
    bool IsEnabled(int* result) override;
    int SetValue3(double value) override;
    int SetPosition(double value) override;
    double GetPosition(int* result) override;
    int SetValue4(double value) override;
    double GetValue4(int* result) override;
    int Command6() override;
    int SetValue10(double value) override;
    double GetValue10(int* result) override;
    int SetValue11(double value) override;
    double GetValue11(int* result) override;
    int Command9() override;
    int Command19() override;
    int SetSwitch20(bool on) override;
    int SetFloat21(float value) override;
    float GetFloat21(int* result) override;
    int SetSwitch22(bool on) override;
    bool GetSwitch22(int* result) override;

  protected:
    CZtRobotMovementMotorBase(const SZtRobotDeviceAddress& address, const SZtRobotMotorCommands& commands,
                              CZtRobotMovementTCPExecutor* executor);
    ~CZtRobotMovementMotorBase() override;

    virtual IZtRobotMovementMotorDebugInterface* CreateDebugInterface() = 0;
    // The joint kind written into the joint information (0 for fingers).
    virtual uint32 JointKind() = 0;

    enum : uint32
    {
        kJointInfoRead = 1u << 0,
        kVersionRead = 1u << 1,
    };

    uint32 m_flags;
    SZtRobotDeviceAddress m_address;
    SZtRobotMotorCommands m_commands;
    CZtRobotRef<CZtRobotMovementTCPExecutor> m_executor;
    CZtRobotRef<IZtRobotMovementMotorDebugInterface> m_debug; // made on first use
    std::string m_version;
    SZtRobotJointInfo m_jointInfo;

  private:
    int WriteNoData(uint16 subCmd);
    IZtRobotMovementMotorDebugInterface* DebugInterface();
};

// A joint of a limbs object: (limbs group, motor id), motor-level sub-commands.
class CZtRobotMovementJoint : public CZtRobotMovementMotorBase<IZtRobotMovementJoint>
{
  public:
    // The group id is the owner's; it is kept here so that a joint a caller still holds
    // stays usable after its limbs object is gone. Null without executor.
    static CZtRobotMovementJoint* Create(uint8 motorId, uint8 groupId, IZtRobotMovementLimbs* owner,
                                         CZtRobotMovementTCPExecutor* executor);

    int GetDeviceType() override;
    uint8 GetMotorId() override;
    IZtRobotMovementLimbs* GetLimbs() override;
    int GetName(char out[256]) override;

    // Called by the owner when it is destroyed: GetLimbs answers null from then on.
    void DetachOwner();

    // Joint name and kind tables, by [group id][motor id].
    static const char* JointName(uint8 groupId, uint8 motorId);
    static uint32 JointKindOf(uint8 groupId, uint8 motorId);

  protected:
    IZtRobotMovementMotorDebugInterface* CreateDebugInterface() override;
    uint32 JointKind() override;

  private:
    CZtRobotMovementJoint(uint8 motorId, uint8 groupId, IZtRobotMovementLimbs* owner,
                          CZtRobotMovementTCPExecutor* executor);

    IZtRobotMovementLimbs* m_owner; // not counted; cleared by DetachOwner
};

// A finger of a hand: (hand id, motor 8), finger sub-commands, finger id prefix.
class CZtRobotMovementHandFinger : public CZtRobotMovementMotorBase<IZtRobotMovementHandFinger>
{
  public:
    // Null without executor.
    static CZtRobotMovementHandFinger* Create(uint8 handId, uint8 fingerId,
                                              CZtRobotMovementTCPExecutor* executor);

    int GetDeviceType() override;
    uint8 GetMotorId() override;
    IZtRobotMovementLimbs* GetLimbs() override;
    int GetName(char out[256]) override;

    static const char* FingerName(uint8 fingerId);

  protected:
    IZtRobotMovementMotorDebugInterface* CreateDebugInterface() override;
    uint32 JointKind() override;

  private:
    CZtRobotMovementHandFinger(uint8 handId, uint8 fingerId, CZtRobotMovementTCPExecutor* executor);
};
