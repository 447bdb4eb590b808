#pragma once

// Hands out the device objects made when the system became ready. Its contents never
// change, so every getter is safe on any thread (only reference counts are touched).

#include <ZtRobotMovement/ZtRobotMovementFactory.h>

class CZtRobotMovementFactory : public IZtRobotMovementFactory
{
  public:
    static constexpr int kLimbsSlots = 7; // indexed by limbs id; entry 0 stays empty
    static constexpr int kHandSlots = 2;  // right hand (id 1), left hand (id 2)

    // Takes its own reference to every non-null object.
    CZtRobotMovementFactory(IZtRobotMovementUpdate* update, IZtRobotMovementLimbs* const limbs[kLimbsSlots],
                            IZtRobotMovementControlDevice* control,
                            IZtRobotMovementHandDevice* const hands[kHandSlots]);

    bool GetLimbs(uint8 limbsId, IZtRobotMovementLimbs** out) override;
    bool GetUpdate(IZtRobotMovementUpdate** out) override;
    bool GetControlDevice(IZtRobotMovementControlDevice** out) override;
    bool GetHandDevice(uint8 handId, IZtRobotMovementHandDevice** out) override;

  private:
    ~CZtRobotMovementFactory() override;

    IZtRobotMovementLimbs* m_limbs[kLimbsSlots];
    IZtRobotMovementUpdate* m_update;
    IZtRobotMovementControlDevice* m_control;
    IZtRobotMovementHandDevice* m_hands[kHandSlots];
};
