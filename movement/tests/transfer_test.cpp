// The transfer over real loopback TCP against the controller simulator: matching
// responses, time-outs, working frames, link breaks, reconnection, the motor filter,
// SeqID numbering and one-way frames.

#include "LinkTestSupport.h"

#include <ZtRobotTestSupport/TestSupport.h>

#include "profile/ZtRobotMovementProfile.h"
#include "transfer/ZtRobotMovementTCPTransfer.h"

#include <ZtRobotMovement/ZtRobotMovementErrors.h>
#include <ZtRobotProtocol/ZtRobotByteOrder.h>

#include "ZtPlatform.h"
#include "ZtPlatformProfile.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace LinkTest;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// The first 20 bytes of a frame whose length field announces `announced` payload bytes.
std::vector<uint8> HeadBytes(uint16 eCmd, uint16 subCmd, uint16 opera, uint8 group, uint8 motor, uint32 seqId,
                             uint32 announced)
{
    std::vector<uint8> head = Frame(eCmd, subCmd, opera, group, motor, seqId, {});
    head.resize(ZtRobotProtocol::kHeadLength);
    ZtRobotByteOrder::PutU32(head.data() + ZtRobotProtocol::kLengthOffset, announced);
    return head;
}

class RecordingCallBack : public IZtRobotMovementTCPTransferCallBack
{
  public:
    void OnRecvReport(const SZtRobotProtocolFrame* frame, IZtRobotMemoryBlock* payload) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back({frame->eCmd, frame->SubCmd, frame->DataLen, BlockBytes(payload)});
        m_changed.notify_all();
    }
    void OnLinkEvent(uint32 code) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_linkEvents.push_back(code);
        m_changed.notify_all();
    }
    struct Report
    {
        uint16 eCmd;
        uint16 subCmd;
        uint32 dataLen;
        std::vector<uint8> payload;
    };
    bool WaitReports(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_reports.size() >= count; });
    }
    std::vector<Report> Reports()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    bool WaitLinkEvents(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5),
                                  [&] { return m_linkEvents.size() >= count; });
    }
    std::vector<uint32> LinkEvents()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_linkEvents;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Report> m_reports;
    std::vector<uint32> m_linkEvents;
};

class TransferTest : public SimulatorFixture
{
  protected:
    void SetUp() override
    {
        SimulatorFixture::SetUp();
        ASSERT_TRUE(CZtRobotMovementTCPTransfer::Create(pool, kLoopback, simulator.Port(), &transfer));
        // Frames the simulator sends go only to connections it has accepted.
        ASSERT_TRUE(simulator.WaitForConnectionsAccepted(1, 5000));
        transfer->SetCallBack(&callback);
    }
    void TearDown() override
    {
        if (transfer != nullptr)
            transfer->Release();
        SimulatorFixture::TearDown();
    }

    int Send(uint16 eCmd, uint16 subCmd, uint8 group, uint8 motor, const std::vector<uint8>& data,
             uint32 timeoutMs, std::vector<uint8>* reply = nullptr)
    {
        IZtRobotMemoryBlock* block = nullptr;
        const int result =
            transfer->SendData(eCmd, subCmd, group, motor, data.data(), static_cast<uint32>(data.size()),
                               reply ? &block : nullptr, timeoutMs, nullptr, 0);
        if (reply != nullptr) {
            reply->clear();
            if (block != nullptr) {
                *reply = BlockBytes(block);
                block->Release();
            }
        }
        return result;
    }

    // Asks to reconnect every 10 ms (the transfer backs off by itself) until it works or
    // timeoutMs has passed; the last result.
    int ReconnectWithin(uint32 timeoutMs)
    {
        int reconnected = -1;
        for (uint32 waited = 0; waited < timeoutMs && reconnected != 0; waited += 10) {
            reconnected = transfer->Reconnect();
            if (reconnected != 0)
                ZtPlatform::SleepMilliseconds(10);
        }
        return reconnected;
    }

    RecordingCallBack callback;
    CZtRobotMovementTCPTransfer* transfer = nullptr;
};

