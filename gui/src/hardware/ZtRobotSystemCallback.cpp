// ZtRobotSystemCallback: the library's system states as a signal.
#include "ZtRobotSystemCallback.h"

void ZtRobotSystemCallback::OnSystemState(int state)
{
    emit systemStateReported(state);
}
