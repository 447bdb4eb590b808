// Uses the installed kernel the way a host program does: a factory, one reference, Release.
#include <ZtRobotKernel/ZtRobotObject.h>

#include <cstdio>

int main()
{
    CZtRobotObject* nothing = CZtRobotObject::CreateObjectFromGUID("00000000-0000-0000-0000-000000000000");
    std::printf("kernel consumer: base class creates %s\n",
                nothing == nullptr ? "nothing (as it should)" : "an object");
    return nothing == nullptr ? 0 : 1;
}
