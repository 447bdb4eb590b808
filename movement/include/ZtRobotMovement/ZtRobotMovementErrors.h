#pragma once

// The library's own result codes. Every call that talks to the controller returns 0 or
// one of these; VaRARavovMovementGetErrorCode gives each its fixed UTF-8 message. Any
// other non-zero value is the controller's own code, passed through unchanged.

#include <stdint.h>

enum EZtRobotMovementError : int32_t
{
    ZT_MOVEMENT_OK = 0,
    ZT_MOVEMENT_ERR_UNKNOWN = -1,
    ZT_MOVEMENT_ERR_SEND_BUFFER_EMPTY = -2,
    ZT_MOVEMENT_ERR_NETWORK = -3,
    ZT_MOVEMENT_ERR_INIT = -4,
    ZT_MOVEMENT_ERR_CONNECT = -5,
    ZT_MOVEMENT_ERR_TIMEOUT = -6,
    ZT_MOVEMENT_ERR_LINK_DOWN = -7,
    ZT_MOVEMENT_ERR_FRAMING = -8,
    ZT_MOVEMENT_ERR_NO_BLOCK = -9,
    ZT_MOVEMENT_ERR_FILE_ARGUMENT = -10,
    ZT_MOVEMENT_ERR_FILE = -11,
    ZT_MOVEMENT_ERR_LENGTH_MISMATCH = -12,
    ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT = -13,
    ZT_MOVEMENT_ERR_UPGRADE_STATE = -14,
    ZT_MOVEMENT_ERR_FILE_OPEN = -15,
    ZT_MOVEMENT_ERR_NULL_ARGUMENT = -16,
    ZT_MOVEMENT_ERR_READBACK_MISMATCH = -17,
    ZT_MOVEMENT_ERR_OUT_OF_RANGE = -18,
    ZT_MOVEMENT_ERR_MOTOR_DISABLED = -19,
    ZT_MOVEMENT_ERR_NOT_SUPPORTED = -20,
    ZT_MOVEMENT_ERR_UNSUPPORTED_MOTOR = -21,
    ZT_MOVEMENT_ERR_APPLICATION_TIMEOUT = -1000,
};
