// The TCP client and its frame cutter: cutting streams into frames (garbage, lost
// markers, segments, several frames at once, hostile lengths) and the link's behaviour
// over real loopback TCP against the controller simulator.

#include "LinkTestSupport.h"

#include "client/ZtRobotFrameBlocks.h"
#include "client/ZtRobotMovementTCPClient.h"
#include "client/ZtRobotTCPFrameCutter.h"
#include "transfer/ZtRobotMovementTCPTransfer.h"

#include <ZtRobotProtocol/ZtRobotByteOrder.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

using namespace LinkTest;

namespace {

SZtTCPFrameFormat ControllerFormat()
{
    return CZtRobotMovementTCPTransfer::ControllerFrameFormat();
}

// Feeds a stream through a cutter in segments of the given size; collects the frames.
struct CutResult
{
    std::vector<std::vector<uint8>> frames;
    bool broken = false;
};

class CutterFeed
{
  public:
    CutterFeed(IZtRobotMemoryBlockPool* pool, CZtRobotLinkStats* stats = nullptr,
               IZtFrameHeadJudge* judge = nullptr, uint32 heldFrameLimitMs = 5000)
        : m_cutter(pool, ControllerFormat(), ZtRobotProtocol::kMaxFrameLength, stats, judge, heldFrameLimitMs)
    {}

    // Receives the bytes in segments of at most `segment` bytes, as a socket would hand them.
    void Feed(const std::vector<uint8>& stream, size_t segment)
    {
        size_t offset = 0;
        while (offset < stream.size() && !m_result.broken) {
            const size_t end = std::min(stream.size(), offset + segment);
            while (offset < end && !m_result.broken) {
                uint32 room = 0;
                uint8* buffer = m_cutter.NextBuffer(&room);
                const uint32 take = static_cast<uint32>(std::min<size_t>(room, end - offset));
                std::memcpy(buffer, stream.data() + offset, take);
                offset += take;
                IZtRobotMemoryBlock* frame = nullptr;
                CZtTCPFrameCutter::EStep step = m_cutter.Advance(take, &frame);
                for (;;) {
                    if (step == CZtTCPFrameCutter::EStep::Broken) {
                        m_result.broken = true;
                        break;
                    }
                    if (step == CZtTCPFrameCutter::EStep::Frame) {
                        m_result.frames.push_back(BlockBytes(frame));
                        frame->Release();
                    }
                    if (!m_cutter.HasReplay())
                        break;
                    step = m_cutter.Replay(&frame);
                }
            }
        }
    }
    const CutResult& Result() const { return m_result; }

  private:
    CZtTCPFrameCutter m_cutter;
    CutResult m_result;
};

CutResult Cut(IZtRobotMemoryBlockPool* pool, const std::vector<uint8>& stream, size_t segment,
              CZtRobotLinkStats* stats = nullptr, IZtFrameHeadJudge* judge = nullptr)
{
    CutterFeed feed(pool, stats, judge);
    feed.Feed(stream, segment);
    return feed.Result();
}

// Judges heads as the link does: by the protocol's rules, and awaited for the answers to
// the given SeqIDs (the requests "waiting").
class AwaitingJudge : public IZtFrameHeadJudge
{
  public:
    explicit AwaitingJudge(std::set<uint32> awaited) : m_awaited(std::move(awaited)) {}
    EVerdict JudgeHead(const uint8* head) override
    {
        if (!ZtRobotProtocol::IsPlausibleControllerHead(head))
            return EVerdict::False;
        const uint16 opera = ZtRobotByteOrder::GetU16(head + 8);
        const uint32 seqId = ZtRobotByteOrder::GetU32(head + 12);
        const bool answer = opera == ZT_OPERA_RESPONSE || opera == ZT_OPERA_WORKING;
        return answer && m_awaited.count(seqId) != 0 ? EVerdict::Awaited : EVerdict::Plausible;
    }

