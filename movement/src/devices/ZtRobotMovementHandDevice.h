/*
 * Declares the hand device, a unit addressed by its group whose finger objects are made in the
 * constructor and kept for the object's life. Private helpers serve the paired set and get calls
 * for finger values and the commands that carry no data.
 */
#pragma once

// A dexterous hand (group = hand id, motor 8) and its seven fingers.
// No lock: any thread may call; the cached version text is filled by the first caller.

#include "devices/ZtRobotDeviceIo.h"
#include "executor/ZtRobotMovementTCPExecutor.h"

#include <ZtRobotKernel/ZtRobotRef.h>

#include <ZtRobotMovement/ZtRobotMovementDevice.h>

#include <string>
#include <vector>

class CZtRobotMovementHandDevice : public IZtRobotMovementHandDevice
{
  public:
    // Null without executor.
    static CZtRobotMovementHandDevice* Create(uint8 handId, CZtRobotMovementTCPExecutor* executor);

    int GetDeviceType() override;
    void GetVersion(char out[64]) override;
    void UpdateVersion() override;
    uint32 GetState(int* result) override;
    uint8 GetGroupId() override;
    int GetName(char out[256]) override;
    int Enable(bool enable) override;
    bool IsEnabled(int* result) override;
    int GetFingerCount() override;
    int GetFinger(int index, IZtRobotMovementHandFinger** out) override;
    int SetSwitch2005(bool on) override;
    bool GetSwitch2005(int* result) override;
    int SetFingerPosition(const uint16 value[7], bool wait) override;
    int GetFingerPosition(uint16 value[7]) override;
    int SetFingerValues2003(const uint16 value[7]) override;
    int GetFingerValues2003(uint16 value[7]) override;
    int Command19() override;
    int Command2004() override;
    int Command9() override;
    int SetFloat21(float value) override;
    float GetFloat21(int* result) override;
    int SetSwitch20(bool on) override;
    int SendPresetData(const std::list<SZtRobotHandPose>& poses) override;
    int GetPresetData(std::list<SZtRobotHandPose>& poses) override;
    int ClearPresetData() override;

    // Name text for hand id 1 or 2, and empty for any other id; it is static, so it needs no
    // device.
    static const char* HandName(uint8 handId);

  private:
    // Private, like the destructor, so objects come only from Create.
    CZtRobotMovementHandDevice(uint8 handId, CZtRobotMovementTCPExecutor* executor);
    ~CZtRobotMovementHandDevice() override;

    // Shared by the position calls and the 2003 calls, which differ only in sub-command and, for
    // sets, in whether they wait.
    int SendFingerValues(uint16 subCmd, const uint16 value[7], bool wait);
    int ReadFingerValues(uint16 subCmd, uint16 value[7]);
    int WriteNoData(uint16 subCmd);

    uint32 m_flags; // bit 0: version text read
    CZtRobotRef<CZtRobotMovementTCPExecutor> m_executor;
    SZtRobotDeviceAddress m_address;
    std::string m_version;
    std::vector<CZtRobotRef<IZtRobotMovementHandFinger>> m_fingers; // index = finger id - 1
};