TEST_F(TransferTest, ResponsesGiveResultCodeAndReplyData)
{
    std::vector<uint8> reply;
    ASSERT_EQ(Send(1, 2002, 1, 8, Bytes("pose-bytes-14!"), 3000), 0);
    ASSERT_EQ(Send(2, 2002, 1, 8, {}, 3000, &reply), 0);
    EXPECT_EQ(reply, Bytes("pose-bytes-14!"));

    struct Case
    {
        const char* name;
        std::vector<uint8> payload;
        int result;
        std::vector<uint8> reply;
    };
    const Case cases[] = {
        {"controller error passed through", {0x85, 0xFF, 0xFF, 0xFF, 'x'}, -123, Bytes("x")},
        {"positive controller code", {7, 0, 0, 0}, 7, {}},
        {"payload shorter than the result code", {1, 2}, ZT_MOVEMENT_ERR_LENGTH_MISMATCH, {}},
        {"empty payload", {}, ZT_MOVEMENT_ERR_LENGTH_MISMATCH, {}},
    };
    for (const Case& c : cases) {
        simulator.SetRawResponse(30, c.payload);
        const auto start = steady_clock::now();
        EXPECT_EQ(Send(2, 30, 0, 0, {}, 3000, &reply), c.result) << c.name;
        EXPECT_EQ(reply, c.reply) << c.name;
        // Answered at once, not by running into the time-out.
        EXPECT_LT(steady_clock::now() - start, milliseconds(2000)) << c.name;
    }
    EXPECT_EQ(transfer->PendingCount(), 0u);
}

TEST_F(TransferTest, TimeOutGivesMinusSixAndTheLateResponseIsDropped)
{
    simulator.SetSubCmdDelay(50, 300);
    EXPECT_EQ(Send(2, 50, 0, 0, {}, 100), ZT_MOVEMENT_ERR_TIMEOUT);
    EXPECT_EQ(transfer->PendingCount(), 0u);
    // Answered after the late response went out, so that one was handled (and dropped) first.
    simulator.SetSubCmdDelay(51, 350);
    simulator.SetStoredValue(0, 0, 0, 51, Bytes("mine"));
    std::vector<uint8> reply;
    EXPECT_EQ(Send(2, 51, 0, 0, {}, 3000, &reply), 0);
    EXPECT_EQ(reply, Bytes("mine"));
    EXPECT_EQ(transfer->PendingCount(), 0u);
}

TEST_F(TransferTest, AResponseWithAnotherSubCmdIsNotAccepted)
{
    simulator.AnswerWrongSubCmdOnce();
    EXPECT_EQ(Send(2, 40, 0, 0, {}, 200), ZT_MOVEMENT_ERR_TIMEOUT);
    EXPECT_EQ(Send(2, 40, 0, 0, {}, 3000), 0);
}

TEST_F(TransferTest, WorkingFramesKeepARequestAlivePastItsTimeOut)
{
    simulator.SetSubCmdDelay(60, 5600);
    simulator.SetWorkingInterval(1000);
    const auto start = steady_clock::now();
    EXPECT_EQ(Send(1, 60, 0, 0, Bytes("slow"), 5000), 0);
    EXPECT_GE(steady_clock::now() - start, milliseconds(5500));
}

