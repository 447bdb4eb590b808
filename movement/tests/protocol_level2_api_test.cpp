// Record forms against a controller of protocol level 2.

#include <ZtRobotKernel/ZtRobotTypes.h>

namespace {
constexpr uint32 kProtocolLevel = 2;
}

#include "ProtocolLevelCases.h"
