// Stores a three-pose preset in the right hand and reads it back: the SDK from C++.
// Reads the Profile.ini beside the program (or the user's or the system's one) for the
// controller's address, e.g. a ZtRobotControllerSim on 127.0.0.1.

#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotMovement/ZtRobotMovement.h>
#include <ZtRobotMovement/ZtRobotMovementReady.h>

#include <cstdio>
#include <list>

namespace {

int Report(const char* what, int code)
{
    char text[128] = {};
    if (!VaRARavovMovementGetErrorCode(code, text))
        std::snprintf(text, sizeof(text), "the controller's code");
    std::fprintf(stderr, "%s failed: %d (%s)\n", what, code, text);
    return 1;
}

int Run(CZtRobotMovementReadyWaiter& ready)
{
    ZtCreateRobotRegisterSysCB(&ready);
    if (!ready.Wait(10000)) {
        std::fprintf(stderr, "no controller within 10 s at the address in %s\n",
                     ZtRobotMovementGetProfilePath());
        return 1;
    }

    // Every object handed out carries one reference for us; the holders give it back.
    CZtRobotRef<IZtRobotMovementFactory> factory;
    CZtRobotRef<IZtRobotMovementHandDevice> right;
    if (!ZtCreateRobotMovementFactory(factory.Put()) || !factory->GetHandDevice(1, right.Put()))
        return Report("getting the right hand", ZT_MOVEMENT_ERR_INIT);
    if (int code = right->Enable(true); code != 0)
        return Report("enabling the hand", code);

    // Joint values in degrees x 10, thumb bend first; each pose held for its delay.
    const std::list<SZtRobotHandPose> poses = {
        {{0, 0, 0, 0, 0, 0, 0}, 400},
        {{450, 600, 600, 600, 600, 200, 300}, 400},
        {{900, 1700, 1700, 1700, 1700, 400, 600}, 600},
    };
    if (int code = right->SendPresetData(poses); code != 0)
        return Report("sending the preset", code);
    std::list<SZtRobotHandPose> stored;
    if (int code = right->GetPresetData(stored); code != 0)
        return Report("reading the preset back", code);
    std::printf("the right hand stores %zu poses\n", stored.size());
    return stored.size() == poses.size() ? 0 : 1;
}

} // namespace

int main()
{
    CZtRobotMovementReadyWaiter ready; // the library borrows it until ZtRobotMovementUninit
    ZtRobotMovementInit();
    const int result = Run(ready); // releases every object before the library stops
    ZtRobotMovementUninit();
    return result;
}