  private:
    std::set<uint32> m_awaited;
};

// The first 20 bytes of a frame whose length field announces `announced` payload bytes.
std::vector<uint8> HeadAnnouncing(uint16 eCmd, uint16 subCmd, uint16 opera, uint8 group, uint8 motor,
                                  uint32 seqId, uint32 announced)
{
    std::vector<uint8> head = Frame(eCmd, subCmd, opera, group, motor, seqId, {});
    head.resize(ZtRobotProtocol::kHeadLength);
    ZtRobotByteOrder::PutU32(head.data() + ZtRobotProtocol::kLengthOffset, announced);
    return head;
}

std::vector<uint8> Concat(std::initializer_list<std::vector<uint8>> parts)
{
    std::vector<uint8> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class FrameCutterTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(ZtCreateRobotMemoryBlockPool(&pool)); }
    void TearDown() override { pool->Release(); }
    IZtRobotMemoryBlockPool* pool = nullptr;
};

TEST_F(FrameCutterTest, CutsStreamsInAnySegmentSize)
{
    const std::vector<uint8> a = Frame(2, 1001, 2, 0, 0, 1, Bytes("payload-a"));
    const std::vector<uint8> b = Frame(4, 3, 3, 1, 0, 2, std::vector<uint8>(300, 0x5A));
    const std::vector<uint8> empty = Frame(1, 7, 2, 2, 8, 3, {});
    struct Case
    {
        const char* name;
        std::vector<uint8> stream;
        std::vector<std::vector<uint8>> frames;
    };
    const Case cases[] = {
        {"one frame", a, {a}},
        {"two frames back to back", Concat({a, b}), {a, b}},
        {"empty payload", Concat({empty, a}), {empty, a}},
        {"three garbage bytes before a frame", Concat({Bytes("xyz"), a}), {a}},
        // A head window without any marker is dropped whole; the frame behind it survives.
        {"a head window of garbage", Concat({std::vector<uint8>(20, 0x11), a}), {a}},
        // A marker cut off at the end of the window is kept, not lost with the garbage.
        {"marker cut by the window", Concat({std::vector<uint8>(18, 0x11), a}), {a}},
        {"false marker start", Concat({Bytes("ZRZR"), a, Bytes("ZRC"), b}), {a, b}},
    };
    for (const Case& c : cases) {
        for (size_t segment : {size_t(1), size_t(3), size_t(7), size_t(20), c.stream.size()}) {
            const CutResult result = Cut(pool, c.stream, segment);
            EXPECT_FALSE(result.broken) << c.name << " segment " << segment;
            EXPECT_EQ(result.frames, c.frames) << c.name << " segment " << segment;
        }
    }
}

// The real pool, with a record of every length asked of it.
class CZtRecordingPool : public IZtRobotMemoryBlockPool
{
  public:
    explicit CZtRecordingPool(IZtRobotMemoryBlockPool* pool) : m_pool(pool) {}
    bool GetBlock(uint32 length, IZtRobotMemoryBlock** block) override
    {
        lengths.push_back(length);
        return m_pool->GetBlock(length, block);
    }
    void Recycle() override { m_pool->Recycle(); }

    std::vector<uint32> lengths;

  private:
    IZtRobotMemoryBlockPool* m_pool;
};

// A head announcing more than any frame can hold is a false marker: nothing is allocated
// for it and the frame behind it is found.
TEST_F(FrameCutterTest, SkipsHostileLengthsWithoutAllocating)
{
    const std::vector<uint8> a = Frame(2, 1001, 2, 0, 0, 1, Bytes("payload-a"));
    for (uint32 announced : {0xFFFFFFFFu, 0xFFFFFFE8u, ZtRobotProtocol::kMaxPayloadLength + 1}) {
        std::vector<uint8> head = Frame(2, 1, 2, 0, 0, 0, {});
        head.resize(20);
        head[16] = static_cast<uint8>(announced);
        head[17] = static_cast<uint8>(announced >> 8);
        head[18] = static_cast<uint8>(announced >> 16);
        head[19] = static_cast<uint8>(announced >> 24);
        CZtRobotLinkStats stats;
        CZtRecordingPool recording(pool);
        const CutResult result = Cut(&recording, Concat({head, a}), 7, &stats);
        EXPECT_FALSE(result.broken) << announced;
        EXPECT_EQ(result.frames, std::vector<std::vector<uint8>>({a})) << announced;
        EXPECT_EQ(stats.Get(CZtRobotLinkStats::FramesRejected), 1u) << announced;
        // One block, for the real frame; none for the length the false head announced.
        EXPECT_EQ(recording.lengths, std::vector<uint32>({uint32(a.size())})) << announced;
    }
}

