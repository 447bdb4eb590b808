// A slow controller and a slow line, in a private network namespace of the test's own: a
// controller that serves one request at a time and answers each just within the request
// time-out, and a large frame that takes many seconds to arrive, are alive. The link never
// delays a host's request with a probe of its own, and bytes arriving are life.

#include "MovementTestHost.h"

#include <ZtRobotProtocol/ZtRobotCommands.h>
#include <ZtRobotProtocol/ZtRobotProtocol.h>
#include <ZtRobotTestSupport/ChildProcess.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace ZtMovementTest;

namespace {

constexpr char kIp[] = "/usr/sbin/ip";

class LinkSlowNetnsTest : public MovementHost
{
  protected:
    void SetUp() override
    {
        if (std::getenv("ZTROBOT_PRIVATE_NETNS") == nullptr)
            GTEST_SKIP() << "needs a private network namespace: run it through ctest as root "
                            "(scripts/in_private_netns.sh)";
        // A new namespace starts with its loopback down.
        ASSERT_EQ(ZtRobotTestSupport::RunProgram({kIp, "link", "set", "lo", "up"}, std::string(), 10000), 0);
        MovementHost::SetUp();
    }
};

// Controllers that answer every request late but within the time-out, serving one request at
// a time, with idle gaps of 2 s between the host's requests (the quiet after which the link
// used to probe): every request succeeds and the link is never taken for lost.
TEST_F(LinkSlowNetnsTest, ASlowControllerServingOneRequestAtATimeIsServed)
{
    StartLibrary();
    struct Case
    {
        const char* name;
        uint32 delayMs;    // every answer this late, one request at a time
        uint32 midFrameMs; // every frame sent in two writes this far apart
    };
    const Case cases[] = {
        {"answers after 4 s", 4000, 0},
        // Nearer the 5 s time-out the margin left for a busy machine's scheduling gets too thin
        // for a test (at 4.9 s, 100 ms: missed once with a load average of 9 on two cores).
        {"answers after 4.5 s", 4500, 0},
        {"every frame paused 3 s midway", 0, 3000},
    };
    simulator.SetServeOneAtATime(true);
    for (const Case& c : cases) {
        simulator.SetResponseDelay(c.delayMs);
        simulator.SetMidFramePause(c.midFrameMs);
        const uint64 timedOutBefore = LinkStats().RequestsTimedOut;
        for (int request = 0; request < 3; ++request) {
            int result = -1;
            control->GetState(&result);
            EXPECT_EQ(result, 0) << c.name << ", request " << request;
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        }
        EXPECT_EQ(LinkStats().RequestsTimedOut, timedOutBefore) << c.name;
    }
    simulator.SetResponseDelay(0);
    simulator.SetMidFramePause(0);
    const SZtRobotMovementLinkStats stats = LinkStats();
    EXPECT_EQ(stats.LinkLosses, 0u);
    EXPECT_EQ(stats.Connected, 1);
    EXPECT_EQ(callback.States(), std::vector<int>({ZT_SYSTEM_STATE_READY}));
}

// A 16 MiB frame arriving at 1 MB/s (16 s, more than twice the time a silent link is given)
// is delivered whole; the link stands throughout and answers at once afterwards.
TEST_F(LinkSlowNetnsTest, ALargeFrameArrivingSlowlyIsNotSilence)
{
    StartLibrary();
    const SZtRobotMovementLinkStats before = LinkStats();
    simulator.SetSlowLargeFrames(1000000, 1024 * 1024);
    ZtRobotSim::SSimFrame frame;
    frame.eCmd = ZT_CMD_DEBUG;
    frame.Opera = ZT_OPERA_NOTIFY;
    frame.Payload.assign(ZtRobotProtocol::kMaxPayloadLength, 0x5A);
    simulator.SendFrame(frame);

    // Bounded: the frame takes about 16 s; the wait ends when it is in.
    bool sawGrowingFrame = false;
    SZtRobotMovementLinkStats stats = LinkStats();
    const auto start = std::chrono::steady_clock::now();
    while (stats.FramesIn == before.FramesIn &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stats = LinkStats();
        // Whole frames stopped coming long ago, bytes never did.
        if (stats.QuietMs > 8000 && stats.SilentMs < 2000)
            sawGrowingFrame = true;
    }
    EXPECT_EQ(stats.FramesIn, before.FramesIn + 1);
    EXPECT_GE(stats.BytesIn - before.BytesIn, uint64(ZtRobotProtocol::kMaxFrameLength));
    EXPECT_TRUE(sawGrowingFrame) << "the link statistics did not show a frame still arriving";
    simulator.SetSlowLargeFrames(0, 0);
    int result = -1;
    control->GetState(&result);
    EXPECT_EQ(result, 0);
    stats = LinkStats();
    EXPECT_EQ(stats.LinkLosses, 0u);
    EXPECT_EQ(stats.RequestsLinkLost, before.RequestsLinkLost);
    EXPECT_EQ(callback.States(), std::vector<int>({ZT_SYSTEM_STATE_READY}));
}

} // namespace