TEST_F(TransferTest, ALinkBreakFailsEveryWaitingRequestAtOnce)
{
    simulator.SetNeverAnswer(70, true);
    std::vector<std::future<int>> waiting;
    for (int i = 0; i < 3; ++i)
        waiting.push_back(std::async(std::launch::async, [this] { return Send(2, 70, 0, 0, {}, 5000); }));
    ASSERT_TRUE(simulator.WaitForFramesReceived(3, 5000));
    const auto broken = steady_clock::now();
    simulator.CloseConnections();
    for (auto& request : waiting)
        EXPECT_EQ(request.get(), ZT_MOVEMENT_ERR_LINK_DOWN);
    EXPECT_LT(steady_clock::now() - broken, milliseconds(2000));
    // Told after the requests were failed, and only once however many threads saw it.
    ASSERT_TRUE(callback.WaitLinkEvents(1));
    EXPECT_EQ(callback.LinkEvents(), std::vector<uint32>{ZT_LINK_EVENT_BROKEN});
    EXPECT_FALSE(transfer->IsConnected());
    EXPECT_EQ(transfer->PendingCount(), 0u);

    // While down: -7 at once, nothing sent, no SeqID used.
    EXPECT_EQ(Send(2, 71, 0, 0, {}, 5000), ZT_MOVEMENT_ERR_LINK_DOWN);
    EXPECT_EQ(transfer->SendNotify(255, 0, 0, 0, nullptr, 0), ZT_MOVEMENT_ERR_LINK_DOWN);

    // Refused for a while: -5; then back, and the numbering runs on.
    simulator.RefuseConnectionsFor(300);
    EXPECT_EQ(transfer->Reconnect(), ZT_MOVEMENT_ERR_CONNECT);
    EXPECT_FALSE(transfer->IsConnected());
    ASSERT_EQ(ReconnectWithin(2000), 0);
    EXPECT_TRUE(transfer->IsConnected());
    simulator.ClearReceivedFrames();
    EXPECT_EQ(Send(2, 72, 0, 0, {}, 3000), 0);
    const std::vector<ZtRobotSim::SSimFrame> frames = simulator.ReceivedFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].SeqID, 3u);
}

TEST_F(TransferTest, MotorFilterRejectsUnlistedUnitsWithoutSending)
{
    ZtRobotTestSupport::CZtTempDir folder;
    const std::string profile = folder.File("Profile.ini");
    ASSERT_TRUE(ZtPlatform::WriteProfileString("NetWork", "Server", kLoopback, profile.c_str()));
    ASSERT_TRUE(ZtPlatform::WriteProfileString("Global", "EnableMotorInfo", "1", profile.c_str()));
    ASSERT_TRUE(ZtPlatform::WriteProfileString("Global", "MotorCount", "1", profile.c_str()));
    ASSERT_TRUE(ZtPlatform::WriteProfileString("Motor0", "GroupId", "1", profile.c_str()));
    ASSERT_TRUE(ZtPlatform::WriteProfileString("Motor0", "MotorId", "8", profile.c_str()));
    ZtRobotMovementProfile::ReadFrom(profile.c_str());

    const struct
    {
        uint8 group;
        uint8 motor;
        int result;
    } cases[] = {{1, 8, 0},
                 {0, 0, 0},
                 {0, 9, 0},
                 {2, 8, ZT_MOVEMENT_ERR_NOT_SUPPORTED},
                 {1, 7, ZT_MOVEMENT_ERR_NOT_SUPPORTED}};
    for (const auto& c : cases) {
        const uint64 before = simulator.FramesReceived();
        EXPECT_EQ(Send(2, 7, c.group, c.motor, {}, 3000), c.result) << int(c.group) << "/" << int(c.motor);
        if (c.result != 0) {
            EXPECT_EQ(simulator.FramesReceived(), before);
        }
    }

    ASSERT_TRUE(ZtPlatform::WriteProfileString("Global", "EnableMotorInfo", "0", profile.c_str()));
    ZtRobotMovementProfile::ReadFrom(profile.c_str());
    EXPECT_EQ(Send(2, 7, 2, 8, {}, 3000), 0);
}

