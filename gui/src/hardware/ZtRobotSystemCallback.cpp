#include "ZtRobotSystemCallback.h"

#include "ZtRobotHardwareInterface.h"

void ZtRobotSystemCallback::OnSystemState(int state)
{
    if (m_target)
        m_target->onSystemState(state);
}
