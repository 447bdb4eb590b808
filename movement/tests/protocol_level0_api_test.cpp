// Record forms against a controller of protocol level 0.

#include <ZtRobotKernel/ZtRobotTypes.h>

namespace {
constexpr uint32 kProtocolLevel = 0;
}

#include "ProtocolLevelCases.h"