TEST_F(TransferTest, SeqIdWrapsAndNeverLosesAPendingRequest)
{
    transfer->SetNextSeqID(0xFFFFFFFFu);
    EXPECT_EQ(Send(2, 80, 0, 0, {}, 3000), 0);
    EXPECT_EQ(transfer->SendNotify(255, 0, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(Send(2, 80, 0, 0, {}, 3000), 0);
    ASSERT_TRUE(simulator.WaitForFramesReceived(3, 5000));
    const std::vector<ZtRobotSim::SSimFrame> frames = simulator.ReceivedFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].SeqID, 0xFFFFFFFFu);
    EXPECT_EQ(frames[1].SeqID, 0u);
    EXPECT_EQ(frames[2].SeqID, 1u);

    // The counter comes round to a request that is still waiting: the new one is served,
    // the old one ends at once instead of waiting for an answer it can no longer get.
    simulator.SetNeverAnswer(81, true);
    transfer->SetNextSeqID(5);
    auto old = std::async(std::launch::async, [this] { return Send(2, 81, 0, 0, {}, 5000); });
    ASSERT_TRUE(simulator.WaitForFramesReceived(4, 5000));
    transfer->SetNextSeqID(5);
    const auto start = steady_clock::now();
    EXPECT_EQ(Send(2, 82, 0, 0, {}, 3000), 0);
    EXPECT_EQ(old.get(), ZT_MOVEMENT_ERR_TIMEOUT);
    EXPECT_LT(steady_clock::now() - start, milliseconds(2500));
    EXPECT_EQ(transfer->PendingCount(), 0u);
}

TEST_F(TransferTest, AbandonedRequestsLeaveNothingInThePendingTable)
{
    simulator.SetNeverAnswer(90, true);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(Send(1, 90, 0, 0, Bytes("v"), 1), ZT_MOVEMENT_ERR_TIMEOUT);
    // Not waiting: done once sent.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(Send(1, 90, 0, 0, Bytes("v"), 0), 0);
    EXPECT_EQ(transfer->PendingCount(), 0u);
    ASSERT_TRUE(simulator.WaitForFramesReceived(250, 5000));
}

TEST_F(TransferTest, OneWayFramesReachTheCallBackWithExactlyTheirPayload)
{
    ZtRobotSim::SSimFrame report;
    report.eCmd = 4;
    report.SubCmd = 1000;
    report.Opera = 3;
    const std::vector<uint8> debugText = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
    report.Payload = debugText;
    simulator.SendFrame(report);
    report.SubCmd = 1;
    report.Payload.clear();
    simulator.SendFrame(report);
    ASSERT_TRUE(callback.WaitReports(2));
    const auto reports = callback.Reports();
    EXPECT_EQ(reports[0].subCmd, 1000);
    EXPECT_EQ(reports[0].dataLen, 9u);
    EXPECT_EQ(reports[0].payload, debugText);
    EXPECT_EQ(reports[1].subCmd, 1);
    EXPECT_TRUE(reports[1].payload.empty());
}

// A reply that pauses midway (a segment lost and sent again) is delivered to its request
// as long as it arrives whole within the request's time-out.
TEST_F(TransferTest, RepliesPausedMidFrameAreDelivered)
{
    for (uint32 pauseMs : {1500u, 4000u}) {
        simulator.SetMidFramePause(pauseMs);
        const auto start = steady_clock::now();
        std::vector<uint8> reply;
        EXPECT_EQ(Send(2, 1001, 0, 0, {}, 5000, &reply), 0) << pauseMs;
        EXPECT_GE(steady_clock::now() - start, milliseconds(pauseMs - 100)) << pauseMs;
        EXPECT_EQ(reply.size(), 68u) << pauseMs;
    }
    simulator.SetMidFramePause(0);
    EXPECT_TRUE(transfer->IsConnected());
    EXPECT_TRUE(callback.LinkEvents().empty());
}

