// The first byte picks the decoder, the rest is the reply or report data as the
// controller sent it. Every decoder must stay inside the bytes it is given.

#include <ZtRobotProtocol/ZtRobotDevicePayload.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <vector>

using namespace ZtRobotDevicePayload;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size == 0)
        return 0;
    // A copy of exactly the data, so reading one byte past it is caught.
    const std::vector<uint8> data(input + 1, input + size);
    const uint8* bytes = data.empty() ? nullptr : data.data();
    const uint32 length = uint32(data.size());
    switch (input[0] % 5) {
    case 0: {
        std::list<SZtRobotHandPose> poses;
        if (length != 0)
            DecodePresetSequence(bytes, length, poses);
        // What was read goes out again in the request form.
        const std::vector<uint8> again = EncodePresetSequence(poses);
        (void)again;
        break;
    }
    case 1: {
        uint16 value[kMaxPoseValues] = {};
        DecodeFingerPositionReply(bytes, length, value);
        break;
    }
    case 2: {
        SZtRobotPidParam pid = {};
        if (DecodePidRecord(bytes, length, length >= kPidRecordSize, pid)) {
            uint8 wire[kPidRecordSize];
            EncodePidRecord(pid, false, wire);
            EncodePidRecord(pid, true, wire);
        }
        break;
    }
    case 3: {
        if (length >= kMotorParamSize + kLimitsSize) {
            uint8 packed[kMotorParamSize];
            DecodeMotorParam(bytes, false, packed);
            uint8 wire[kMotorParamSize];
            EncodeMotorParam(packed, false, wire);
            double limits[kLimitCount];
            DecodeLimits(bytes + kMotorParamSize, limits);
        }
        break;
    }
    default: {
        // Every group's slice of a joint state or 8-byte record report, in both layouts.
        for (bool seven : {false, true}) {
            for (uint8 group = 0; group < kReportGroupCount; ++group) {
                const SZtReportSlice slice = ReportSlice(group, seven);
                for (uint32 recordSize : {kReportRecord8Size, kJointStateRecordSize}) {
                    if (!ReportHoldsSlice(length, recordSize, slice))
                        continue;
                    uint32 sum = 0;
                    for (uint32 i = 0; i < slice.count; ++i)
                        sum +=
                            GetU16(bytes + kReportHeadSize + recordSize * (slice.start + i) + recordSize - 4);
                    (void)sum;
                }
            }
        }
        break;
    }
    }
    return 0;
}
