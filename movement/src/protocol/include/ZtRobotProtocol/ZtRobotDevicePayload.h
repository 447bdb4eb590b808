#pragma once

// Byte layouts of the device requests and replies, shared by the library, the controller
// simulator and the fuzz targets. Everything is little-endian and encoded field by field; every
// decoder checks the length it is given before it reads.

#include <ZtRobotMovement/ZtRobotMovementDebug.h>
#include <ZtRobotMovement/ZtRobotMovementDevice.h>
#include <ZtRobotMovement/ZtRobotMovementErrors.h>
#include <ZtRobotMovement/ZtRobotMovementHand.h>

#include <ZtRobotProtocol/ZtRobotByteOrder.h>

#include <cstring>
#include <list>
#include <vector>

namespace ZtRobotDevicePayload {

// Addressing constants.
constexpr uint8 kControlGroup = 0;
constexpr uint8 kHandMotorId = 8;
constexpr uint8 kLimbsMotorId = 255;
constexpr int kFingerCount = ZtRobotHandUtils::kJointCount;
constexpr int kMaxPoseValues = ZtRobotHandUtils::kJointCount;

// Sizes of the fixed records.
constexpr uint32 kVersionTextSize = 64;
constexpr uint32 kControllerInfoSize = 68; // version text + protocol level
constexpr uint32 kFingerPositionSetSize = 4 + 2 * kMaxPoseValues;
constexpr uint32 kFingerPositionReplySize = 2 * kMaxPoseValues;
constexpr uint32 kPresetPoseSize = 2 + 2 * kMaxPoseValues + 2;
constexpr uint32 kPidRecordSize = 40;
constexpr uint32 kPidPackedSize = 10;
constexpr uint32 kMotorParamSize = 16;
constexpr uint32 kMotorParam13Size = 10;
constexpr uint32 kLimitCount = 3;
constexpr uint32 kLimitsSize = 8 * kLimitCount;

// Firmware update (ZtRobotCommands::Update). Start: uint32 image size, then the file name in
// a zero-padded field. Block: uint32 offset, uint32 length, at most kUpdateMaxBlockSize bytes.
// End: the image's MD5 as hexadecimal text. Enter upgrade: a uint32 mode.
constexpr uint32 kUpdateFileNameSize = 32;
constexpr uint32 kUpdateBlockHeadSize = 8;
constexpr uint32 kUpdateMaxBlockSize = 32;
constexpr uint32 kUpgradeModeBootLoader = 2;
// Run modes a unit or the controller answers (Unit::kRunMode, Controller::kRunMode).
constexpr uint32 kRunModeRestarting = 0;
constexpr uint32 kRunModeBootLoader = 1;
constexpr uint32 kRunModeApplication = 2;
// Upgrade states (Unit::kState, Controller::kState): ready for an image in either mode,
// and done (the unit runs its application again).
constexpr int32 kUpgradeStateDone = 0;
constexpr int32 kUpgradeStateBootLoaderReady = 3;
constexpr int32 kUpgradeStateApplicationReady = 4;

// Reports (ZtRobotCommands::Report): a 32-bit count, then records of these sizes.
constexpr uint32 kReportHeadSize = 4;
constexpr uint32 kReportRecord8Size = 8;
constexpr uint32 kJointStateRecordSize = 12;
constexpr uint8 kReportGroupCount = 8;
constexpr uint32 kMaxSliceCount = 7;

using ZtRobotByteOrder::GetF32;
using ZtRobotByteOrder::GetU16;
using ZtRobotByteOrder::GetU32;
using ZtRobotByteOrder::PutF32;
using ZtRobotByteOrder::PutU16;
using ZtRobotByteOrder::PutU32;

// 64-bit fields (values, limits, the PVT head) as two 32-bit halves, low half first.
inline void PutU64(uint8* p, uint64 v)
{
    PutU32(p, uint32(v));
    PutU32(p + 4, uint32(v >> 32));
}
inline uint64 GetU64(const uint8* p)
{
    return uint64(GetU32(p)) | (uint64(GetU32(p + 4)) << 32);
}
inline void PutF64(uint8* p, double v)
{
    uint64 bits;
    std::memcpy(&bits, &v, sizeof(bits));
    PutU64(p, bits);
}
inline double GetF64(const uint8* p)
{
    const uint64 bits = GetU64(p);
    double v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

// Finger position set (2002, 2003): uint32 count 7, then seven uint16.
inline void EncodeFingerPositions(const uint16 value[kMaxPoseValues], uint8 out[kFingerPositionSetSize])
{
    PutU32(out, kMaxPoseValues);
    for (int i = 0; i < kMaxPoseValues; ++i)
        PutU16(out + 4 + 2 * i, value[i]);
}

// Finger position reply: seven uint16. False (value untouched) when too short.
inline bool DecodeFingerPositionReply(const uint8* data, uint32 length, uint16 value[kMaxPoseValues])
{
    if (data == nullptr || length < kFingerPositionReplySize)
        return false;
    for (int i = 0; i < kMaxPoseValues; ++i)
        value[i] = GetU16(data + 2 * i);
    return true;
}

// Preset sequence (2100): uint16 N, then per pose uint16 7, seven uint16, uint16 delay.
// Used for both the request and the controller's reply of full poses.
inline std::vector<uint8> EncodePresetSequence(const std::list<SZtRobotHandPose>& poses)
{
    const uint16 count = uint16(poses.size());
    std::vector<uint8> out(2 + size_t(kPresetPoseSize) * count);
    PutU16(out.data(), count);
    uint8* p = out.data() + 2;
    uint16 written = 0;
    for (const SZtRobotHandPose& pose : poses) {
        if (written++ == count)
            break;
        PutU16(p, kMaxPoseValues);
        for (int i = 0; i < kMaxPoseValues; ++i)
            PutU16(p + 2 + 2 * i, pose.value[i]);
        PutU16(p + 2 + 2 * kMaxPoseValues, pose.delay);
        p += kPresetPoseSize;
    }
    return out;
}

// The library returns these as they are, hence the public codes' values.
enum EZtPresetDecodeResult
{
    ePresetDecodeOk = ZT_MOVEMENT_OK,
    ePresetDecodeTooManyValues = ZT_MOVEMENT_ERR_UNKNOWN,
    ePresetDecodeTruncated = ZT_MOVEMENT_ERR_LENGTH_MISMATCH,
};

// Preset reply: uint16 N, then N elements of uint16 n, n values, uint16 delay. Appends each
// whole element to poses; an element with more than 7 values or one that runs past the end
// of the data stops the walk (the poses read so far stay). Values beyond n are 0.
inline int DecodePresetSequence(const uint8* data, uint32 length, std::list<SZtRobotHandPose>& poses)
{
    if (length < 2)
        return ePresetDecodeTruncated;
    const uint32 count = GetU16(data);
    uint32 offset = 2;
    for (uint32 k = 0; k < count; ++k) {
        if (length - offset < 2)
            return ePresetDecodeTruncated;
        const uint32 n = GetU16(data + offset);
        offset += 2;
        if (n > uint32(kMaxPoseValues))
            return ePresetDecodeTooManyValues;
        if (length - offset < 2 * n + 2)
            return ePresetDecodeTruncated;
        SZtRobotHandPose pose = {};
        for (uint32 i = 0; i < n; ++i)
            pose.value[i] = GetU16(data + offset + 2 * i);
        offset += 2 * n;
        pose.delay = GetU16(data + offset);
        offset += 2;
        poses.push_back(pose);
    }
    return ePresetDecodeOk;
}

// PID record: the 40-byte form when raw, else 10 bytes (gains truncated toward zero and
// kept to their low 8 bits, then the tenth parameter). Returns the wire length.
inline uint32 EncodePidRecord(const SZtRobotPidParam& pid, bool raw, uint8 out[kPidRecordSize])
{
    if (raw) {
        for (int i = 0; i < 9; ++i)
            PutF32(out + 4 * i, pid.gain[i]);
        out[36] = pid.param10;
        std::memcpy(out + 37, pid.padding, 3);
        return kPidRecordSize;
    }
    for (int i = 0; i < 9; ++i) {
        // Out-of-range floats have no defined integer; keep them to what a wide cast gives.
        const float g = pid.gain[i];
        const int64 whole = (g > -9.2e18f && g < 9.2e18f) ? int64(g) : 0;
        out[i] = uint8(uint64(whole) & 0xFF);
    }
    out[9] = pid.param10;
    return kPidPackedSize;
}

// Reads the wire form into the cache; the 10-byte form leaves the padding as it was.
// False (cache untouched) when the data is shorter than the form.
inline bool DecodePidRecord(const uint8* data, uint32 length, bool raw, SZtRobotPidParam& cache)
{
    if (raw) {
        if (length < kPidRecordSize)
            return false;
        for (int i = 0; i < 9; ++i)
            cache.gain[i] = GetF32(data + 4 * i);
        cache.param10 = data[36];
        std::memcpy(cache.padding, data + 37, 3);
        return true;
    }
    if (length < kPidPackedSize)
        return false;
    for (int i = 0; i < 9; ++i)
        cache.gain[i] = float(data[i]);
    cache.param10 = data[9];
    return true;
}

// Motor parameter record: callers hold it packed (a u8, b u32 at 1, c d e u8 at 5..7,
// f u16 at 8, g h u8 at 10, 11, i f32 at 12). Without raw records it travels aligned: b is
// cut to a u16 at offset 2 and c d e move to 4..6, with zero padding at 1 and 7.
inline void EncodeMotorParam(const uint8 packed[kMotorParamSize], bool raw, uint8 out[kMotorParamSize])
{
    if (raw) {
        std::memcpy(out, packed, kMotorParamSize);
        return;
    }
    std::memset(out, 0, kMotorParamSize);
    out[0] = packed[0];
    PutU16(out + 2, uint16(GetU32(packed + 1)));
    out[4] = packed[5];
    out[5] = packed[6];
    out[6] = packed[7];
    std::memcpy(out + 8, packed + 8, 8);
}

inline void DecodeMotorParam(const uint8 wire[kMotorParamSize], bool raw, uint8 packed[kMotorParamSize])
{
    if (raw) {
        std::memcpy(packed, wire, kMotorParamSize);
        return;
    }
    packed[0] = wire[0];
    PutU32(packed + 1, GetU16(wire + 2));
    packed[5] = wire[4];
    packed[6] = wire[5];
    packed[7] = wire[6];
    std::memcpy(packed + 8, wire + 8, 8);
}

inline void EncodeLimits(const double value[kLimitCount], uint8 out[kLimitsSize])
{
    for (uint32 i = 0; i < kLimitCount; ++i)
        PutF64(out + 8 * i, value[i]);
}

inline void DecodeLimits(const uint8 data[kLimitsSize], double value[kLimitCount])
{
    for (uint32 i = 0; i < kLimitCount; ++i)
        value[i] = GetF64(data + 8 * i);
}

// Where each group's records sit in a joint report, by group id 0..7.
struct SZtReportSlice
{
    uint32 start;
    uint32 count;
};

inline SZtReportSlice ReportSlice(uint8 groupId, bool sevenJointLayout)
{
    static const uint8 kStartSix[kReportGroupCount] = {0, 0, 6, 12, 18, 24, 30, 0};
    static const uint8 kCountSix[kReportGroupCount] = {0, 6, 6, 2, 2, 0, 0, 0};
    static const uint8 kStartSeven[kReportGroupCount] = {0, 0, 7, 14, 21, 28, 35, 0};
    static const uint8 kCountSeven[kReportGroupCount] = {0, 7, 7, 2, 3, 4, 4, 0};
    if (groupId >= kReportGroupCount)
        return {0, 0};
    if (sevenJointLayout)
        return {kStartSeven[groupId], kCountSeven[groupId]};
    return {kStartSix[groupId], kCountSix[groupId]};
}

// Whether a report of length bytes holds the whole slice of records of recordSize bytes.
inline bool ReportHoldsSlice(uint32 length, uint32 recordSize, const SZtReportSlice& slice)
{
    if (length < kReportHeadSize)
        return false;
    return slice.start + slice.count <= (length - kReportHeadSize) / recordSize;
}

// Number of records a full report carries in the given layout (every group's slice).
inline uint32 ReportRecordCount(bool sevenJointLayout)
{
    uint32 total = 0;
    for (uint8 g = 0; g < kReportGroupCount; ++g) {
        const SZtReportSlice s = ReportSlice(g, sevenJointLayout);
        if (s.start + s.count > total)
            total = s.start + s.count;
    }
    return total;
}

} // namespace ZtRobotDevicePayload
