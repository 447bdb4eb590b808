// The library's entry points as a host uses them: start, system states, factory, error
// texts, link loss, stop with devices still held, and start again.

#include "MovementTestHost.h"

#include <ZtRobotProtocol/ZtRobotCommands.h>
#include <ZtRobotProtocol/ZtRobotProtocol.h>
#include <ZtRobotTestSupport/TestSupport.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

using namespace ZtMovementTest;

namespace {

constexpr uint16 kControllerInfoSubCmd = 1001; // the controller information

TEST(LibraryNotStarted, ExportsRefuseOrAnswerConstants)
{
    IZtRobotMovementFactory* factory = reinterpret_cast<IZtRobotMovementFactory*>(1);
    RecordingSysCallBack callback;
    char message[128] = {};
    EXPECT_FALSE(ZtCreateRobotRegisterSysCB(&callback));
    EXPECT_FALSE(ZtCreateRobotMovementFactory(&factory));
    EXPECT_FALSE(VaRARavovMovementGetErrorCode(-7, message));
    EXPECT_STREQ(ZtRobotMovementGetVersion(), "1.0.0");
    SZtRobotMovementLinkStats stats{};
    stats.Size = sizeof(stats);
    EXPECT_FALSE(ZtRobotMovementGetLinkStats(&stats));
    EXPECT_FALSE(ZtRobotMovementAddLateAnswerCB(nullptr));
    ZtRobotMovementUninit(); // nothing to stop
}

using LibraryTest = MovementHost;

TEST_F(LibraryTest, ReadyStateThenFactoryAndImmediateStateOnLateRegistration)
{
    StartLibrary();
    EXPECT_EQ(callback.States(), std::vector<int>({ZT_SYSTEM_STATE_READY}));

    // Registered after ready: state 2 arrives on this thread before the call returns.
    RecordingSysCallBack late;
    ASSERT_TRUE(ZtCreateRobotRegisterSysCB(&late));
    EXPECT_EQ(late.States(), std::vector<int>({ZT_SYSTEM_STATE_READY}));

    // A second start changes nothing: still one connection.
    ZtRobotMovementInit();
    EXPECT_EQ(simulator.ConnectionsAccepted(), 1u);
    ASSERT_TRUE(ZtCreateRobotRegisterSysCB(nullptr));
}

TEST_F(LibraryTest, ErrorTextsOfTheLibrarysOwnCodesOnly)
{
    StartLibrary();
    struct Case
    {
        int code;
        bool found;
        const char* text;
    };
    const Case cases[] = {{0, true, "正常"},     {-7, true, "TCP断开"}, {-1000, true, "应用超时"},
                          {-20, true, "不支持"}, {-22, false, ""},      {5, false, ""}};
    for (const Case& c : cases) {
        char message[128];
        std::memset(message, 'x', sizeof(message));
        EXPECT_EQ(VaRARavovMovementGetErrorCode(c.code, message), c.found) << c.code;
        if (c.found) {
            EXPECT_STREQ(message, c.text) << c.code;
        }
    }
}

TEST_F(LibraryTest, FactoryHandsOutEveryUnitOnceReferenced)
{
    StartLibrary();
    char name[256];
    rightHand->GetName(name);
    EXPECT_STREQ(name, "右手");
    leftHand->GetName(name);
    EXPECT_STREQ(name, "左手");
    EXPECT_EQ(rightHand->GetGroupId(), 1);
    EXPECT_EQ(control->GetDeviceType(), ZT_DEVICE_TYPE_CONTROL);

    IZtRobotMovementHandDevice* untouched = reinterpret_cast<IZtRobotMovementHandDevice*>(0x10);
    for (uint8 id : {0, 3, 255}) {
        EXPECT_FALSE(factory->GetHandDevice(id, &untouched));
        EXPECT_EQ(untouched, reinterpret_cast<IZtRobotMovementHandDevice*>(0x10));
    }
    IZtRobotMovementLimbs* limbs = nullptr;
    EXPECT_FALSE(factory->GetLimbs(0, &limbs));
    EXPECT_FALSE(factory->GetLimbs(7, &limbs));
    const uint32 jointCounts[7] = {0, 7, 7, 2, 3, 4, 4};
    for (uint8 id = 1; id <= 6; ++id) {
        ASSERT_TRUE(factory->GetLimbs(id, &limbs));
        EXPECT_EQ(limbs->GetGroupId(), id);
        EXPECT_EQ(uint32(limbs->GetJointCount()), jointCounts[id]);
        limbs->Release();
    }

    // A getter adds exactly one reference: the held hand outlives the factory.
    IZtRobotMovementHandDevice* again = nullptr;
    ASSERT_TRUE(factory->GetHandDevice(1, &again));
    EXPECT_EQ(again, rightHand.Get());
    const uint32 before = again->AddRef();
    EXPECT_EQ(again->Release(), before);
    again->Release();
    factory.Reset();
    EXPECT_EQ(rightHand->GetDeviceType(), ZT_DEVICE_TYPE_HAND);

    char version[64];
    control->GetVersion(version);
    EXPECT_EQ(std::string(version, strnlen(version, 64)), "ZtRobotControllerSim 1.0");
    EXPECT_EQ(control->GetProtocolVersion(), 2u);
}

TEST_F(LibraryTest, LinkDroppedOnceGivesExactlyOneLostAndOneBack)
{
    StartLibrary();
    simulator.CloseConnections();
    ASSERT_TRUE(callback.WaitFor(ZT_SYSTEM_STATE_LINK_BACK));
    ASSERT_TRUE(simulator.WaitForConnectionsAccepted(2, kEventWaitMs));
    // The link stands again and requests go through on the same devices.
    int result = -1;
    rightHand->IsEnabled(&result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(callback.States(), OneLossStates());
    const SZtRobotMovementLinkStats stats = LinkStats();
    EXPECT_EQ(stats.LinkLosses, 1u);
    EXPECT_EQ(stats.Reconnects, 1u);
    EXPECT_EQ(stats.Connected, 1);
}

// A controller that restarts with its network up before its application accepts
// connections and closes them: one state 1, one state 3 once it answers again, and a few
// reconnection attempts rather than thousands.
TEST_F(LibraryTest, RestartThatAcceptsAndClosesGivesOneLostAndOneBack)
{
    StartLibrary();
    const uint32 acceptedBefore = simulator.ConnectionsAccepted();
    simulator.AcceptAndCloseFor(2000);
    ASSERT_TRUE(callback.WaitFor(ZT_SYSTEM_STATE_LINK_LOST));
    // Meanwhile requests fail at once.
    const auto start = std::chrono::steady_clock::now();
    int result = 0;
    control->GetState(&result);
    EXPECT_EQ(result, ZT_MOVEMENT_ERR_LINK_DOWN);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));

