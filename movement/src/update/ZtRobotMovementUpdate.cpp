/*
 * Drives one unit's firmware update through the TCP executor. BeginUpdate binds a device and
 * derives the group and motor every later request is addressed to; EndUpdate unbinds it, and
 * UpdateFirmware refuses to run while nothing is bound. UpdateFirmware checks the file and sends
 * the upgrade mode. It waits for the matching run mode and checks the upgrade state, then
 * announces the size and name. Transfer streams the file as blocks and ends with the MD5 hex
 * digest. UpdateFirmware then waits for installation to finish, for the application run mode and
 * for the done state before refreshing the device's version.
 */
#include "update/ZtRobotMovementUpdate.h"

#include "client/ZtRobotReconnectBackoff.h"

#include <ZtRobotMovement/ZtRobotMovementErrors.h>
#include <ZtRobotProtocol/ZtRobotDevicePayload.h>
#include <ZtRobotProtocol/ZtRobotMd5.h>

#include <ZtRobotMovement/ZtRobotMovementLimbs.h>

#include <ZtRobotKernel/ZtRobotLogUtils.h>
#include <ZtRobotKernel/ZtRobotMemory.h>

#include "ZtPlatform.h"
#include "ZtPlatformFiles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ZtRobotDevicePayload;
namespace Update = ZtRobotCommands::Update;

namespace {

// Matches none of the upgrade states, so the install poll below also stops on a failed query.
constexpr int32 kStateQueryFailed = -1;
constexpr float kEndProgress = 100.0f;
// The largest size the 32-bit size field of the start-of-transfer request can hold.
constexpr uint64 kMaxFirmwareSize = 0xFFFFFFFFull;
// The file is read in chunks of this size, a whole number of blocks.
constexpr size_t kReadChunkSize = 64 * 1024;
static_assert(kReadChunkSize % CZtRobotMovementUpdate::kBlockSize == 0, "a chunk holds whole blocks");

// The stop interface is optional: a callback without it, or a null callback (dynamic_cast of null
// yields null), never asks to stop.
bool StopRequested(IZtRobotMovementUpdateCallBack* callback)
{
    auto* stoppable = dynamic_cast<IZtRobotMovementUpdateStoppable*>(callback);
    return stoppable != nullptr && stoppable->StopRequested();
}

void Progress(IZtRobotMovementUpdateCallBack* callback, float progress, const char* text)
{
    if (callback != nullptr)
        callback->OnUpdateProgress(progress, text);
}

// One progress line of the transfer's own texts.
struct SZtProgressText
{
    // snprintf cuts longer lines to 159 characters plus terminator.
    char text[160];
};

// Milliseconds since start on the monotonic counter.
int64 ElapsedMs(int64 startNs)
{
    // Integer division truncates: 1,999,999 ns elapsed gives 1 ms.
    return (ZtPlatform::MonotonicNanoseconds() - startNs) / 1000000;
}

// Deleter for unique_ptr, which never invokes it on a null pointer, so fclose never sees null.
struct SZtFileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};

} // namespace

// The executor is retained for this object's lifetime; group and motor stay 0 until BeginUpdate
// sets them.
CZtRobotMovementUpdate::CZtRobotMovementUpdate(CZtRobotMovementTCPExecutor* executor)
    : m_device(nullptr), m_executor(CZtRobotRef<CZtRobotMovementTCPExecutor>::Retain(executor)), m_group(0),
      m_motor(0)
{}

CZtRobotMovementUpdate::~CZtRobotMovementUpdate()
{}

CZtRobotMovementUpdate* CZtRobotMovementUpdate::Create(CZtRobotMovementTCPExecutor* executor)
{
    // Every request later dereferences m_executor unchecked, so an object without one is never
    // made.
    if (executor == nullptr)
        return nullptr;
    return new CZtRobotMovementUpdate(executor);
}

