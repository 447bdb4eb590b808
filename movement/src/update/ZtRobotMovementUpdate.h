#pragma once

// Firmware update of one unit: upgrade mode, the file in 32-byte blocks, its MD5 digest,
// then the unit's restart into its application.
// Not thread-safe: one update at a time; callbacks run on the thread that calls
// UpdateFirmware.

#include "executor/ZtRobotMovementTCPExecutor.h"

#include <ZtRobotKernel/ZtRobotRef.h>

#include <ZtRobotMovement/ZtRobotMovementUpdate.h>
#include <ZtRobotProtocol/ZtRobotDevicePayload.h>

#include <cstdio>

class CZtRobotMovementUpdate : public IZtRobotMovementUpdate
{
  public:
    static constexpr uint32 kBlockSize = ZtRobotDevicePayload::kUpdateMaxBlockSize;
    static constexpr uint32 kFileNameSize = ZtRobotDevicePayload::kUpdateFileNameSize;
    static constexpr uint32 kRunModeWaitMs = 20000;

    // Null without executor.
    static CZtRobotMovementUpdate* Create(CZtRobotMovementTCPExecutor* executor);

    int BeginUpdate(IZtRobotMovementDevice* device) override;
    int EndUpdate() override;
    int UpdateFirmware(uint32 mode, const char* path, IZtRobotMovementUpdateCallBack* callback) override;

    // The 32-byte file name field: the part behind the last '\\' or '/', zero padded, or
    // its first 32 bytes without terminator.
    static void FileNameField(const char* path, uint8 out[kFileNameSize]);

  private:
    explicit CZtRobotMovementUpdate(CZtRobotMovementTCPExecutor* executor);
    ~CZtRobotMovementUpdate() override;

    int Send(uint16 subCmd, const uint8* data, uint32 length);
    // The unit's upgrade state, or -1 when the query failed.
    int32 QueryUpgradeState();
    int WaitForRunMode(uint32 wanted, float progress, uint32 limitMs,
                       IZtRobotMovementUpdateCallBack* callback);
    int Transfer(FILE* file, uint64 size, IZtRobotMovementUpdateCallBack* callback);

    IZtRobotMovementDevice* m_device; // not counted
    CZtRobotRef<CZtRobotMovementTCPExecutor> m_executor;
    uint8 m_group;
    uint8 m_motor;
};
