// The executor's request shapes and listener fan-out, over real loopback TCP against the
// controller simulator.

#include "LinkTestSupport.h"

#include "executor/ZtRobotMovementTCPExecutor.h"

#include <ZtRobotMovement/ZtRobotMovementErrors.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

using namespace LinkTest;

namespace {

// Counts reports and keeps the latest link event, both under one mutex. Only link events signal
// the condition; report counts are read without waiting, because DeliverReport's round trip orders
// them.
class CountingListener : public IZtRobotMovementTCPTransferCallBack
{
  public:
    void OnRecvReport(const SZtRobotProtocolFrame* frame, IZtRobotMemoryBlock*) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastSubCmd = frame->SubCmd;
        ++m_reports;
    }
    void OnLinkEvent(uint32 code) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastLinkEvent = code;
        m_changed.notify_all();
    }
    int Reports()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    bool WaitLinkEvent(uint32 code)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Checks only the most recent event, so it is true once the latest event equals `code`, or
        // false after 5 seconds.
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_lastLinkEvent == code; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_reports = 0;
    uint16 m_lastSubCmd = 0;
    uint32 m_lastLinkEvent = 0;
};

class ExecutorTest : public SimulatorFixture
{
  protected:
    void SetUp() override
    {
        SimulatorFixture::SetUp();
        // Create connects to the simulator's port, so a Create that returns true means a link to
        // the simulator is up.
        ASSERT_TRUE(CZtRobotMovementTCPExecutor::Create(pool, kLoopback, simulator.Port(), &executor));
        // Frames the simulator sends go only to connections it has accepted.
        ASSERT_TRUE(simulator.WaitForConnectionsAccepted(1, 5000));
    }
    void TearDown() override
    {
        if (executor != nullptr)
            executor->Release();
        SimulatorFixture::TearDown();
    }

    // Sends a report, then makes a round trip: the report was handled by the time the
    // response is, since the receive thread takes frames in order.
    void DeliverReport(uint16 subCmd)
    {
        ZtRobotSim::SSimFrame report;
        report.eCmd = 4;
        report.SubCmd = subCmd;
        report.Opera = 3;
        report.Payload = {1, 2, 3, 4};
        simulator.SendFrame(report);
        // The last argument 1 waits for the answer. A result of 0 means the response came back,
        // and by then the report sent just before it has already passed through the listeners.
        ASSERT_EQ(executor->SetData(1, 0, 0, nullptr, 0, 1), 0);
    }

    CZtRobotMovementTCPExecutor* executor = nullptr;
};

TEST_F(ExecutorTest, GetDataCopiesWhatWasAskedForOrReportsAShortReply)
{
    const std::vector<uint8> eight = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8> four = {9, 8, 7, 6};
    // 0xEE marks bytes the executor did not write. Asking 4 of 8 stored bytes copies only the
    // first 4. Asking 8 when only 4 are stored returns the length error and writes nothing. Asking
    // 0 of an empty value succeeds and touches nothing.
    const struct
    {
        std::vector<uint8> stored;
        uint32 asked;
        int result;
        std::vector<uint8> out;
    } cases[] = {
        {eight, 4, 0, {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}},
        {eight, 8, 0, eight},
        {four, 8, ZT_MOVEMENT_ERR_LENGTH_MISMATCH, std::vector<uint8>(8, 0xEE)},
        {{}, 0, 0, std::vector<uint8>(8, 0xEE)},
    };
    for (const auto& c : cases) {
        simulator.SetStoredValue(0, 0, 0, 1002, c.stored);
        std::vector<uint8> out(8, 0xEE);
        EXPECT_EQ(executor->GetData(1002, 0, 0, out.data(), c.asked), c.result) << c.asked;
        EXPECT_EQ(out, c.out) << c.asked;
    }
}

