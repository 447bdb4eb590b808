#pragma once

/// @file
/// The factory that hands out every device object.

#include <ZtRobotMovement/ZtRobotMovementDebug.h>
#include <ZtRobotMovement/ZtRobotMovementDevice.h>
#include <ZtRobotMovement/ZtRobotMovementLimbs.h>
#include <ZtRobotMovement/ZtRobotMovementUpdate.h>

/// The factory of the device objects, from ZtCreateRobotMovementFactory.
///
/// Threads: its contents never change, so every getter may be called from any thread.
/// Ownership: each getter stores the object in *out with one reference for the caller, who
/// gives it back with Release; the devices stay valid across link losses.
class IZtRobotMovementFactory : public IZtUnknown
{
  public:
    /// A limb.
    /// @param limbsId 1, 2 arms; 3 head; 4 waist; 5, 6 legs.
    /// @param out receives the limb (one reference for the caller); untouched on failure.
    /// @return false for another id.
    virtual bool GetLimbs(uint8 limbsId, IZtRobotMovementLimbs** out) = 0;
    /// The firmware update object.
    /// @param out receives it (one reference for the caller).
    /// @return whether it exists.
    virtual bool GetUpdate(IZtRobotMovementUpdate** out) = 0;
    /// The controller's own device.
    /// @param out receives it (one reference for the caller).
    /// @return whether it exists.
    virtual bool GetControlDevice(IZtRobotMovementControlDevice** out) = 0;
    /// A hand.
    /// @param handId 1 right, 2 left.
    /// @param out receives the hand (one reference for the caller); untouched on failure.
    /// @return false for another id.
    virtual bool GetHandDevice(uint8 handId, IZtRobotMovementHandDevice** out) = 0;
};
