// The link across a path that drops every packet for a while (a pulled cable, a switch
// that restarts), made with nftables in a private network namespace of the test's own: the
// loss is seen although the socket never reports an error, and the link comes back by
// itself once packets flow again.

#include "MovementTestHost.h"

#include <ZtRobotTestSupport/ChildProcess.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace ZtMovementTest;

namespace {

constexpr char kIp[] = "/usr/sbin/ip";
constexpr char kNft[] = "/usr/sbin/nft";

int RunTool(const std::vector<std::string>& arguments)
{
    return ZtRobotTestSupport::RunProgram(arguments, std::string(), 10000);
}

class LinkNetnsTest : public MovementHost
{
  protected:
    void SetUp() override
    {
        if (std::getenv("ZTROBOT_PRIVATE_NETNS") == nullptr)
            GTEST_SKIP() << "needs a private network namespace: run it through ctest as root "
                            "(scripts/in_private_netns.sh)";
        // A new namespace starts with its loopback down.
        ASSERT_EQ(RunTool({kIp, "link", "set", "lo", "up"}), 0);
        MovementHost::SetUp();
    }

    // Every packet to or from the simulator's port is dropped (true) or let through again.
    void DropEverything(bool drop)
    {
        if (!drop) {
            ASSERT_EQ(RunTool({kNft, "delete", "table", "inet", "ztrobot_loss"}), 0);
            return;
        }
        const std::string port = std::to_string(simulator.Port());
        ASSERT_EQ(RunTool({kNft, "add", "table", "inet", "ztrobot_loss"}), 0);
        ASSERT_EQ(RunTool({kNft, "add", "chain", "inet", "ztrobot_loss", "input",
                           "{ type filter hook input priority 0; }"}),
                  0);
        ASSERT_EQ(
            RunTool({kNft, "add", "rule", "inet", "ztrobot_loss", "input", "tcp", "dport", port, "drop"}), 0);
        ASSERT_EQ(
            RunTool({kNft, "add", "rule", "inet", "ztrobot_loss", "input", "tcp", "sport", port, "drop"}), 0);
    }
};

// Ten seconds in which nothing gets through, while the host keeps asking: exactly one state
// 1 and one state 3, and requests work again after.
TEST_F(LinkNetnsTest, TenSecondsOfTotalLossGiveOneLostAndOneBack)
{
    StartLibrary();
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread host([&] {
        // Bounded: one request at a time, a fifth of a second apart.
        for (int i = 0; i < 500 && !stop.load(); ++i) {
            int result = -1;
            control->GetState(&result);
            if (result == 0)
                answered.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    ASSERT_NO_FATAL_FAILURE(DropEverything(true));
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const bool lost = callback.WaitFor(ZT_SYSTEM_STATE_LINK_LOST, 1, 0);
    ASSERT_NO_FATAL_FAILURE(DropEverything(false));
    EXPECT_TRUE(lost) << "the loss was not seen within the 10 s";
    const int answeredBefore = answered.load();
    EXPECT_TRUE(callback.WaitFor(ZT_SYSTEM_STATE_LINK_BACK, 1, 3 * kEventWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    stop.store(true);
    host.join();

    EXPECT_EQ(callback.States(), OneLossStates());
    EXPECT_GT(answered.load(), answeredBefore);
    int result = -1;
    control->GetState(&result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(LinkStats().LinkLosses, 1u);
}

} // namespace