int CZtRobotMovementUpdate::BeginUpdate(IZtRobotMovementDevice* device)
{
    // A second device can only be bound after EndUpdate.
    if (m_device != nullptr || device == nullptr)
        return ZT_MOVEMENT_ERR_UNKNOWN;
    uint8 group = 0;
    uint8 motor = 0;
    switch (device->GetDeviceType()) {
    case ZT_DEVICE_TYPE_CONTROL:
        // The cast confirms the object really implements the interface its type code claims; a
        // mismatch is rejected like an unknown type.
        if (dynamic_cast<IZtRobotMovementControlDevice*>(device) == nullptr)
            return ZT_MOVEMENT_ERR_UNKNOWN;
        break;
    case ZT_DEVICE_TYPE_HAND: {
        auto* hand = dynamic_cast<IZtRobotMovementHandDevice*>(device);
        if (hand == nullptr)
            return ZT_MOVEMENT_ERR_UNKNOWN;
        group = hand->GetGroupId();
        motor = kHandMotorId;
        break;
    }
    case ZT_DEVICE_TYPE_JOINT: {
        auto* joint = dynamic_cast<IZtRobotMovementJoint*>(device);
        if (joint == nullptr)
            return ZT_MOVEMENT_ERR_UNKNOWN;
        IZtRobotMovementLimbs* limbs = joint->GetLimbs();
        // A joint without limbs is addressed as group 255.
        group = limbs != nullptr ? limbs->GetGroupId() : 255;
        motor = joint->GetMotorId();
        break;
    }
    default:
        return ZT_MOVEMENT_ERR_UNKNOWN;
    }
    // Stored only after every check passed, so a refused call leaves the object unbound.
    m_device = device;
    m_group = group;
    m_motor = motor;
    return 0;
}

int CZtRobotMovementUpdate::EndUpdate()
{
    // Group and motor are left as they are; the next BeginUpdate overwrites them.
    m_device = nullptr;
    return 0;
}

// Example: "C:\fw/app.bin" keeps "app.bin" and 25 zero bytes. A path ending in a separator gives
// an all-zero field. A name over kFileNameSize bytes is cut with no terminator.
void CZtRobotMovementUpdate::FileNameField(const char* path, uint8 out[kFileNameSize])
{
    std::memset(out, 0, kFileNameSize);
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    std::memcpy(out, name, std::min<size_t>(std::strlen(name), kFileNameSize));
}

int CZtRobotMovementUpdate::Send(uint16 subCmd, const uint8* data, uint32 length)
{
    return m_executor->SendCommand(ZT_CMD_UPDATE, subCmd, m_group, m_motor, data, length, 1, nullptr, 0);
}

int32 CZtRobotMovementUpdate::QueryUpgradeState()
{
    uint8 value[4];
    // The controller group and the other units answer the state under different subcommands.
    const uint16 subCmd =
        m_group == kControlGroup ? ZtRobotCommands::Controller::kState : ZtRobotCommands::Unit::kState;
    if (m_executor->GetData(subCmd, m_group, m_motor, value, sizeof(value), nullptr, 0) != 0)
        return kStateQueryFailed;
    return ZtRobotByteOrder::GetI32(value);
}

// Polls the run mode until it equals wanted (0) or limitMs passes (timeout). Link loss while the
// unit restarts triggers a reconnect and is reported once per outage.
int CZtRobotMovementUpdate::WaitForRunMode(uint32 wanted, float progress, uint32 limitMs,
                                           IZtRobotMovementUpdateCallBack* callback)
{
    const int64 start = ZtPlatform::MonotonicNanoseconds();
    const uint16 subCmd =
        m_group == kControlGroup ? ZtRobotCommands::Controller::kRunMode : ZtRobotCommands::Unit::kRunMode;
    bool linkLossReported = false;
    uint32 runMode = 0;
    // While the unit restarts, requests fail at once: they are spaced like reconnects
    // (50 ms doubling to 1 s), not sent back to back.
    CZtRobotReconnectBackoff backoff;
    for (;;) {
        // Checked first, so a limit of 0 times out before any request.
        if (ElapsedMs(start) >= int64(limitMs))
            return ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT;
        const int64 attempt = ZtPlatform::MonotonicNanoseconds();
        backoff.Attempted(attempt);
        CZtRobotRef<IZtRobotMemoryBlock> reply;
        const int result =
            m_executor->Request(ZT_CMD_GET, subCmd, m_group, m_motor, nullptr, 0, reply.Put(), nullptr, 0);
        // Cleared each round so a failed or short reply never leaves an earlier round's mode
        // standing.
        runMode = 0;
        if (reply) {
            uint32 length = 0;
            const uint8* data = reply->GetBuffer(&length);
            if (result == 0 && length >= 4)
                runMode = GetU32(data);
        }
        if (result == ZT_MOVEMENT_ERR_LINK_DOWN) {
            // The unit restarts and takes the link down with it.
            if (!linkLossReported)
                Progress(callback, progress, "设备正在进入BootLoader");
            linkLossReported = true;
            m_executor->Reconnect();
        } else if (result == 0) {
            if (linkLossReported)
                Progress(callback, progress, "设备重启成功");
            linkLossReported = false;
            if (runMode == wanted)
                break;
            // Answered, not there yet: asked again after the shortest delay.
            backoff.Reset();
            backoff.Attempted(attempt);
        }
        const int64 waitMs = (backoff.NextAttemptNs() - ZtPlatform::MonotonicNanoseconds()) / 1000000;
        const int64 leftMs = int64(limitMs) - ElapsedMs(start);
        // Example: the backoff wants 800 ms but 300 ms are left: it sleeps 300 ms and the limit
        // check at the loop's top ends the wait.
        const int64 sleepMs = waitMs < leftMs ? waitMs : leftMs;
        if (sleepMs > 0)
            ZtPlatform::SleepMilliseconds(uint32(sleepMs));
    }
    // Reached only by the break, so runMode equals wanted here.
    Progress(callback, progress, runMode == kRunModeBootLoader ? "设备已进入BootLoader" : "设备已进入应用");
    return 0;
}

