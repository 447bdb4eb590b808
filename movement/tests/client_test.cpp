// The TCP client and its frame cutter: cutting streams into frames (garbage, lost
// markers, segments, several frames at once, hostile lengths) and the link's behaviour
// over real loopback TCP against the controller simulator.

#include "LinkTestSupport.h"

#include "client/ZtRobotMovementTCPClient.h"
#include "client/ZtRobotTCPFrameCutter.h"
#include "transfer/ZtRobotMovementTCPTransfer.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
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

CutResult Cut(IZtRobotMemoryBlockPool* pool, const std::vector<uint8>& stream, size_t segment,
              CZtRobotLinkStats* stats = nullptr)
{
    CutResult result;
    CZtTCPFrameCutter cutter(pool, ControllerFormat(), ZtRobotProtocol::kMaxFrameLength, stats);
    size_t offset = 0;
    while (offset < stream.size() && !result.broken) {
        const size_t end = std::min(stream.size(), offset + segment);
        while (offset < end) {
            uint32 room = 0;
            uint8* buffer = cutter.NextBuffer(&room);
            const uint32 take = static_cast<uint32>(std::min<size_t>(room, end - offset));
            std::memcpy(buffer, stream.data() + offset, take);
            offset += take;
            IZtRobotMemoryBlock* frame = nullptr;
            CZtTCPFrameCutter::EStep step = cutter.Advance(take, &frame);
            for (;;) {
                if (step == CZtTCPFrameCutter::EStep::Broken) {
                    result.broken = true;
                    break;
                }
                if (step == CZtTCPFrameCutter::EStep::Frame) {
                    result.frames.push_back(BlockBytes(frame));
                    frame->Release();
                }
                if (!cutter.HasReplay())
                    break;
                step = cutter.Replay(&frame);
            }
            if (result.broken)
                break;
        }
    }
    return result;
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

// A head that announces a frame, a few of its bytes, then silence: the link is reported
// broken once the inactivity limit has passed, not left waiting for bytes that never come.
TEST_F(ClientTest, AFrameLeftHalfwayIsGivenUpAfterTheInactivityLimit)
{
    std::vector<uint8> head = Frame(2, 1, 2, 0, 0, 0, {});
    head.resize(20);
    head[18] = 0x10; // a megabyte announced
    head.resize(120, 0x5A);
    const auto start = std::chrono::steady_clock::now();
    simulator.SendRaw(head);
    ASSERT_TRUE(notify.WaitDisconnect());
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(CZtRobotMovementTCPClient::kFrameStallMs - 100));
    EXPECT_EQ(notify.Disconnects(), 1);
    EXPECT_TRUE(notify.Frames().empty());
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