// A frame whose end marker is wrong was cut at a false begin marker; the real frames in
// its bytes are cut again, and nothing after them is lost.
TEST_F(FrameCutterTest, WrongEndMarkerResynchronisesOnTheNextBeginMarker)
{
    const std::vector<uint8> a = Frame(2, 1001, 2, 0, 0, 1, Bytes("payload-a"));
    const std::vector<uint8> b = Frame(4, 3, 3, 1, 0, 2, std::vector<uint8>(300, 0x5A));
    std::vector<uint8> badEnd = a;
    badEnd[badEnd.size() - 1] = 'X';
    // A head whose length field covers the next frame's start and part of its body.
    std::vector<uint8> longer = Frame(2, 1001, 2, 0, 0, 1, Bytes("payload-a"));
    longer.resize(20);
    longer[16] = 40;
    struct Case
    {
        const char* name;
        std::vector<uint8> stream;
        std::vector<std::vector<uint8>> frames;
        uint64 rejected;
    };
    const Case cases[] = {
        // A marker right behind a marker is skipped before it is taken for a head.
        {"stray begin marker before each frame", Concat({Bytes("ZRCB"), a, Bytes("ZRCB"), b}), {a, b}, 0},
        {"two stray markers", Concat({Bytes("ZRCBZRCB"), a, b}), {a, b}, 0},
        // Here a's bytes make the length field announce more than any frame holds.
        {"stray marker and garbage before a frame", Concat({Bytes("ZRCBxyz"), a}), {a}, 1},
        {"wrong end marker, next frame behind it", Concat({badEnd, b}), {b}, 1},
        // The false frame ends inside b; a and b are cut again from its bytes.
        {"length field covering two frames", Concat({longer, a, b}), {a, b}, 1},
    };
    for (const Case& c : cases) {
        for (size_t segment : {size_t(1), size_t(5), size_t(20), c.stream.size()}) {
            CZtRobotLinkStats stats;
            const CutResult result = Cut(pool, c.stream, segment, &stats);
            EXPECT_FALSE(result.broken) << c.name << " segment " << segment;
            EXPECT_EQ(result.frames, c.frames) << c.name << " segment " << segment;
            EXPECT_EQ(stats.Get(CZtRobotLinkStats::FramesRejected), c.rejected)
                << c.name << " segment " << segment;
            EXPECT_GE(stats.Get(CZtRobotLinkStats::Resyncs), std::max<uint64>(c.rejected, 1))
                << c.name << " segment " << segment;
        }
    }
}

// A begin marker followed by bytes that read as a plausible head (of any length) hides
// nothing: an answer that a request waits for is found inside the false frame as soon as
// it is whole, and every real frame around it is cut again, in order.
TEST_F(FrameCutterTest, FalseHeadsNeverHideAnAwaitedAnswer)
{
    constexpr uint32 kAwaitedSeqId = 7;
    const std::vector<uint8> answer = Frame(2, 1003, 2, 0, 0, kAwaitedSeqId, {0, 0, 0, 0, 1, 2, 3, 4});
    const std::vector<uint8> report = Frame(4, 4, 3, 0, 0, 0, std::vector<uint8>(100, 0x21));
    // "ZRCB" and six bytes that make the answer's own head read as a debug frame of some
    // 132 kB: eCmd 255, SubCmd 0, Opera 3, then the answer's marker as group and motor.
    const std::vector<uint8> sixBytes = Concat({Bytes("ZRCB"), {0xFF, 0, 0, 0, 3, 0}});
    struct Case
    {
        const char* name;
        std::vector<uint8> falseHead;
        bool givenUp; // taken as a frame first, then given up as a false one
    };
    const Case cases[] = {
        {"debug head announcing 16 MiB",
         HeadAnnouncing(255, 0, 3, 'Z', 'R', 0, ZtRobotProtocol::kMaxPayloadLength), true},
        {"debug head announcing 1 MiB", HeadAnnouncing(255, 0, 3, 3, 0, 0, 1u << 20), true},
        {"answer head of no request", HeadAnnouncing(2, 8, 2, 1, 8, 999, 60000), true},
        {"answer head announcing the longest reply",
         HeadAnnouncing(2, 2100, 2, 1, 8, 998, ZtRobotProtocol::kMaxReplyPayloadLength), true},
        {"marker and six bytes", sixBytes, true},
        // A unit that does not exist, a request from the controller, a length no reply of
        // that command has: refused at the head.
        {"marker and one byte", Concat({Bytes("ZRCB"), {0x01}}), false},
        {"read answer longer than any record", HeadAnnouncing(2, 8, 2, 1, 8, 999, 70000), false},
        {"awaited answer's own head announcing 4 MiB",
         HeadAnnouncing(2, 1003, 2, 0, 0, kAwaitedSeqId, ZtRobotProtocol::kMaxReplyPayloadLength), false},
        {"write answer longer than a result code", HeadAnnouncing(1, 2002, 2, 1, 8, 997, 4096), false},
        {"head of a request", HeadAnnouncing(2, 1003, 1, 0, 0, 5, 100), false},
    };
    for (const Case& c : cases) {
        for (size_t segment : {size_t(1), size_t(7), size_t(1000), size_t(1) << 30}) {
            const std::vector<uint8> stream = Concat({c.falseHead, report, answer, report});
            AwaitingJudge judge({kAwaitedSeqId});
            CZtRobotLinkStats stats;
            const CutResult result = Cut(pool, stream, segment, &stats, &judge);
            EXPECT_FALSE(result.broken) << c.name << " segment " << segment;
            EXPECT_EQ(result.frames, std::vector<std::vector<uint8>>({report, answer, report}))
                << c.name << " segment " << segment;
            EXPECT_EQ(stats.Get(CZtRobotLinkStats::FalseFrames), c.givenUp ? 1u : 0u)
                << c.name << " segment " << segment;
        }
    }
}