    ASSERT_TRUE(callback.WaitFor(ZT_SYSTEM_STATE_LINK_BACK, 1, 3 * kEventWaitMs));
    EXPECT_EQ(rightHand->Enable(true), 0);
    EXPECT_EQ(callback.States(), OneLossStates());
    // Attempts at about 0, 50, 150, 350, 750, 1550 and 2550 ms into the outage.
    EXPECT_LE(simulator.ConnectionsAccepted() - acceptedBefore, 12u);
    const SZtRobotMovementLinkStats stats = LinkStats();
    EXPECT_EQ(stats.LinkLosses, 1u);
}

// One garbled controller-information reply must not settle the session at level 0; a
// reply that never comes whole leaves the level open until the next reconnect.
TEST_F(LibraryTest, ControllerInformationIsAskedAgainUntilItArrives)
{
    simulator.GarbleResponses(kControllerInfoSubCmd, 1);
    StartLibrary();
    EXPECT_EQ(control->GetProtocolVersion(), 2u);
}

// Controller information that never arrives whole leaves the level unknown, never guessed:
// the records whose layout depends on it are refused, the statistics say so, and the
// library keeps asking in the background until the answer comes.
TEST_F(LibraryTest, AProtocolLevelThatDidNotArriveIsAskedForInTheBackground)
{
    simulator.GarbleResponses(kControllerInfoSubCmd, 1000);
    StartLibrary();
    EXPECT_EQ(LinkStats().ProtocolLevelKnown, 0);
    CZtRobotRef<IZtRobotMovementLimbs> arm;
    ASSERT_TRUE(factory->GetLimbs(1, arm.Put()));
    CZtRobotRef<IZtRobotMovementJoint> joint;
    ASSERT_EQ(arm->GetJoint(1, joint.Put()), 0);
    CZtRobotRef<IZtRobotMovementMotorDebugInterface> debug;
    joint->GetDebugInterface(debug.Put());
    ASSERT_TRUE(debug);
    SZtRobotPidParam pid{};
    EXPECT_EQ(debug->GetPidParam(&pid), ZT_MOVEMENT_ERR_NOT_SUPPORTED);
    EXPECT_EQ(debug->SetPidParam(&pid), ZT_MOVEMENT_ERR_NOT_SUPPORTED);

    simulator.GarbleResponses(kControllerInfoSubCmd, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (LinkStats().ProtocolLevelKnown == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const SZtRobotMovementLinkStats stats = LinkStats();
    EXPECT_EQ(stats.ProtocolLevelKnown, 1);
    EXPECT_EQ(stats.ProtocolLevel, 2u);
    EXPECT_EQ(control->GetProtocolVersion(), 2u);
    EXPECT_EQ(debug->GetPidParam(&pid), 0);
    // No reconnect was needed for it.
    EXPECT_EQ(callback.States(), std::vector<int>({ZT_SYSTEM_STATE_READY}));
}

// A controller that never answers the information request does not hold the session up
// for long: ready after one request time-out, with the level unknown.
TEST_F(LibraryTest, ControllerInformationThatNeverComesDelaysReadinessOnce)
{
    simulator.SetNeverAnswer(kControllerInfoSubCmd, true);
    StartLibrary();
    // One request ran into its time-out on the way to readiness, not one per try.
    EXPECT_EQ(LinkStats().RequestsTimedOut, 1u);
    EXPECT_EQ(LinkStats().ProtocolLevelKnown, 0);
}

// A false head in front of the very first answer (the controller information) hides
// nothing: the session starts at the controller's own level.
TEST_F(LibraryTest, AFalseHeadBeforeTheControllerInformationHidesNothing)
{
    simulator.SetStrayPrefix({'Z', 'R', 'C', 'B', 0xFF, 0, 0, 0, 3, 0});
    StartLibrary();
    EXPECT_EQ(control->GetProtocolVersion(), 2u);
    EXPECT_EQ(LinkStats().ProtocolLevelKnown, 1);
    int result = -1;
    rightHand->IsEnabled(&result);
    EXPECT_EQ(result, 0);
}

// A controller that goes silent (half a frame, then nothing, the connection left open) is
// found out by the link's probe and taken for lost; the next connection brings it back:
// exactly one state 1 and one state 3.
TEST_F(LibraryTest, ASilentControllerIsTakenForLostAndComesBack)
{
    StartLibrary();
    simulator.StallAfterRequests(1);
    int result = 0;
    control->GetState(&result);
    EXPECT_EQ(result, ZT_MOVEMENT_ERR_TIMEOUT);
    ASSERT_TRUE(callback.WaitFor(ZT_SYSTEM_STATE_LINK_BACK, 1, 3 * kEventWaitMs));
    control->GetState(&result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(callback.States(), OneLossStates());
    EXPECT_EQ(LinkStats().LinkLosses, 1u);
}

// The same silent controller fed only requests nobody waits for (a window streaming finger
// positions): a controller answers those too, so their silence is found out as well.
TEST_F(LibraryTest, ASilentControllerFedOnlyRequestsThatDoNotWaitIsTakenForLost)
{
    StartLibrary();
    simulator.StallAfterRequests(1);
    const uint16 pose[7] = {900, 0, 0, 0, 0, 0, 1800};
    // Bounded: five a second until the loss is seen (about 10 s), at most a minute.
    for (int i = 0; i < 300 && !callback.WaitFor(ZT_SYSTEM_STATE_LINK_LOST, 1, 0); ++i) {
        rightHand->SetFingerPosition(pose, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(callback.WaitFor(ZT_SYSTEM_STATE_LINK_BACK, 1, 3 * kEventWaitMs));
    EXPECT_EQ(rightHand->SetFingerPosition(pose, true), 0);
    EXPECT_EQ(callback.States(), OneLossStates());
    EXPECT_EQ(LinkStats().LinkLosses, 1u);
}

// A controller that is slow but alive (every answer after 4 s, so the link is quiet for
// longer than the probe's start) is never taken for dead.
TEST_F(LibraryTest, ASlowControllerIsNeverTakenForDead)
{
    StartLibrary();
    simulator.SetResponseDelay(4000);
    int result = -1;
    control->GetState(&result);
    EXPECT_EQ(result, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(7500));
    control->GetState(&result);
    EXPECT_EQ(result, 0);
    const SZtRobotMovementLinkStats stats = LinkStats();
    EXPECT_EQ(stats.LinkLosses, 0u);
    EXPECT_EQ(stats.Connected, 1);
    EXPECT_EQ(callback.States(), std::vector<int>({ZT_SYSTEM_STATE_READY}));
}

// A Server text that is not an address connects nowhere (the platform would otherwise
// take it for 0.0.0.0, which reaches this machine).
TEST_F(LibraryTest, AServerTextThatIsNotAnAddressConnectsNowhere)
{
    const std::string port = std::to_string(simulator.Port());
    struct Case
    {
        std::string server;
        std::string port;
    };
    // Each would reach the simulator if it were cut or read loosely: the first 15
    // characters of "127.100.100.1001" are a loopback address, 0.0.0.0 reaches this
    // machine, the ports wrap or stop at their first non-digit onto the simulator's.
    const Case cases[] = {
        {"not-an-address", port},  {"127.0.0.1x", port},
        {"300.0.0.1", port},       {"127.100.100.1001", port},
        {"0.0.0.0", port},         {"255.255.255.255", port},
        {"224.0.0.1", port},       {"127.0.0.1", std::to_string(simulator.Port() + 65536)},
        {"127.0.0.1", port + "x"}, {"127.0.0.1", "-1"},
        {"127.0.0.1", "0"},
    };
    for (const Case& c : cases) {
        {
            std::ofstream out(ExecutableDir() + "/Profile.ini", std::ios::trunc);
            out << "[NetWork]\nServer=" << c.server << "\nPort=" << c.port << "\n";
        }
        ZtRobotMovementInit();
        EXPECT_FALSE(simulator.WaitForConnectionsAccepted(1, 500)) << c.server << ":" << c.port;
        EXPECT_FALSE(ZtCreateRobotMovementFactory(factory.Put())) << c.server << ":" << c.port;
        ZtRobotMovementUninit();
    }
}

TEST_F(LibraryTest, LinkStatsCountRequestsBytesAndRoundTrips)
{
    StartLibrary();
    SZtRobotMovementLinkStats before{};
    before.Size = sizeof(before);
    ASSERT_TRUE(ZtRobotMovementGetLinkStats(&before));
    EXPECT_EQ(before.Version, uint32(ZT_MOVEMENT_LINK_STATS_VERSION));
    EXPECT_EQ(before.Connected, 1);

    constexpr int kRequests = 20;
    for (int i = 0; i < kRequests; ++i)
        ASSERT_EQ(control->SetControlValue(uint32(i)), 0);
    simulator.SetNeverAnswer(1003, true);
    int result = 0;
    control->GetState(&result);
    EXPECT_EQ(result, ZT_MOVEMENT_ERR_TIMEOUT);

    SZtRobotMovementLinkStats after{};
    after.Size = sizeof(after);
    ASSERT_TRUE(ZtRobotMovementGetLinkStats(&after));
    EXPECT_EQ(after.RequestsSent - before.RequestsSent, uint64(kRequests + 1));
    EXPECT_EQ(after.RequestsCompleted - before.RequestsCompleted, uint64(kRequests));
    EXPECT_EQ(after.RequestsTimedOut - before.RequestsTimedOut, 1u);
    EXPECT_EQ(after.RequestsLinkLost, 0u);
    // Each write is a 28-byte frame out and a 28-byte answer (24 + result code) back.
    EXPECT_GE(after.BytesOut - before.BytesOut, uint64(kRequests) * 28);
    EXPECT_GE(after.BytesIn - before.BytesIn, uint64(kRequests) * 28);
    EXPECT_EQ(after.FramesRejected, 0u);
    EXPECT_GE(after.RttSamples, uint32(kRequests));
    EXPECT_GT(after.RttMaxUs, 0u);
    EXPECT_LE(after.RttMedianUs, after.RttP99Us);
    EXPECT_LE(after.RttP99Us, after.RttMaxUs);

    // A host built against a shorter, older layout gets just the fields it knows.
    alignas(SZtRobotMovementLinkStats)
        uint8 older[offsetof(SZtRobotMovementLinkStats, RequestsCompleted) + 8];
    std::memset(older, 0xEE, sizeof(older));
    auto* olderStats = reinterpret_cast<SZtRobotMovementLinkStats*>(older);
    olderStats->Size = offsetof(SZtRobotMovementLinkStats, RequestsCompleted);
    ASSERT_TRUE(ZtRobotMovementGetLinkStats(olderStats));
    EXPECT_EQ(olderStats->RequestsSent, after.RequestsSent);
    for (size_t i = offsetof(SZtRobotMovementLinkStats, RequestsCompleted); i < sizeof(older); ++i)
        EXPECT_EQ(older[i], 0xEE) << i;
    SZtRobotMovementLinkStats tooSmall{};
    tooSmall.Size = 4;
    EXPECT_FALSE(ZtRobotMovementGetLinkStats(&tooSmall));
    EXPECT_FALSE(ZtRobotMovementGetLinkStats(nullptr));
}

// Records late answers; OnLateAnswer runs on the library's receive thread.
class LateAnswerRecorder : public IZtRobotMovementLateAnswerCallBack
{
  public:
    void OnLateAnswer(const SZtRobotMovementLateAnswer& answer) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back(answer);
        m_changed.notify_all();
    }
    bool WaitFor(size_t count, uint32 timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_answers.size() >= count; });
    }
    std::vector<SZtRobotMovementLateAnswer> Answers()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answers;
    }

  private:
    std::mutex m_mutex; // guards m_answers
    std::condition_variable m_changed;
    std::vector<SZtRobotMovementLateAnswer> m_answers;
};

// A controller frozen past a request's time-out that carries the request out when it wakes:
// the host got -6 (the result unknown), and the answer that comes later is counted and
// handed to every listener with what the controller did, so the host can learn the truth.
TEST_F(LibraryTest, AnAnswerAfterTheTimeOutIsCountedAndHeard)
{
    StartLibrary();
    LateAnswerRecorder recorder;
    LateAnswerRecorder removed;
    ASSERT_TRUE(ZtRobotMovementAddLateAnswerCB(&recorder));
    ASSERT_TRUE(ZtRobotMovementAddLateAnswerCB(&removed));
    EXPECT_TRUE(ZtRobotMovementRemoveLateAnswerCB(&removed));
    EXPECT_FALSE(ZtRobotMovementRemoveLateAnswerCB(&removed));
    EXPECT_FALSE(ZtRobotMovementAddLateAnswerCB(nullptr));

    // The hand's enable switch, answered 1.5 s after the 5 s time-out.
    simulator.SetSubCmdDelay(ZtRobotCommands::Hand::kEnable, 6500);
    const SZtRobotMovementLinkStats before = LinkStats();
    EXPECT_EQ(rightHand->Enable(true), ZT_MOVEMENT_ERR_TIMEOUT);
    const ZtRobotSim::SSimFrame request = OnlyRequest();
    ASSERT_TRUE(recorder.WaitFor(1, kEventWaitMs));
    const std::vector<SZtRobotMovementLateAnswer> answers = recorder.Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].DeviceId, request.GroupId);
    EXPECT_EQ(answers[0].Command, ZT_CMD_SET);
    EXPECT_EQ(answers[0].SubCommand, ZtRobotCommands::Hand::kEnable);
    EXPECT_EQ(answers[0].Result, 0);
    // About 1.5 s; the bounds leave room for a busy machine on either side.
    EXPECT_GE(answers[0].LateMs, 500u);
    EXPECT_LE(answers[0].LateMs, 6500u);
    const SZtRobotMovementLinkStats after = LinkStats();
    EXPECT_EQ(after.LateAnswers - before.LateAnswers, 1u);
    EXPECT_EQ(after.RequestsTimedOut - before.RequestsTimedOut, 1u);
    EXPECT_TRUE(removed.Answers().empty());
    EXPECT_EQ(after.LinkLosses, 0u);

    // An answer in time is no late one.
    simulator.SetSubCmdDelay(ZtRobotCommands::Hand::kEnable, 0);
    EXPECT_EQ(rightHand->Enable(true), 0);
    EXPECT_EQ(LinkStats().LateAnswers, after.LateAnswers);
    EXPECT_TRUE(ZtRobotMovementRemoveLateAnswerCB(&recorder));
}

