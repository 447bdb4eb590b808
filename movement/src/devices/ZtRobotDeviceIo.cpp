/*
 * Turns a device address and a typed value into executor SetData, GetData or Request calls. Values
 * are packed into fixed-size byte buffers and unpacked from them by the payload helpers. Each read
 * reports the executor's code through an optional pointer and, on any non-zero code, returns a
 * fallback instead of the bytes.
 */
#include "devices/ZtRobotDeviceIo.h"

#include <ZtRobotProtocol/ZtRobotDevicePayload.h>

#include <algorithm>
#include <cstring>

using namespace ZtRobotDevicePayload;

namespace ZtRobotDeviceIo {

int Write(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
          const uint8* data, uint32 length, bool wait)
{
    // The flag is passed as 1 or 0. Prefix() is null when prefixLength is 0, so unit addresses
    // send no finger byte.
    return executor->SetData(subCmd, address.groupId, address.motorId, data, length, wait ? 1 : 0,
                             address.Prefix(), address.prefixLength);
}

int WriteU32(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
             uint32 value)
{
    uint8 bytes[4];
    PutU32(bytes, value);
    return Write(executor, subCmd, address, bytes, sizeof(bytes));
}

int WriteF32(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
             float value)
{
    uint8 bytes[4];
    PutF32(bytes, value);
    return Write(executor, subCmd, address, bytes, sizeof(bytes));
}

int WriteF64(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
             double value)
{
    uint8 bytes[8];
    PutF64(bytes, value);
    return Write(executor, subCmd, address, bytes, sizeof(bytes));
}

int Read(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
         uint8* out, uint32 length)
{
    return executor->GetData(subCmd, address.groupId, address.motorId, out, length, address.Prefix(),
                             address.prefixLength);
}

uint32 ReadU32(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
               int* result, uint32 failValue)
{
    uint8 bytes[4] = {};
    const int code = Read(executor, subCmd, address, bytes, sizeof(bytes));
    if (result != nullptr)
        *result = code;
    // Only code 0 is success; any other code returns failValue, even if some bytes came back.
    return code == 0 ? GetU32(bytes) : failValue;
}

float ReadF32(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
              int* result)
{
    uint8 bytes[4] = {};
    const int code = Read(executor, subCmd, address, bytes, sizeof(bytes));
    if (result != nullptr)
        *result = code;
    // A failed float read cannot be told apart from a real 0.0 without checking *result.
    return code == 0 ? GetF32(bytes) : 0.0f;
}

double ReadF64(CZtRobotMovementTCPExecutor* executor, uint16 subCmd, const SZtRobotDeviceAddress& address,
               int* result)
{
    uint8 bytes[8] = {};
    const int code = Read(executor, subCmd, address, bytes, sizeof(bytes));
    if (result != nullptr)
        *result = code;
    return code == 0 ? GetF64(bytes) : 0.0;
}

void ReadVersionText(CZtRobotMovementTCPExecutor* executor, uint16 subCmd,
                     const SZtRobotDeviceAddress& address, std::string& text)
{
    Query(executor, subCmd, address, [&text](const uint8* data, uint32 length) {
        const void* zero = std::memchr(data, 0, length);
        // For a reply "1.2", a zero byte and two more bytes (length 6), used is 3; with no zero
        // byte the whole reply is kept.
        const uint32 used = zero != nullptr ? uint32(static_cast<const uint8*>(zero) - data) : length;
        text.assign(reinterpret_cast<const char*>(data), used);
    });
}

void CopyText(const char* text, char* out, uint32 size)
{
    if (out == nullptr || size == 0)
        return;
    // One byte is kept for the terminator: size 4 and "abcdef" give "abc". text must not be null,
    // since strlen reads it.
    const size_t length = std::min<size_t>(std::strlen(text), size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace ZtRobotDeviceIo