// The head of a frame, announcing every length a frame may have, in front of an answer
// while reports flow at 20 Hz: the answer still reaches its request at once, and the
// link stands.
TEST_F(TransferTest, AFalseHeadCostsNoAnswer)
{
    ZtRobotSim::SSimFrame report;
    report.eCmd = ZT_CMD_REPORT;
    report.SubCmd = 4;
    report.Opera = ZT_OPERA_NOTIFY;
    report.Payload.assign(4 + 12 * 39, 0x11);
    simulator.StartReports(report, 20);
    const std::vector<std::vector<uint8>> falseHeads = {
        HeadBytes(ZT_CMD_DEBUG, 0, ZT_OPERA_NOTIFY, 'Z', 'R', 0, ZtRobotProtocol::kMaxPayloadLength),
        HeadBytes(ZT_CMD_DEBUG, 0, ZT_OPERA_NOTIFY, 3, 0, 0, 100000),
        HeadBytes(ZT_CMD_GET, 8, ZT_OPERA_RESPONSE, 1, 8, 123456, ZtRobotProtocol::kMaxReplyPayloadLength),
        HeadBytes(ZT_CMD_REPORT, 4, ZT_OPERA_NOTIFY, 0, 0, 0, 64),
    };
    uint16 subCmd = 300;
    for (const std::vector<uint8>& falseHead : falseHeads) {
        simulator.InjectGarbageBeforeNextFrame(falseHead);
        const auto start = steady_clock::now();
        EXPECT_EQ(Send(2, subCmd++, 0, 0, {}, 5000), 0);
        EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
        EXPECT_EQ(Send(2, subCmd++, 0, 0, {}, 5000), 0);
    }
    simulator.StopReports();
    EXPECT_TRUE(transfer->IsConnected());
    EXPECT_TRUE(callback.LinkEvents().empty());
}

// False heads written together with the answer they stand in front of, once and before every
// answer, with reports flowing at 20 Hz: a response head of another request whose length ends
// where the answer ends, the answer's own head ending there, and the answer's own head
// announcing 4 MiB. No answer is lost or misread (the false frame's bytes are the answer's,
// whose begin marker would read as a result code).
TEST_F(TransferTest, FalseHeadsWrittenWithTheAnswerLoseNoAnswer)
{
    ZtRobotSim::SSimFrame report;
    report.eCmd = ZT_CMD_REPORT;
    report.SubCmd = 4;
    report.Opera = ZT_OPERA_NOTIFY;
    report.Payload.assign(4 + 12 * 39, 0x11);
    simulator.StartReports(report, 20);
    struct Case
    {
        const char* name;
        ZtRobotSim::ESimFalseHead kind;
    };
    const Case cases[] = {
        {"another request's head ending with the answer",
         ZtRobotSim::ESimFalseHead::OtherSeqIdEndingWithAnswer},
        {"the answer's own head ending with it", ZtRobotSim::ESimFalseHead::OwnHeadEndingWithAnswer},
        {"the answer's own head announcing 4 MiB", ZtRobotSim::ESimFalseHead::OwnHeadAnnouncing4MiB},
    };
    uint16 subCmd = 500;
    for (const Case& c : cases) {
        for (uint32 count : {1u, 0u}) {
            simulator.SetFalseHeadBeforeAnswers(c.kind, count);
            constexpr int kRequests = 10;
            for (int i = 0; i < kRequests; ++i) {
                std::vector<uint8> reply;
                const uint8 value = static_cast<uint8>(i + 1);
                ASSERT_EQ(Send(1, subCmd, 3, 1, {value, 0, 0, 0}, 5000), 0)
                    << c.name << (count == 0 ? ", every answer" : ", once") << ", write " << i;
                ASSERT_EQ(Send(2, subCmd, 3, 1, {}, 5000, &reply), 0)
                    << c.name << (count == 0 ? ", every answer" : ", once") << ", read " << i;
                EXPECT_EQ(reply, std::vector<uint8>({value, 0, 0, 0})) << c.name;
            }
            ++subCmd;
        }
    }
    simulator.SetFalseHeadBeforeAnswers(ZtRobotSim::ESimFalseHead::None, 0);
    simulator.StopReports();
    EXPECT_EQ(transfer->Stats().Get(CZtRobotLinkStats::RequestsTimedOut), 0u);
    EXPECT_TRUE(transfer->IsConnected());
    EXPECT_TRUE(callback.LinkEvents().empty());
}