// A false head whose length ends exactly where the awaited answer ends, arriving with it: the
// false frame's end marker is the answer's own, yet the answer inside gives it away, whether
// the false head names another request or copies the answer's head.
TEST_F(FrameCutterTest, AFalseHeadEndingWhereTheAnswerEndsHidesNothing)
{
    constexpr uint32 kAwaitedSeqId = 7;
    const std::vector<uint8> answer = Frame(2, 1003, 2, 0, 0, kAwaitedSeqId, {0, 0, 0, 0, 1, 2, 3, 4});
    const std::vector<uint8> report = Frame(4, 4, 3, 0, 0, 0, std::vector<uint8>(100, 0x21));
    const uint32 endsWithAnswer = static_cast<uint32>(answer.size() - ZtRobotProtocol::kMarkLength);
    struct Case
    {
        const char* name;
        std::vector<uint8> falseHead;
    };
    const Case cases[] = {
        {"answer head of another request",
         HeadAnnouncing(2, 1003, 2, 0, 0, kAwaitedSeqId + 1000, endsWithAnswer)},
        {"the answer's own head", HeadAnnouncing(2, 1003, 2, 0, 0, kAwaitedSeqId, endsWithAnswer)},
    };
    for (const Case& c : cases) {
        for (size_t segment : {size_t(1), size_t(7), size_t(1000), size_t(1) << 30}) {
            AwaitingJudge judge({kAwaitedSeqId});
            CZtRobotLinkStats stats;
            const CutResult result =
                Cut(pool, Concat({c.falseHead, answer, report}), segment, &stats, &judge);
            EXPECT_EQ(result.frames, std::vector<std::vector<uint8>>({answer, report}))
                << c.name << " segment " << segment;
            EXPECT_EQ(stats.Get(CZtRobotLinkStats::FalseFrames), 1u) << c.name << " segment " << segment;
        }
    }
}

// A false head that hides no answer, only one-way frames (reports at 20 Hz), holds them no
// longer than the held-frame limit: the next bytes after it free them all.
TEST_F(FrameCutterTest, AFalseFrameHoldingWholeFramesIsGivenUpAfterTheLimit)
{
    const std::vector<uint8> report = Frame(4, 4, 3, 0, 0, 0, std::vector<uint8>(100, 0x21));
    AwaitingJudge judge({});
    CZtRobotLinkStats stats;
    CutterFeed feed(pool, &stats, &judge, 200);
    feed.Feed(Concat({HeadAnnouncing(255, 0, 3, 3, 0, 0, 1u << 20), report, report}), 64);
    EXPECT_TRUE(feed.Result().frames.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    feed.Feed(report, 64);
    EXPECT_EQ(feed.Result().frames, std::vector<std::vector<uint8>>({report, report, report}));
    EXPECT_EQ(stats.Get(CZtRobotLinkStats::FalseFrames), 1u);
    // A real frame that pauses midway, holding nothing, is waited for however long it takes.
    const std::vector<uint8> slow = Frame(4, 1000, 3, 0, 0, 0, std::vector<uint8>(5000, 0x33));
    feed.Feed(std::vector<uint8>(slow.begin(), slow.begin() + 2500), 64);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    feed.Feed(std::vector<uint8>(slow.begin() + 2500, slow.end()), 64);
    EXPECT_EQ(feed.Result().frames.back(), slow);
}

#if defined(__linux__)
// Resident memory of this process in bytes, from the kernel's own count.
uint64 ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64 pages = 0;
    uint64 resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}
