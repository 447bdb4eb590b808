// Fuzz target: an arbitrary byte stream, cut into arbitrary segments, goes through the
// client's frame cutter; every frame it yields goes through the transfer's receive path
// with a few requests pending, as if the controller had sent it.
//
// Input: byte 0 picks the segment sizes, the rest is the stream.

#include "client/ZtRobotTCPFrameCutter.h"
#include "transfer/ZtRobotMovementTCPTransfer.h"

#include <ZtRobotProtocol/ZtRobotDevicePayload.h>
#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotKernel/ZtRobotThread.h>

#include <cstddef>
#include <cstring>
#include <vector>

// Reaches the transfer's private receive-side set-up (declared a friend there).
class CZtRobotMovementTCPTransferProbe
{
  public:
    static CZtRobotMovementTCPTransfer* MakeUnconnected(IZtRobotMemoryBlockPool* pool)
    {
        return new CZtRobotMovementTCPTransfer(pool, "127.0.0.1", 0);
    }
    static void AddPending(CZtRobotMovementTCPTransfer* transfer, CZtRobotMovementTCPRequestData* request,
                           uint32 seqId)
    {
        transfer->RegisterPending(seqId, request);
    }
};

namespace {

// Reads every byte it is given, so a view past the frame shows up under ASan.
class TouchingCallBack : public IZtRobotMovementTCPTransferCallBack
{
  public:
    void OnRecvReport(const SZtRobotProtocolFrame* frame, IZtRobotMemoryBlock* payload) override
    {
        uint32 length = 0;
        const uint8* data = payload->GetBuffer(&length);
        if (length != frame->DataLen)
            __builtin_trap();
        for (uint32 i = 0; i < length; ++i)
            sum += data[i];
    }
    void OnLinkEvent(uint32) override { ++linkEvents; }
    unsigned sum = 0;
    unsigned linkEvents = 0;
};

struct SPendingShape
{
    uint16 eCmd;
    uint16 subCmd;
    uint8 group;
    uint8 motor;
};

// SeqIDs 0 to 3 wait with these heads: the controller's information, a hand's preset, a
// finger's position and the end of a PVT trajectory.
constexpr SPendingShape kPending[] = {
    {ZT_CMD_GET, ZtRobotCommands::Controller::kInfo, ZtRobotDevicePayload::kControlGroup, 0},
    {ZT_CMD_SET, ZtRobotCommands::Hand::kPreset, 1, ZtRobotDevicePayload::kHandMotorId},
    {ZT_CMD_GET, ZtRobotCommands::kFingerCommands.position, 2, ZtRobotDevicePayload::kHandMotorId},
    {ZT_CMD_SET, ZtRobotCommands::Limbs::kPvtEnd, 3, ZtRobotDevicePayload::kLimbsMotorId}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // A pool per input: a pool keeps released blocks of every size class it served, and
    // inputs announce frames of any size up to the limit.
    CZtRobotRef<IZtRobotMemoryBlockPool> pool;
    if (!ZtCreateRobotMemoryBlockPool(pool.Put()) || !pool)
        return 0;
    const uint8 segmentPattern = data[0];
    const uint8* stream = data + 1;
    const size_t streamLength = size - 1;

    // Declared before the transfer, so it outlives it.
    TouchingCallBack callback;
    const auto transfer = CZtRobotRef<CZtRobotMovementTCPTransfer>::Adopt(
        CZtRobotMovementTCPTransferProbe::MakeUnconnected(pool.Get()));
    transfer->SetCallBack(&callback);
    std::vector<CZtRobotRef<CZtRobotMovementTCPRequestData>> requests;
    for (uint32 seq = 0; seq < sizeof(kPending) / sizeof(kPending[0]); ++seq) {
        const SZtRobotProtocolRequest expected =
            MakeProtocolRequest(kPending[seq].eCmd, kPending[seq].subCmd, ZT_OPERA_RESPONSE,
                                kPending[seq].group, kPending[seq].motor, seq);
        auto request = CZtRobotRef<CZtRobotMovementTCPRequestData>::Adopt(
            CZtRobotMovementTCPRequestData::Create(expected));
        request->Start(60000);
        CZtRobotMovementTCPTransferProbe::AddPending(transfer.Get(), request.Get(), seq);
        requests.push_back(std::move(request));
    }

    {
        // Heads are judged by the transfer, as on the link: its protocol checks and the
        // pending requests above.
        CZtTCPFrameCutter cutter(pool.Get(), CZtRobotMovementTCPTransfer::ControllerFrameFormat(),
                                 ZtRobotProtocol::kMaxFrameLength, nullptr, transfer.Get());
        size_t offset = 0;
        size_t segmentIndex = 0;
        bool broken = false;
        while (offset < streamLength && !broken) {
            // Segment sizes from 1 up, varied by the pattern byte.
            const size_t segment = 1 + ((segmentPattern * (segmentIndex + 1)) % 97);
            ++segmentIndex;
            const size_t end = offset + segment < streamLength ? offset + segment : streamLength;
            while (offset < end && !broken) {
                uint32 room = 0;
                uint8* buffer = cutter.NextBuffer(&room);
                const size_t take = room < end - offset ? room : end - offset;
                std::memcpy(buffer, stream + offset, take);
                offset += take;
                CZtRobotRef<IZtRobotMemoryBlock> frame;
                const CZtTCPFrameCutter::EStep step = cutter.Advance(static_cast<uint32>(take), frame.Put());
                if (step == CZtTCPFrameCutter::EStep::Broken) {
                    transfer->OnDisconnect(1);
                    broken = true;
                } else if (step == CZtTCPFrameCutter::EStep::Frame) {
                    transfer->OnRecvData(frame.Get());
                }
            }
        }
    }

    for (const CZtRobotRef<CZtRobotMovementTCPRequestData>& request : requests) {
        CZtRobotRef<IZtRobotMemoryBlock> reply;
        request->GetResult(reply.Put());
        if (reply) {
            uint32 length = 0;
            const uint8* bytes = reply->GetBuffer(&length);
            for (uint32 i = 0; i < length; ++i)
                callback.sum += bytes[i];
        }
    }
    return 0;
}