TEST_F(ExecutorTest, WritesReachTheControllerWithTheirPrefix)
{
    const uint8 finger = 3;
    const uint8 position[2] = {0x10, 0x27};
    // The finger byte is passed as a prefix. The simulator stores the value under group 2, motor 8
    // and that finger, without the prefix in the stored bytes. The read below uses the same prefix
    // to reach it.
    ASSERT_EQ(executor->SetData(2017, 2, 8, position, 2, 1, &finger, 1), 0);
    std::vector<uint8> stored;
    ASSERT_TRUE(simulator.GetStoredValue(2, 8, finger, 2017, &stored));
    EXPECT_EQ(stored, (std::vector<uint8>{0x10, 0x27}));

    uint8 readBack[2] = {};
    EXPECT_EQ(executor->GetData(2017, 2, 8, readBack, 2, &finger, 1), 0);
    EXPECT_EQ(readBack[1], 0x27);

    IZtRobotMemoryBlock* reply = nullptr;
    // The reply block belongs to the caller and must be released. Its payload for SubCmd 1001 is
    // 68 bytes.
    EXPECT_EQ(executor->Request(2, 1001, 0, 0, nullptr, 0, &reply), 0);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(BlockBytes(reply).size(), 68u);
    reply->Release();

    EXPECT_EQ(executor->SendCommand(3, 4, 1, 8, position, 2, 1), 0);
    EXPECT_EQ(executor->SendDebugData(5, 6, position, 2), 0);
    // Five frames: the write, the read, the request, the command and the debug data. The debug
    // frame is last and takes fixed eCmd 255, SubCmd 0 and Opera 3, with the given group and
    // motor.
    ASSERT_TRUE(simulator.WaitForFramesReceived(5, 5000));
    const ZtRobotSim::SSimFrame debug = simulator.ReceivedFrames().back();
    EXPECT_EQ(debug.eCmd, 255);
    EXPECT_EQ(debug.SubCmd, 0);
    EXPECT_EQ(debug.Opera, 3);
    EXPECT_EQ(debug.GroupId, 5);
    EXPECT_EQ(debug.MotorId, 6);
    EXPECT_EQ(debug.Payload, (std::vector<uint8>{0x10, 0x27}));
}

TEST_F(ExecutorTest, WritesThatDoNotWaitCountAsSentUnlessTheLinkIsDown)
{
    // SubCmd 20 is never answered. With the last argument 0 neither call waits, so both return 0
    // within a second and leave nothing pending.
    simulator.SetNeverAnswer(20, true);
    const uint8 on = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(executor->SetData(20, 1, 8, &on, 1, 0), 0);
    EXPECT_EQ(executor->SendCommand(3, 20, 1, 8, &on, 1, 0), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(executor->Transfer()->PendingCount(), 0u);

    CountingListener listener;
    // The listener is registered before the close so it sees the broken-link event. After that,
    // writes report the link as down until Reconnect returns 0. The final waiting write uses
    // SubCmd 21, which the simulator still answers.
    executor->AddCallBack(&listener);
    simulator.CloseConnections();
    ASSERT_TRUE(listener.WaitLinkEvent(ZT_LINK_EVENT_BROKEN));
    executor->RemoveCallBack(&listener);
    EXPECT_FALSE(executor->IsConnected());
    EXPECT_EQ(executor->SetData(20, 1, 8, &on, 1, 0), ZT_MOVEMENT_ERR_LINK_DOWN);
    EXPECT_EQ(executor->SendDebugData(0, 0, &on, 1), ZT_MOVEMENT_ERR_LINK_DOWN);
    EXPECT_EQ(executor->Reconnect(), 0);
    EXPECT_TRUE(executor->IsConnected());
    EXPECT_EQ(executor->SetData(21, 1, 8, &on, 1, 1), 0);
}

TEST_F(ExecutorTest, ListenersGetEachReportOnceWhileRegistered)
{
    CountingListener first;
    CountingListener second;
    CountingListener stranger;
    // Adding `first` twice still gives one report per delivery. Null adds and removes, and
    // removing a listener never added, change nothing.
    executor->AddCallBack(&first);
    executor->AddCallBack(&first);
    executor->AddCallBack(&second);
    executor->AddCallBack(nullptr);
    executor->RemoveCallBack(&stranger);
    executor->RemoveCallBack(nullptr);
    DeliverReport(3);
    EXPECT_EQ(first.Reports(), 1);
    EXPECT_EQ(second.Reports(), 1);
    EXPECT_EQ(stranger.Reports(), 0);

    executor->RemoveCallBack(&first);
    DeliverReport(4);
    EXPECT_EQ(first.Reports(), 1);
    EXPECT_EQ(second.Reports(), 2);

    // Nobody listening: the report is dropped.
    executor->RemoveCallBack(&second);
    DeliverReport(1);
    EXPECT_EQ(second.Reports(), 2);
}

TEST(ExecutorCreate, FailsWhereNothingListens)
{
    IZtRobotMemoryBlockPool* pool = nullptr;
    ASSERT_TRUE(ZtCreateRobotMemoryBlockPool(&pool));
    ZtRobotSim::ControllerSimulator closed;
    // Port 0 lets the simulator pick a free port. Stopping it leaves that port with nothing
    // listening, so Create must fail and leave the out pointer null.
    ASSERT_TRUE(closed.Start(0));
    const uint16 port = closed.Port();
    closed.Stop();
    CZtRobotMovementTCPExecutor* executor = nullptr;
    EXPECT_FALSE(CZtRobotMovementTCPExecutor::Create(pool, kLoopback, port, &executor));
    EXPECT_EQ(executor, nullptr);
    pool->Release();
}

} // namespace