#endif

// Blocks of large frames go back to the system when their last user lets go: a burst of
// frames of distinct sizes leaves nothing behind (the C library's allocator would keep tens
// of megabytes of freed large blocks for later).
TEST_F(FrameCutterTest, LargeFrameBlocksGoBackToTheSystem)
{
#if !defined(__linux__)
    GTEST_SKIP() << "resident memory is read from /proc on Linux";
#else
    // Sizes from 64 KiB up to 1 MiB in fine steps (big presets, debug dumps), then up to
    // 13 MiB (firmware images).
    for (uint32 step : {4999u, 65599u}) {
        const uint64 before = ResidentBytes();
        for (uint32 i = 0; i < 200; ++i) {
            const uint32 length = 64u * 1024u + 1 + i * step;
            IZtRobotMemoryBlock* block = nullptr;
            ASSERT_TRUE(ZtRobotFrameBlocks::GetFrameBlock(pool, length, &block));
            uint32 got = 0;
            uint8* data = block->GetBuffer(&got);
            ASSERT_EQ(got, length);
            std::memset(data, 0x5A, length); // touched, as a received frame is
            block->Release();
        }
        EXPECT_LT(ResidentBytes(), before + 1024u * 1024u) << "step " << step;
    }
#endif
}

// Records what the client hands on.
class RecordingNotify : public IZtTCPClientNotify
{
  public:
    void OnRecvData(IZtRobotMemoryBlock* frame) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(BlockBytes(frame));
        m_changed.notify_all();
    }
    void OnDisconnect(int reason) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastReason = reason;
        ++m_disconnects;
        m_changed.notify_all();
    }
    bool WaitFrames(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_frames.size() >= count; });
    }
    bool WaitDisconnect()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_disconnects > 0; });
    }
    std::vector<std::vector<uint8>> Frames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    int Disconnects()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_disconnects;
    }
    int LastReason()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastReason;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<uint8>> m_frames;
    int m_disconnects = 0;
    int m_lastReason = 0;
};

class ClientTest : public SimulatorFixture
{
  protected:
    void SetUp() override
    {
        SimulatorFixture::SetUp();
        ASSERT_TRUE(CZtRobotMovementTCPClient::Create(pool, &client));
        ASSERT_TRUE(client->SetFrameFormat(ControllerFormat()));
        ASSERT_TRUE(client->Connect(kLoopback, simulator.Port(), &notify));
        ASSERT_TRUE(simulator.WaitForConnectionsAccepted(1, 5000));
    }
    void TearDown() override
    {
        if (client != nullptr)
            client->Release();
        SimulatorFixture::TearDown();
    }

    RecordingNotify notify;
    CZtRobotMovementTCPClient* client = nullptr;
};

TEST_F(ClientTest, DeliversFramesIntactWhateverTheSegmentation)
{
    const std::vector<uint8> first = Frame(4, 1000, 3, 0, 0, 11, Bytes("debug text"));
    const std::vector<uint8> second = Frame(2, 8, 2, 1, 8, 12, std::vector<uint8>(70000, 0xC3));
    const std::vector<uint8> third = Frame(1, 1, 2, 2, 8, 13, Bytes("ok"));

    simulator.InjectGarbageBeforeNextFrame(Bytes("\x01\x02\x03"));
    simulator.SendRaw(first);
    ASSERT_TRUE(notify.WaitFrames(1));
    simulator.SendRaw(Concat({second, third})); // two frames in one write
    ASSERT_TRUE(notify.WaitFrames(3));
    simulator.SetSplitWrites(true);
    simulator.SendRaw(third);
    ASSERT_TRUE(notify.WaitFrames(4));

    const std::vector<std::vector<uint8>> expected = {first, second, third, third};
    EXPECT_EQ(notify.Frames(), expected);
    EXPECT_EQ(notify.Disconnects(), 0);
}

