#pragma once

// The fixed UTF-8 messages of the library's own result codes (ZtRobotMovementErrors.h).
// The table is constant: lookups are safe on any thread.

#include <ZtRobotKernel/ZtRobotTypes.h>
#include <ZtRobotMovement/ZtRobotMovementErrors.h>

namespace ZtRobotErrorCodes {

// Size of a message buffer, terminating zero included.
constexpr uint32 kMessageSize = 128;

// The message of one of the library's own codes, or null for any other code.
const char* Message(int32 code);

// Copies the message with its terminating zero into message (at least kMessageSize
// bytes). False, with message untouched, when the code is not in the table.
bool Lookup(int32 code, char* message);

} // namespace ZtRobotErrorCodes
