/*
 * Maps the library's result codes to fixed messages by a linear search of a constant table. Lookup
 * builds on Message and copies the text into a caller's buffer.
 */
#include "errors/ZtRobotErrorCodes.h"

#include <cstring>

namespace ZtRobotErrorCodes {

namespace {

struct SZtErrorRow
{
    int32 code;
    const char* message;
};

// In code order as the operator's documentation lists them; -1000 last.
constexpr SZtErrorRow kRows[] = {
    {ZT_MOVEMENT_OK, "正常"},
    {ZT_MOVEMENT_ERR_UNKNOWN, "未知错误"},
    {ZT_MOVEMENT_ERR_SEND_BUFFER_EMPTY, "发送Buffer为空"},
    {ZT_MOVEMENT_ERR_NETWORK, "网络错误，准备断开"},
    {ZT_MOVEMENT_ERR_INIT, "初始化失败"},
    {ZT_MOVEMENT_ERR_CONNECT, "网络链接失败"},
    {ZT_MOVEMENT_ERR_TIMEOUT, "接收协议超时"},
    {ZT_MOVEMENT_ERR_LINK_DOWN, "TCP断开"},
    {ZT_MOVEMENT_ERR_FRAMING, "TCP没有找到对应指令"},
    {ZT_MOVEMENT_ERR_NO_BLOCK, "TCP申请内存失败"},
    {ZT_MOVEMENT_ERR_FILE_ARGUMENT, "无效的文件参数"},
    {ZT_MOVEMENT_ERR_FILE, "无效的文件"},
    {ZT_MOVEMENT_ERR_LENGTH_MISMATCH, "收到的数据长度不匹配"},
    {ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT, "等待系统超时"},
    {ZT_MOVEMENT_ERR_UPGRADE_STATE, "升级系统状态错误"},
    {ZT_MOVEMENT_ERR_FILE_OPEN, "文件打开失败"},
    {ZT_MOVEMENT_ERR_NULL_ARGUMENT, "参数为空指针"},
    {ZT_MOVEMENT_ERR_READBACK_MISMATCH, "配置下去的值和获取的值不匹配"},
    {ZT_MOVEMENT_ERR_OUT_OF_RANGE, "超出了范围"},
    {ZT_MOVEMENT_ERR_MOTOR_DISABLED, "电机在禁用状态"},
    {ZT_MOVEMENT_ERR_NOT_SUPPORTED, "不支持"},
    {ZT_MOVEMENT_ERR_UNSUPPORTED_MOTOR, "不支持的电机"},
    {ZT_MOVEMENT_ERR_APPLICATION_TIMEOUT, "应用超时"},
};

} // namespace

const char* Message(int32 code)
{
    // The first row with a matching code wins; a code not in the table yields null.
    for (const SZtErrorRow& row : kRows) {
        if (row.code == code)
            return row.message;
    }
    return nullptr;
}

bool Lookup(int32 code, char* message)
{
    const char* text = Message(code);
    // A null buffer also gives false, and nothing is written.
    if (text == nullptr || message == nullptr)
        return false;
    const size_t length = std::strlen(text);
    // Text longer than 127 bytes is cut to 127 bytes plus the terminator, so at most kMessageSize
    // bytes are written.
    const size_t copied = length < kMessageSize - 1 ? length : kMessageSize - 1;
    std::memcpy(message, text, copied);
    message[copied] = '\0';
    return true;
}

} // namespace ZtRobotErrorCodes