TEST_F(LibraryTest, ControllerValuesRoundTrip)
{
    StartLibrary();
    EXPECT_EQ(control->SetControlValue(0x01020304), 0);
    int result = -1;
    EXPECT_EQ(control->GetControlValue(&result), 0x01020304u);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(control->SendSystemCommand(7), 0);
    EXPECT_EQ(control->GetState(&result), 0u);
    const std::vector<ZtRobotSim::SSimFrame> requests = Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].SubCmd, 1002);
    EXPECT_EQ(requests[0].Payload, Bytes({4, 3, 2, 1}));
    EXPECT_EQ(requests[2].SubCmd, 0);
    EXPECT_EQ(requests[2].GroupId, 0);
    EXPECT_EQ(requests[3].SubCmd, 1003);

    // A failed read gives the documented default and the device's code.
    model->SetDeviceResult(0, 0, 1003, -19);
    EXPECT_EQ(control->GetState(&result), 0xFFFFFFFFu);
    EXPECT_EQ(result, -19);
}

// A host whose executable is an interpreter names its profile: the file given wins over
// Profile.ini beside the executable (which here points at a loopback port nobody serves).
TEST_F(LibraryTest, InitWithProfileReadsTheGivenFile)
{
    ZtRobotTestSupport::CZtTempDir folder;
    const std::string profile = folder.Path() + "/robot.ini";
    std::ofstream(profile) << "[NetWork]\nServer=127.0.0.1\nPort=" << simulator.Port() << "\n";
    WriteLoopbackProfile(1);
    ZtRobotMovementInitWithProfile(profile.c_str());
    ASSERT_TRUE(ZtCreateRobotRegisterSysCB(&callback));
    EXPECT_TRUE(callback.WaitFor(ZT_SYSTEM_STATE_READY));
    EXPECT_EQ(simulator.ConnectionsAccepted(), 1u);
    ASSERT_TRUE(ZtCreateRobotRegisterSysCB(nullptr));
}

