#pragma once

/** @file
 * The library's own result codes. Plain C as well as C++: the C interface
 * (ZtRobotMovementC.h) returns them too.
 *
 * UTF-8 with a byte-order mark (the messages below are Chinese): Microsoft's compiler reads
 * it as UTF-8 whatever the machine's code page. Every other public header is ASCII.
 */

#include <stdint.h>

/** Result codes of the calls that talk to the controller: 0 or one of these; any other
 * non-zero value is the controller's own code, passed through unchanged.
 * VaRARavovMovementGetErrorCode gives each of these its fixed UTF-8 message (in brackets).
 */
enum EZtRobotMovementError
#ifdef __cplusplus
    : int32_t
#endif
{
    ZT_MOVEMENT_OK = 0,                     /**< Success (正常). */
    ZT_MOVEMENT_ERR_UNKNOWN = -1,           /**< Unknown failure (未知错误). */
    ZT_MOVEMENT_ERR_SEND_BUFFER_EMPTY = -2, /**< Nothing to send (发送Buffer为空). */
    ZT_MOVEMENT_ERR_NETWORK = -3, /**< Network failure, the link is being closed (网络错误，准备断开). */
    ZT_MOVEMENT_ERR_INIT = -4,      /**< The library is not started (初始化失败). */
    ZT_MOVEMENT_ERR_CONNECT = -5,   /**< No connection could be made (网络链接失败). */
    ZT_MOVEMENT_ERR_TIMEOUT = -6,   /**< No reply within 5000 ms (接收协议超时). */
    ZT_MOVEMENT_ERR_LINK_DOWN = -7, /**< The link broke while waiting (TCP断开). */
    ZT_MOVEMENT_ERR_FRAMING = -8,   /**< No matching command in the reply (TCP没有找到对应指令). */
    ZT_MOVEMENT_ERR_NO_BLOCK = -9,  /**< No buffer for the frame (TCP申请内存失败). */
    ZT_MOVEMENT_ERR_FILE_ARGUMENT = -10, /**< A file argument is invalid (无效的文件参数). */
    ZT_MOVEMENT_ERR_FILE = -11,          /**< The file is invalid (无效的文件). */
    ZT_MOVEMENT_ERR_LENGTH_MISMATCH = -12, /**< The reply's length does not match (收到的数据长度不匹配). */
    ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT = -13, /**< Waiting for the system timed out (等待系统超时). */
    ZT_MOVEMENT_ERR_UPGRADE_STATE = -14, /**< The unit is in the wrong update state (升级系统状态错误). */
    ZT_MOVEMENT_ERR_FILE_OPEN = -15,     /**< The file cannot be opened (文件打开失败). */
    ZT_MOVEMENT_ERR_NULL_ARGUMENT = -16, /**< A pointer argument is null (参数为空指针). */
    ZT_MOVEMENT_ERR_READBACK_MISMATCH =
        -17, /**< The value read back differs from the one set (配置下去的值和获取的值不匹配). */
    ZT_MOVEMENT_ERR_OUT_OF_RANGE = -18,      /**< A value is out of range (超出了范围). */
    ZT_MOVEMENT_ERR_MOTOR_DISABLED = -19,    /**< The motor is disabled (电机在禁用状态). */
    ZT_MOVEMENT_ERR_NOT_SUPPORTED = -20,     /**< Not supported by this controller (不支持). */
    ZT_MOVEMENT_ERR_UNSUPPORTED_MOTOR = -21, /**< The profile does not allow this motor (不支持的电机). */
    ZT_MOVEMENT_ERR_APPLICATION_TIMEOUT = -1000 /**< The application timed out (应用超时). */
};
