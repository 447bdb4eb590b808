// Record forms against a controller of protocol level 1.

#include <ZtRobotKernel/ZtRobotTypes.h>

namespace {
constexpr uint32 kProtocolLevel = 1;
}

#include "ProtocolLevelCases.h"
