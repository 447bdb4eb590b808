#pragma once

// Firmware update of one unit: the controller, a hand or a joint of a limb.

#include <ZtRobotMovement/ZtRobotMovementDevice.h>

// Progress of an update, called on the thread that runs UpdateFirmware.
class IZtRobotMovementUpdateCallBack
{
  public:
    virtual void OnUpdateBegin() = 0;
    // progress: 0 before the transfer, the sent fraction (0..1) during it, 100 with the
    // end-of-transfer texts; text is UTF-8 and may be empty.
    virtual void OnUpdateProgress(float progress, const char* text) = 0;
    virtual void OnUpdateEnd(const int& result) = 0;

  protected:
    ~IZtRobotMovementUpdateCallBack() {}
};

// A progress callback that can also stop an update; UpdateFirmware finds it by a run-time
// cast of the callback it is given. StopRequested is asked on the updating thread before
// the transfer starts and before every block: once it answers true, the transfer ends
// without its end-of-transfer step (so the unit never installs a partial image; it stays
// in upgrade mode until the next update or its restart), OnUpdateEnd is not called, and
// UpdateFirmware returns ZT_MOVEMENT_ERR_UNKNOWN.
class IZtRobotMovementUpdateStoppable : public IZtRobotMovementUpdateCallBack
{
  public:
    virtual bool StopRequested() = 0;

  protected:
    ~IZtRobotMovementUpdateStoppable() {}
};

// Not thread-safe: one update at a time, on one thread.
class IZtRobotMovementUpdate : public IZtUnknown
{
  public:
    // Selects the unit; -1 when one is selected already or the device cannot be updated.
    virtual int BeginUpdate(IZtRobotMovementDevice* device) = 0;
    virtual int EndUpdate() = 0;
    // Blocks for the whole update (minutes for large files). callback may be null.
    virtual int UpdateFirmware(uint32 mode, const char* path, IZtRobotMovementUpdateCallBack* callback) = 0;
};