int CZtRobotMovementUpdate::Transfer(FILE* file, uint64 size, IZtRobotMovementUpdateCallBack* callback)
{
    CZtRobotMd5 md5;
    if (!md5.IsValid())
        return ZT_MOVEMENT_ERR_UNKNOWN;
    // Asked once, not at every block: whether the host can stop the transfer between blocks.
    IZtRobotMovementUpdateStoppable* stoppable = dynamic_cast<IZtRobotMovementUpdateStoppable*>(callback);
    // The file is read and digested a chunk at a time; each block is sent from the chunk, its
    // head as the request's prefix, so a block costs its request and nothing else.
    std::vector<uint8> chunk(kReadChunkSize);

    int result = 0;
    uint64 offset = 0;
    bool ended = false;
    // Ends when every byte is sent, on a short read, or on the first failed block.
    while (offset < size && !ended && result == 0) {
        const size_t wanted = size_t(std::min<uint64>(size - offset, chunk.size()));
        const size_t got = std::fread(chunk.data(), 1, wanted, file);
        // A short read without an error flag is end of file: what was read is still digested and
        // sent, then the loop stops with offset below size.
        if (got < wanted) {
            // A file that shrank ends the transfer with what was read; a read error fails it
            // (and must not spin forever).
            if (std::ferror(file))
                result = ZT_MOVEMENT_ERR_FILE_OPEN;
            ended = true;
        }
        if (result != 0)
            break;
        md5.Update(chunk.data(), got);
        for (size_t at = 0; at < got;) {
            // A stop returns at once: no end-of-transfer request, no final progress line and no
            // OnUpdateEnd.
            if (stoppable != nullptr && stoppable->StopRequested())
                return ZT_MOVEMENT_ERR_UNKNOWN;
            // A chunk holds whole blocks, so only the file's last block can be short; with 32-byte
            // blocks a 100-byte file goes as 32, 32, 32 and 4 bytes at offsets 0, 32, 64 and 96.
            const uint32 n = uint32(std::min<size_t>(got - at, kBlockSize));
            uint8 head[kUpdateBlockHeadSize];
            // The offset fits 32 bits because UpdateFirmware refused files above kMaxFirmwareSize.
            PutU32(head, uint32(offset));
            PutU32(head + 4, n);
            result = m_executor->SendCommand(ZT_CMD_UPDATE, Update::kBlock, m_group, m_motor,
                                             chunk.data() + at, n, 1, head, kUpdateBlockHeadSize);
            // The failing block's offset, length and result go to the callback; the break and the
            // outer loop's condition then end the transfer.
            if (result != 0) {
                SZtProgressText line;
                std::snprintf(line.text, sizeof(line.text), "Pos %d Trans [%d] [%d]\r\n", int(offset), int(n),
                              result);
                Progress(callback, float(double(offset) / double(size)), line.text);
                break;
            }
            at += n;
            offset += n;
            Progress(callback, float(double(offset) / double(size)), "");
        }
    }

    // The digest covers exactly the bytes sent and goes only after every block succeeded; a digest
    // of the wrong length fails without being sent.
    if (result == 0) {
        const std::string hex = md5.HexDigest();
        result = hex.size() == CZtRobotMd5::kHexLength
                     ? Send(Update::kEndTransfer, reinterpret_cast<const uint8*>(hex.data()),
                            CZtRobotMd5::kHexLength)
                     : int(ZT_MOVEMENT_ERR_UNKNOWN);
        SZtProgressText line;
        std::snprintf(line.text, sizeof(line.text), "完成升级 [%d]\r\n", result);
        Progress(callback, kEndProgress, line.text);
    }
    // Every path but a stop ends here with the final line and OnUpdateEnd.
    if (callback != nullptr) {
        SZtProgressText line;
        std::snprintf(line.text, sizeof(line.text), "[%d]%s\r\n", result,
                      result == 0 ? "升级文件传输完成" : "传输升级文件失败");
        callback->OnUpdateProgress(kEndProgress, line.text);
        callback->OnUpdateEnd(result);
    }
    return result;
}

