/*
 * Encodes and decodes controller link frames: a begin mark, little-endian head fields at fixed
 * offsets (command 4, sub-command 6, opera 8, group 10, motor 11, SeqID 12, payload length 16), a
 * payload of prefix then data, and an end mark. IsPlausibleControllerHead screens heads seen in
 * the byte stream, and ParseFrame checks a whole frame. The file also keeps the process-wide
 * protocol feature bits and the highest applied protocol level in atomics.
 */
#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <ZtRobotProtocol/ZtRobotByteOrder.h>

#include <atomic>
#include <cstring>

using namespace ZtRobotByteOrder;

SZtRobotProtocolRequest MakeProtocolRequest(uint16 eCmd, uint16 SubCmd, uint16 Opera, uint8 GroupId,
                                            uint8 MotorId, uint32 SeqID, const uint8* data, uint32 dataLen,
                                            const uint8* prefix, uint32 prefixLen)
{
    SZtRobotProtocolRequest request{};
    request.eCmd = eCmd;
    request.SubCmd = SubCmd;
    request.Opera = Opera;
    request.GroupId = GroupId;
    request.MotorId = MotorId;
    request.SeqID = SeqID;
    // A null pointer or a zero length leaves both the pointer and the length zero, so BuildFrame
    // copies nothing for that part.
    if (data != nullptr && dataLen != 0) {
        request.Data = data;
        request.DataLen = dataLen;
    }
    if (prefix != nullptr && prefixLen != 0) {
        request.Prefix = prefix;
        request.PrefixLen = prefixLen;
    }
    return request;
}

std::vector<uint8> BuildFrameBytes(const SZtRobotProtocolRequest& request)
{
    uint32 length = 0;
    // The first call, with a null buffer, only computes the length, and the second fills the
    // buffer. Example: a 1-byte prefix and 4 bytes of data give a payload of 5 and a frame of 5 +
    // kFrameOverhead.
    BuildFrame(request, nullptr, &length);
    std::vector<uint8> frame(length);
    BuildFrame(request, frame.data(), &length);
    return frame;
}

bool BuildFrame(const SZtRobotProtocolRequest& request, uint8* out, uint32* frameLength)
{
    const uint32 payloadLength = request.PrefixLen + request.DataLen;
    *frameLength = payloadLength + ZtRobotProtocol::kFrameOverhead;
    if (out == nullptr)
        return true;
    std::memcpy(out, ZtRobotProtocol::kBeginMark, ZtRobotProtocol::kMarkLength);
    PutU16(out + 4, request.eCmd);
    PutU16(out + 6, request.SubCmd);
    PutU16(out + 8, request.Opera);
    PutU8(out + 10, request.GroupId);
    PutU8(out + 11, request.MotorId);
    PutU32(out + 12, request.SeqID);
    PutU32(out + 16, payloadLength);
    uint8* payload = out + ZtRobotProtocol::kHeadLength;
    if (request.PrefixLen != 0)
        std::memcpy(payload, request.Prefix, request.PrefixLen);
    if (request.DataLen != 0)
        std::memcpy(payload + request.PrefixLen, request.Data, request.DataLen);
    std::memcpy(payload + payloadLength, ZtRobotProtocol::kEndMark, ZtRobotProtocol::kMarkLength);
    return true;
}

uint32 ZtRobotProtocol::MaxReplyPayloadLength(uint16 command, uint16 subCommand)
{
    // Only a GET of the preset sub-command may use the whole reply cap. Other GETs get a result
    // code plus one record, and every other command gets a result code plus command reply data.
    if (command == ZT_CMD_GET)
        return subCommand == ZtRobotCommands::Hand::kPreset ? kMaxReplyPayloadLength
                                                            : kResultCodeLength + kMaxRecordReplyDataLength;
    return kResultCodeLength + kMaxCommandReplyDataLength;
}

