#pragma once

// The request shapes every device object uses: one address (group, motor and the optional
// one-byte finger prefix) and typed reads and writes through the executor. Stateless;
// safe on any thread.

#include "executor/ZtRobotMovementTCPExecutor.h"

#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

#include <string>

struct SZtRobotDeviceAddress
{
    uint8 groupId;
    uint8 motorId;
    uint8 prefix[1]; // finger id, when prefixLength is 1
    uint32 prefixLength;

    static SZtRobotDeviceAddress Unit(uint8 groupId, uint8 motorId) { return {groupId, motorId, {0}, 0}; }
    static SZtRobotDeviceAddress Finger(uint8 handId, uint8 motorId, uint8 fingerId)
    {
        return {handId, motorId, {fingerId}, 1};
    }
    const uint8* Prefix() const { return prefixLength != 0 ? prefix : nullptr; }
};

namespace ZtRobotDeviceIo {

// Writes (eCmd 1), waiting up to the reply time-out unless wait is false.
int Write(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
          const uint8* data, uint32 length, bool wait = true);
int WriteU32(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
             uint32 value);
int WriteF32(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
             float value);
int WriteF64(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
             double value);

// Reads exactly length bytes (eCmd 2); -12 when the reply is shorter.
int Read(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
         uint8* out, uint32 length);

// Typed reads: the value, or failValue when the read failed; the code goes to *result.
uint32 ReadU32(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
               int* result, uint32 failValue);
float ReadF32(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
              int* result);
double ReadF64(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
               int* result);

// A request (eCmd 2) whose reply data goes to the handler as (data, length); returns the
// request's code. The handler is not called without reply data.
template <class THandler>
int Query(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
          THandler&& handler);

// Reads a version text: a non-empty reply up to its first zero byte replaces text.
void ReadVersionText(CZtRobotMovementTCPExecutor* executor, uint16 subCmd,
                     const SZtRobotDeviceAddress& address, std::string& text);

// Copies text into a buffer of size bytes, cut to size - 1 and always terminated.
void CopyText(const char* text, char* out, uint32 size);

} // namespace ZtRobotDeviceIo

template <class THandler>
int ZtRobotDeviceIo::Query(CZtRobotMovementTCPExecutor* executor, uint16 subCmd,
                           const SZtRobotDeviceAddress& address, THandler&& handler)
{
    CZtRobotRef<IZtRobotMemoryBlock> reply;
    const int result = executor->Request(ZT_CMD_GET, subCmd, address.groupId, address.motorId, nullptr, 0,
                                         reply.Put(), address.Prefix(), address.prefixLength);
    if (reply) {
        uint32 length = 0;
        const uint8* data = reply->GetBuffer(&length);
        if (length != 0)
            handler(data, length);
    }
    return result;
}