// The stream may pause anywhere: stray bytes and then a quiet spell, or a frame that stops
// midway (a segment lost and sent again) and goes on later. Neither breaks the link, and
// the frame arrives whole.
TEST_F(ClientTest, PausesAnywhereInTheStreamBreakNothing)
{
    const std::vector<uint8> frame = Frame(2, 8, 2, 1, 8, 12, std::vector<uint8>(3000, 0xC3));
    simulator.SendRaw(Bytes("\x01\x02\x03"));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    simulator.SendRaw(frame);
    ASSERT_TRUE(notify.WaitFrames(1));

    simulator.SendRaw(std::vector<uint8>(frame.begin(), frame.begin() + 1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    simulator.SendRaw(std::vector<uint8>(frame.begin() + 1000, frame.end()));
    ASSERT_TRUE(notify.WaitFrames(2));
    EXPECT_EQ(notify.Frames(), std::vector<std::vector<uint8>>({frame, frame}));
    EXPECT_EQ(notify.Disconnects(), 0);
}

TEST_F(ClientTest, SendsBytesAndAcceptsAnEmptySend)
{
    EXPECT_TRUE(client->Send(nullptr, 10));
    EXPECT_TRUE(client->Send(reinterpret_cast<const uint8*>("x"), 0));
    const std::vector<uint8> request = Frame(2, 1001, 1, 0, 0, 5, {});
    ASSERT_TRUE(client->Send(request.data(), static_cast<uint32>(request.size())));
    ASSERT_TRUE(simulator.WaitForFramesReceived(1, 5000));
    EXPECT_EQ(simulator.ReceivedFrames().at(0).SeqID, 5u);
    // The simulator answers the controller information request.
    ASSERT_TRUE(notify.WaitFrames(1));
    EXPECT_EQ(notify.Frames()[0].size(), 24u + 4u + 68u);
}

TEST_F(ClientTest, AHostileLengthIsSkippedAndTheLinkGoesOn)
{
    std::vector<uint8> head = Frame(2, 1, 2, 0, 0, 0, {});
    head.resize(20);
    head[16] = head[17] = head[18] = head[19] = 0xFF;
    const std::vector<uint8> after = Frame(1, 1, 2, 2, 8, 13, Bytes("ok"));
    simulator.SendRaw(Concat({head, after}));
    ASSERT_TRUE(notify.WaitFrames(1));
    EXPECT_EQ(notify.Frames(), std::vector<std::vector<uint8>>({after}));
    client->Disconnect();
    EXPECT_EQ(notify.Disconnects(), 0);
}

TEST_F(ClientTest, PeerCloseIsReportedAndLaterSendsFailWithoutSignal)
{
    simulator.CloseConnections();
    ASSERT_TRUE(notify.WaitDisconnect());
    // A send into the closed connection must fail quietly (no SIGPIPE ends the test). The first
    // sends may still be taken: the peer's reset arrives in its own time (later under Wine).
    const std::vector<uint8> request = Frame(2, 1001, 1, 0, 0, 1, std::vector<uint8>(1000, 1));
    bool failed = false;
    for (int attempt = 0; attempt < 200 && !failed; ++attempt) {
        failed = !client->Send(request.data(), static_cast<uint32>(request.size()));
        if (!failed)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(failed);
    client->Disconnect();
    EXPECT_FALSE(client->Send(request.data(), static_cast<uint32>(request.size())));
}

TEST_F(ClientTest, ConnectIsRefusedQuicklyWhereNothingListens)
{
    ZtRobotSim::ControllerSimulator closed;
    ASSERT_TRUE(closed.Start(0));
    const uint16 port = closed.Port();
    closed.Stop();

    CZtRobotMovementTCPClient* other = nullptr;
    ASSERT_TRUE(CZtRobotMovementTCPClient::Create(pool, &other));
    RecordingNotify otherNotify;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(other->Connect(kLoopback, port, &otherNotify));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_FALSE(other->Send(reinterpret_cast<const uint8*>("abc"), 3));
    other->Release();

    CZtRobotMovementTCPClient* unusable = nullptr;
    EXPECT_FALSE(CZtRobotMovementTCPClient::Create(nullptr, &unusable));
    EXPECT_EQ(unusable, nullptr);
}

} // namespace