bool ZtRobotProtocol::IsPlausibleControllerHead(const uint8* head)
{
    // Reads the fixed head fields up to the length field, so head must hold the whole head.
    if (std::memcmp(head, ZtRobotProtocol::kBeginMark, ZtRobotProtocol::kMarkLength) != 0)
        return false;
    const uint16 command = GetU16(head + 4);
    const uint16 opera = GetU16(head + 8);
    const uint8 group = GetU8(head + 10);
    const uint32 dataLength = GetU32(head + ZtRobotProtocol::kLengthOffset);
    // Responses and working frames must carry SET, GET or UPDATE, a group below kGroupLimit and a
    // length within that command's reply cap. One-way frames must carry REPORT or DEBUG and stay
    // within kMaxPayloadLength.
    switch (opera) {
    case ZT_OPERA_RESPONSE:
    case ZT_OPERA_WORKING:
        return (command == ZT_CMD_SET || command == ZT_CMD_GET || command == ZT_CMD_UPDATE) &&
               group < ZtRobotProtocol::kGroupLimit &&
               dataLength <= ZtRobotProtocol::MaxReplyPayloadLength(command, GetU16(head + 6));
    case ZT_OPERA_NOTIFY:
        return (command == ZT_CMD_REPORT || command == ZT_CMD_DEBUG) &&
               dataLength <= ZtRobotProtocol::kMaxPayloadLength;
    default:
        return false; // requests go the other way
    }
}

bool ParseFrame(const uint8* buffer, uint32 length, SZtRobotProtocolFrame* out)
{
    // Short buffers are rejected before the marks are compared, so both memcmp reads stay inside
    // the buffer.
    if (buffer == nullptr || out == nullptr || length < ZtRobotProtocol::kFrameOverhead)
        return false;
    if (std::memcmp(buffer, ZtRobotProtocol::kBeginMark, ZtRobotProtocol::kMarkLength) != 0 ||
        std::memcmp(buffer + length - ZtRobotProtocol::kMarkLength, ZtRobotProtocol::kEndMark,
                    ZtRobotProtocol::kMarkLength) != 0)
        return false;
    const uint32 dataLength = GetU32(buffer + ZtRobotProtocol::kLengthOffset);
    // Cannot underflow, since length is at least kFrameOverhead here. A declared length shorter
    // than the room left is accepted; only DataLen bytes count as payload.
    if (dataLength > length - ZtRobotProtocol::kFrameOverhead)
        return false;
    out->eCmd = GetU16(buffer + 4);
    out->SubCmd = GetU16(buffer + 6);
    out->Opera = GetU16(buffer + 8);
    out->GroupId = GetU8(buffer + 10);
    out->MotorId = GetU8(buffer + 11);
    out->SeqID = GetU32(buffer + 12);
    // Points into buffer, so the frame is valid only while buffer lives.
    out->Data = buffer + ZtRobotProtocol::kHeadLength;
    out->DataLen = dataLength;
    return true;
}

namespace ZtRobotProtocolFeatures {

namespace {
// Only ever ORed into, so ForgetKnownLevel leaves the feature bits set.
std::atomic<uint32> g_features{0};
// Bit 31: a level was applied; the rest the highest level applied.
constexpr uint32 kLevelKnown = 1u << 31;
std::atomic<uint32> g_level{0};
} // namespace

uint32 FeaturesForLevel(uint32 level)
{
    // Example: level 2 gives RawPidRecord, SevenJointReports and RawMotorParamRecord; level 0
    // gives none.
    uint32 features = 0;
    if (level >= 1)
        features |= RawPidRecord | SevenJointReports;
    if (level >= 2)
        features |= RawMotorParamRecord;
    return features;
}

void ApplyProtocolLevel(uint32 level)
{
    g_features.fetch_or(FeaturesForLevel(level), std::memory_order_acq_rel);
    // Bit 31 of level is dropped so it cannot fake the known flag. Example: level 3 is stored as
    // 0x80000003.
    const uint32 known = kLevelKnown | (level & ~kLevelKnown);
    uint32 previous = g_level.load(std::memory_order_acquire);
    // Stores only when no level is known yet or the new level is higher. On failure,
    // compare_exchange_weak reloads previous, so the test is repeated against a competing writer's
    // value. Example: with 0x80000002 stored, applying 1 never enters the loop.
    while ((previous & kLevelKnown) == 0 || (previous & ~kLevelKnown) < (known & ~kLevelKnown)) {
        if (g_level.compare_exchange_weak(previous, known, std::memory_order_acq_rel))
            break;
    }
}

bool IsLevelKnown()
{
    return (g_level.load(std::memory_order_acquire) & kLevelKnown) != 0;
}

uint32 KnownLevel()
{
    return g_level.load(std::memory_order_acquire) & ~kLevelKnown;
}

void ForgetKnownLevel()
{
    // After this, IsLevelKnown is false and the next ApplyProtocolLevel stores any level, even a
    // lower one.
    g_level.store(0, std::memory_order_release);
}

bool Has(EZtRobotProtocolFeature feature)
{
    // True when any bit of feature is set.
    return (g_features.load(std::memory_order_acquire) & feature) != 0;
}

} // namespace ZtRobotProtocolFeatures