// Stopping while the host still holds devices: the held objects stay usable (their
// requests fail) and are freed cleanly when released.
TEST_F(LibraryTest, StopWithDevicesStillHeldThenStartAgain)
{
    StartLibrary();
    IZtRobotMovementHandFinger* finger = nullptr;
    ASSERT_EQ(rightHand->GetFinger(2, &finger), 1);
    IZtRobotMovementLimbs* arm = nullptr;
    ASSERT_TRUE(factory->GetLimbs(1, &arm));
    IZtRobotMovementJoint* joint = nullptr;
    ASSERT_EQ(arm->GetJoint(3, &joint), 0);
    IZtRobotMovementUpdate* update = nullptr;
    ASSERT_TRUE(factory->GetUpdate(&update));
    IZtRobotMovementControlDebugInterface* debug = nullptr;
    ASSERT_TRUE(control->GetDebugInterface(&debug));

    ZtRobotMovementUninit();
    factory.Reset();
    arm->Release(); // the joint outlives its limbs object
    EXPECT_EQ(joint->GetLimbs(), nullptr);
    char name[256];
    joint->GetName(name);
    EXPECT_STREQ(name, "胳膊水平");
    EXPECT_EQ(joint->Enable(true), 0); // the link of the held objects still stands
    EXPECT_EQ(finger->Enable(true), 0);
    for (IZtUnknown* held : std::initializer_list<IZtUnknown*>{finger, joint, update, debug})
        held->Release();
    ReleaseAll();

    for (int round = 0; round < 2; ++round) {
        RecordingSysCallBack again;
        StartLibrary(2, &again);
        EXPECT_EQ(rightHand->Enable(true), 0);
        ReleaseAll();
        ZtRobotMovementUninit();
    }
}

} // namespace