int CZtRobotMovementUpdate::UpdateFirmware(uint32 mode, const char* path,
                                           IZtRobotMovementUpdateCallBack* callback)
{
    if (m_device == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    if (path == nullptr || path[0] == '\0')
        return ZT_MOVEMENT_ERR_FILE_ARGUMENT;
    uint64_t size = 0;
    const ZtPlatform::FileStatus status = ZtPlatform::GetFileStatus(path, size);
    // Missing files and folders fail at once; other non-regular files and oversize ones are logged
    // below.
    if (status == ZtPlatform::FileStatus::Missing || status == ZtPlatform::FileStatus::Folder)
        return ZT_MOVEMENT_ERR_FILE;
    // Checked before anything is sent: a device or pipe never ends (or blocks the open), and
    // the start of transfer holds only 32 bits of size. An empty file is a transfer of its
    // own: size 0, no block, and the digest of empty input; the unit decides what it means.
    const char* refusal = nullptr;
    if (status != ZtPlatform::FileStatus::Regular)
        refusal = "is not a regular file (a device, pipe or socket)";
    else if (size > kMaxFirmwareSize)
        refusal = "is larger than 4 GiB - 1 byte, the most a firmware transfer can announce";
    if (refusal != nullptr) {
        ZtRobotLogUtils::PrintLog(eZtRobotLogError, "Update: %s %s; nothing was sent", path, refusal);
        return ZT_MOVEMENT_ERR_FILE;
    }
    std::unique_ptr<FILE, SZtFileCloser> file(ZtPlatform::OpenFile(path, "rb"));
    if (!file)
        return ZT_MOVEMENT_ERR_FILE_OPEN;

    if (callback != nullptr)
        callback->OnUpdateBegin();
    uint8 modeBytes[4];
    PutU32(modeBytes, mode);
    // Neither this request's result nor the wait's below is checked: the upgrade state query
    // decides whether to go on.
    Send(Update::kEnterUpgrade, modeBytes, sizeof(modeBytes));
    Progress(callback, 0.0f, "开始进入升级模式");

    const bool bootLoader = mode == kUpgradeModeBootLoader;
    WaitForRunMode(bootLoader ? kRunModeBootLoader : kRunModeApplication, 0.0f, kRunModeWaitMs, callback);
    if (QueryUpgradeState() != (bootLoader ? kUpgradeStateBootLoaderReady : kUpgradeStateApplicationReady))
        return ZT_MOVEMENT_ERR_UPGRADE_STATE;
    Progress(callback, 0.0f, "开始升级");
    if (StopRequested(callback))
        return ZT_MOVEMENT_ERR_UNKNOWN;

    // Start-of-transfer payload: the 32-bit size, then the file name field.
    uint8 start[4 + kFileNameSize];
    PutU32(start, uint32(size));
    FileNameField(path, start + 4);
    int result = Send(Update::kStartTransfer, start, sizeof(start));
    if (result != 0)
        return result;

    result = Transfer(file.get(), size, callback);
    // The file is closed before the install wait, which may take up to kRunModeWaitMs.
    file.reset();
    if (result != 0)
        return result;

    // The unit installs the image (states 3 and 4), then restarts. Bounded: a unit stuck
    // installing must not hold the caller forever.
    const int64 installStart = ZtPlatform::MonotonicNanoseconds();
    // Queried back to back with no sleep while the unit still reports a ready state; a changed
    // state or a failed query (-1) leaves the loop.
    int32 state = QueryUpgradeState();
    while (state == kUpgradeStateBootLoaderReady || state == kUpgradeStateApplicationReady) {
        if (ElapsedMs(installStart) >= int64(kRunModeWaitMs))
            return ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT;
        state = QueryUpgradeState();
    }
    // Progress 1.0 for the restart messages into the application.
    result = WaitForRunMode(kRunModeApplication, 1.0f, kRunModeWaitMs, callback);
    if (result != 0)
        return result;
    if (QueryUpgradeState() != kUpgradeStateDone)
        return ZT_MOVEMENT_ERR_UPGRADE_STATE;
    // Done: the bound device rereads its version.
    m_device->UpdateVersion();
    return 0;
}
