#pragma once

// The factory that hands out every device object. Its contents never change, so its
// getters may be called from any thread.

#include <ZtRobotMovement/ZtRobotMovementDebug.h>
#include <ZtRobotMovement/ZtRobotMovementDevice.h>
#include <ZtRobotMovement/ZtRobotMovementLimbs.h>
#include <ZtRobotMovement/ZtRobotMovementUpdate.h>

// Each getter stores the object in *out with a reference for the caller and returns
// whether it is not null.
class IZtRobotMovementFactory : public IZtUnknown
{
  public:
    // limbsId 1..6 (1, 2 arms; 3 head; 4 waist; 5, 6 legs); other ids: false, *out untouched.
    virtual bool GetLimbs(uint8 limbsId, IZtRobotMovementLimbs** out) = 0;
    virtual bool GetUpdate(IZtRobotMovementUpdate** out) = 0;
    virtual bool GetControlDevice(IZtRobotMovementControlDevice** out) = 0;
    // handId 1 right, 2 left; other ids: false, *out untouched.
    virtual bool GetHandDevice(uint8 handId, IZtRobotMovementHandDevice** out) = 0;
};
