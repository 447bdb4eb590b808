/*
 * Holds one counted reference to each device object given at construction and releases those
 * references on destruction. Getters hand out an extra reference through HandOut, and ids are
 * checked before any slot is touched.
 */
#include "devices/ZtRobotMovementFactory.h"

namespace {

template <class T> T* Hold(T* object)
{
    if (object != nullptr)
        object->AddRef();
    return object;
}

template <class T> void Drop(T* object)
{
    if (object != nullptr)
        object->Release();
}

// Returns false when out is null, with no reference taken, and also when the slot is empty, in
// which case *out is set to null.
template <class T> bool HandOut(T* object, T** out)
{
    if (out == nullptr)
        return false;
    *out = Hold(object);
    return object != nullptr;
}

} // namespace

CZtRobotMovementFactory::CZtRobotMovementFactory(IZtRobotMovementUpdate* update,
                                                 IZtRobotMovementLimbs* const limbs[kLimbsSlots],
                                                 IZtRobotMovementControlDevice* control,
                                                 IZtRobotMovementHandDevice* const hands[kHandSlots])
    : m_limbs(), m_update(Hold(update)), m_control(Hold(control)), m_hands()
{
    // Starts at 1 because limbs ids start at 1. The destructor skips slot 0 too, so that slot is
    // never held or dropped.
    for (int i = 1; i < kLimbsSlots; ++i)
        m_limbs[i] = Hold(limbs[i]);
    for (int i = 0; i < kHandSlots; ++i)
        m_hands[i] = Hold(hands[i]);
}

CZtRobotMovementFactory::~CZtRobotMovementFactory()
{
    Drop(m_update);
    Drop(m_control);
    for (int i = 1; i < kLimbsSlots; ++i)
        Drop(m_limbs[i]);
    for (int i = 0; i < kHandSlots; ++i)
        Drop(m_hands[i]);
}

bool CZtRobotMovementFactory::GetLimbs(uint8 limbsId, IZtRobotMovementLimbs** out)
{
    if (limbsId < 1 || limbsId >= kLimbsSlots)
        return false;
    return HandOut(m_limbs[limbsId], out);
}

bool CZtRobotMovementFactory::GetUpdate(IZtRobotMovementUpdate** out)
{
    return HandOut(m_update, out);
}

bool CZtRobotMovementFactory::GetControlDevice(IZtRobotMovementControlDevice** out)
{
    return HandOut(m_control, out);
}

bool CZtRobotMovementFactory::GetHandDevice(uint8 handId, IZtRobotMovementHandDevice** out)
{
    // Hand ids 1 and 2 map to slots 0 and 1; an id of 0 or 3 returns false and leaves *out
    // untouched.
    if (handId < 1 || handId > kHandSlots)
        return false;
    return HandOut(m_hands[handId - 1], out);
}