// Bytes in front of every frame the controller sends: a stray begin marker, a marker and a
// byte, or a marker and six bytes that make the real head behind them read as a long debug
// frame. Every request still gets its own answer.
TEST_F(TransferTest, StrayBytesBeforeEveryFrameLoseNoAnswer)
{
    const std::vector<std::vector<uint8>> prefixes = {
        Bytes("ZRCB"), Bytes("ZRCB\x01"), {'Z', 'R', 'C', 'B', 0xFF, 0, 0, 0, 3, 0}};
    uint16 subCmd = 100;
    for (const std::vector<uint8>& prefix : prefixes) {
        simulator.SetStrayPrefix(prefix);
        constexpr int kRequests = 20;
        for (int i = 0; i < kRequests; ++i) {
            std::vector<uint8> reply;
            const uint8 value = static_cast<uint8>(i);
            ASSERT_EQ(Send(1, subCmd, 3, 1, {value, 0, 0, 0}, 3000), 0) << prefix.size() << " request " << i;
            ASSERT_EQ(Send(2, subCmd, 3, 1, {}, 3000, &reply), 0) << prefix.size() << " request " << i;
            EXPECT_EQ(reply, std::vector<uint8>({value, 0, 0, 0}));
        }
        ++subCmd;
    }
    EXPECT_TRUE(transfer->IsConnected());
    EXPECT_TRUE(callback.LinkEvents().empty());
}

// While the controller is down, reconnection attempts thin out (50 ms doubling to 1 s)
// however often they are asked for. Judged from the times of the attempts themselves: two
// attempts are never closer than the back-off, however slow or fast the machine runs.
TEST_F(TransferTest, ReconnectAttemptsBackOffWhileTheControllerIsDown)
{
    ASSERT_EQ(Send(2, 83, 0, 0, {}, 3000), 0);
    simulator.AcceptAndCloseFor(5000);
    ASSERT_TRUE(callback.WaitLinkEvents(1));
    const uint32 acceptedBefore = simulator.ConnectionsAccepted();

    // The call that made each attempt, from just before it began to just after it ended.
    struct SCall
    {
        steady_clock::time_point before, after;
    };
    std::vector<SCall> attempts;
    constexpr size_t kAttempts = 5; // due about 0, 50, 150, 350 and 750 ms into the loss
    const auto deadline = steady_clock::now() + milliseconds(4000);
    uint64 counted = transfer->Stats().Get(CZtRobotLinkStats::ReconnectAttempts);
    while (attempts.size() < kAttempts && steady_clock::now() < deadline) {
        const auto before = steady_clock::now();
        transfer->Reconnect();
        const auto after = steady_clock::now();
        const uint64 now = transfer->Stats().Get(CZtRobotLinkStats::ReconnectAttempts);
        ASSERT_LE(now - counted, 1u) << "one call, one attempt at most";
        if (now != counted)
            attempts.push_back({before, after});
        counted = now;
        ZtPlatform::SleepMilliseconds(1);
    }
    ASSERT_EQ(attempts.size(), kAttempts);
    // Attempt i + 1 cannot have begun before attempt i's delay ran out: from the start of
    // the call that made i to the end of the call that made i + 1 at least that delay went by.
    milliseconds delay(50);
    for (size_t i = 1; i < attempts.size(); ++i) {
        EXPECT_GE(attempts[i].after - attempts[i - 1].before, delay) << "attempt " << i + 1;
        delay = std::min(delay * 2, milliseconds(1000));
    }
    EXPECT_LE(simulator.ConnectionsAccepted() - acceptedBefore, uint32(kAttempts));
    // Accepted and closed at once: never counted as a loss of a working link.
    EXPECT_EQ(transfer->Stats().Get(CZtRobotLinkStats::LinkLosses), 1u);
}

TEST(TransferCreate, FailsWhereNothingListens)
{
    IZtRobotMemoryBlockPool* pool = nullptr;
    ASSERT_TRUE(ZtCreateRobotMemoryBlockPool(&pool));
    ZtRobotSim::ControllerSimulator closed;
    ASSERT_TRUE(closed.Start(0));
    const uint16 port = closed.Port();
    closed.Stop();
    CZtRobotMovementTCPTransfer* transfer = reinterpret_cast<CZtRobotMovementTCPTransfer*>(1);
    EXPECT_FALSE(CZtRobotMovementTCPTransfer::Create(pool, kLoopback, port, &transfer));
    EXPECT_EQ(transfer, nullptr);
    pool->Release();
}

} // namespace
