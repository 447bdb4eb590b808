#pragma once

/// @file
/// Firmware update of one unit: the controller, a hand or a joint of a limb.

#include <ZtRobotMovement/ZtRobotMovementDevice.h>

/// Progress of an update, implemented and owned by the host.
/// Threads: called on the thread that runs IZtRobotMovementUpdate::UpdateFirmware.
class IZtRobotMovementUpdateCallBack
{
  public:
    /// The update starts.
    virtual void OnUpdateBegin() = 0;
    /// The update moved on.
    /// @param progress 0 before the transfer, the sent fraction (0..1) during it, 100 with
    ///        the end-of-transfer texts.
    /// @param text UTF-8, may be empty; valid during the call.
    virtual void OnUpdateProgress(float progress, const char* text) = 0;
    /// The update ended.
    /// @param result 0 or an error code (EZtRobotMovementError or the unit's).
    virtual void OnUpdateEnd(const int& result) = 0;

  protected:
    /// Not deleted through this interface: the host owns the callback.
    ~IZtRobotMovementUpdateCallBack() {}
};

/// A progress callback that can also stop an update; UpdateFirmware finds it by a run-time
/// cast of the callback it is given. Once StopRequested answers true, the transfer ends
/// without its end-of-transfer step (so the unit never installs a partial image; it stays
/// in upgrade mode until the next update or its restart), OnUpdateEnd is not called, and
/// UpdateFirmware returns ZT_MOVEMENT_ERR_UNKNOWN.
class IZtRobotMovementUpdateStoppable : public IZtRobotMovementUpdateCallBack
{
  public:
    /// Asked on the updating thread before the transfer starts and before every block.
    /// @return true to stop the update.
    virtual bool StopRequested() = 0;

  protected:
    /// Not deleted through this interface: the host owns the callback.
    ~IZtRobotMovementUpdateStoppable() {}
};

/// The firmware update object, from IZtRobotMovementFactory::GetUpdate.
///
/// Threads: not thread-safe: one update at a time, on one thread.
/// Ownership: handed out with one reference for the caller; give it back with Release.
class IZtRobotMovementUpdate : public IZtUnknown
{
  public:
    /// Selects the unit to update.
    /// @param device the controller, a hand or a joint; the update object holds its own
    ///        reference until EndUpdate.
    /// @return 0; -1 when one is selected already or the device cannot be updated.
    virtual int BeginUpdate(IZtRobotMovementDevice* device) = 0;
    /// Forgets the selected unit.
    /// @return 0 or an error code.
    virtual int EndUpdate() = 0;
    /// Sends a firmware image to the selected unit; blocks for the whole update (minutes for
    /// large files).
    /// @param mode 1 directly, 2 through the unit's boot loader.
    /// @param path the image file (the caller's text, read during the call).
    /// @param callback told of the progress, borrowed for the call; may be null.
    /// @return 0 or an error code.
    virtual int UpdateFirmware(uint32 mode, const char* path, IZtRobotMovementUpdateCallBack* callback) = 0;
};
