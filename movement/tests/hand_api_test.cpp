// The hands and their fingers through the exports: byte-exact requests, the preset
// sequence stored in the simulated hand and read back, and the finger addressing.

#include "MovementTestHost.h"

#include <ZtRobotMovement/ZtRobotMovementC.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <list>
#include <thread>

using namespace ZtMovementTest;
using ZtRobotSim::SSimFrame;

namespace {

using HandTest = MovementHost;

// Checks the five fields the simulator recorded for one request; the payload must match byte for
// byte, so a missing or extra byte fails.
void ExpectRequest(const SSimFrame& frame, uint16 eCmd, uint16 subCmd, uint8 group, uint8 motor,
                   const std::vector<uint8>& payload)
{
    EXPECT_EQ(frame.eCmd, eCmd);
    EXPECT_EQ(frame.SubCmd, subCmd);
    EXPECT_EQ(frame.GroupId, group);
    EXPECT_EQ(frame.MotorId, motor);
    EXPECT_EQ(frame.Payload, payload);
}

// The pose count after the 4-byte result code takes two bytes. Each int is then written as two
// little-endian bytes, low byte first, with no check on the value count it claims. For {{3, 10,
// 20, 30, 77}} the reply is 0 0 0 0, then 1 0, then 3 0 10 0 20 0 30 0 77 0, 16 bytes in all.
std::vector<uint8> PresetReply(std::initializer_list<std::vector<int>> elements)
{
    // Result code 0, then N and the elements as given (count, values, delay).
    std::vector<uint8> bytes = {0, 0, 0, 0, uint8(elements.size()), 0};
    for (const std::vector<int>& e : elements) {
        for (int v : e) {
            bytes.push_back(uint8(v));
            bytes.push_back(uint8(v >> 8));
        }
    }
    return bytes;
}

TEST_F(HandTest, EnableAndPositionGoOutByteExact)
{
    StartLibrary();
    // Both hands take the same path; only the group id differs, and it is read from the hand
    // itself.
    for (IZtRobotMovementHandDevice* hand : {rightHand.Get(), leftHand.Get()}) {
        const uint8 group = hand->GetGroupId();
        simulator.ClearReceivedFrames();
        ASSERT_EQ(hand->Enable(true), 0);
        // Enable is a set (eCmd 1) with SubCmd 1 to motor 8 of the hand's group, and it carries
        // the flag as a 32-bit little-endian value.
        ExpectRequest(OnlyRequest(), 1, 1, group, 8, Bytes({1, 0, 0, 0}));
        int result = -1;
        // IsEnabled asks the simulated hand, so it reads back what the Enable above stored; result
        // carries the device's code.
        EXPECT_TRUE(hand->IsEnabled(&result));
        EXPECT_EQ(result, 0);
        ASSERT_EQ(hand->Enable(false), 0);
        EXPECT_FALSE(hand->IsEnabled(&result));

        simulator.ClearReceivedFrames();
        const uint16 pose[7] = {900, 0, 0, 0, 0, 0, 1800};
        ASSERT_EQ(hand->SetFingerPosition(pose, true), 0);
        // The payload is a 32-bit count of 7, then the seven values as little-endian 16-bit
        // numbers, 4 + 14 = 18 bytes in all. 900 is 0x0384, so it goes out as 84 03, and 1800 is
        // 0x0708, so it goes out as 08 07.
        ExpectRequest(OnlyRequest(), 1, 2002, group, 8,
                      Bytes({0x07, 0, 0, 0, 0x84, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x07}));
        uint16 back[7] = {};
        EXPECT_EQ(hand->GetFingerPosition(back), 0);
        EXPECT_EQ(std::memcmp(back, pose, sizeof(pose)), 0);
    }
    // Without waiting the call returns once sent; the hand still gets the pose.
    const uint16 pose[7] = {1, 2, 3, 4, 5, 6, 7};
    // Reading the simulator's frame counter before the call lets the wait below see the one frame
    // the call sends.
    const uint64 before = simulator.FramesReceived();
    EXPECT_EQ(rightHand->SetFingerPosition(pose, false), 0);
    ASSERT_TRUE(simulator.WaitForFramesReceived(before + 1, kEventWaitMs));
}

TEST_F(HandTest, PresetIsStoredExactlyAndReadBack)
{
    StartLibrary();
    std::list<SZtRobotHandPose> poses;
    for (uint16 k = 0; k < 40; ++k)
        poses.push_back({{uint16(k), 100, 200, 300, 400, 500, uint16(1800 - k)}, uint16(1000 + k)});
    // The left hand's group is 2, so the model stores the sequence under 2, and group 1 of the
    // right hand stays empty.
    ASSERT_EQ(leftHand->SendPresetData(poses), 0);
    const std::list<SZtRobotHandPose> stored = model->HandPreset(2);
    ASSERT_EQ(stored.size(), poses.size());
    // Poses are compared with memcmp, so every value and every delay must come back unchanged and
    // in order.
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), poses.begin(),
                           [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }));
    EXPECT_TRUE(model->HandPreset(1).empty());

    std::list<SZtRobotHandPose> back = {{{9, 9, 9, 9, 9, 9, 9}, 9}}; // not cleared first
    ASSERT_EQ(leftHand->GetPresetData(back), 0);
    // GetPresetData appends to the list, so the seeded pose plus the 40 read back make 41.
    ASSERT_EQ(back.size(), 41u);
    back.pop_front();
    EXPECT_TRUE(std::equal(back.begin(), back.end(), poses.begin(),
                           [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }));

    simulator.ClearReceivedFrames();
    ASSERT_EQ(leftHand->ClearPresetData(), 0);
    // Clearing is SubCmd 2100 carrying only a 16-bit pose count of zero.
    ExpectRequest(OnlyRequest(), 1, 2100, 2, 8, Bytes({0, 0}));
    EXPECT_TRUE(model->HandPreset(2).empty());

    // One pose, all zero with delay 100: 20 bytes; an empty list is the clearing request.
    simulator.ClearReceivedFrames();
    ASSERT_EQ(rightHand->SendPresetData({{{0, 0, 0, 0, 0, 0, 0}, 100}}), 0);
    // Behind the 16-bit pose count, each pose goes out as a 16-bit value count, the values and the
    // delay, all 16-bit little-endian.
    ExpectRequest(OnlyRequest(), 1, 2100, 1, 8,
                  Bytes({1, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0}));
    simulator.ClearReceivedFrames();
    ASSERT_EQ(rightHand->SendPresetData({}), 0);
    ExpectRequest(OnlyRequest(), 1, 2100, 1, 8, Bytes({0, 0}));
}

// Replies the hand firmware might send: the poses read before a fault stay in the list.
TEST_F(HandTest, PresetReplyIsNeverReadPastItsEnd)
{
    StartLibrary();
    struct Case
    {
        const char* what;
        std::vector<uint8> reply;
        int result;
        size_t poses;
    };
    // A pose as the reply carries it: value count 7, seven values and delay 50, so 9 ints make 18
    // bytes.
    const std::vector<int> full = {7, 1, 2, 3, 4, 5, 6, 7, 50};
    std::vector<uint8> cutInValues = PresetReply({full, full});
    // Two poses make 6 + 36 = 42 bytes, and dropping 6 leaves the second pose with 12 of its 18
    // bytes.
    cutInValues.resize(cutInValues.size() - 6);
    std::vector<uint8> cutInCount = PresetReply({full});
    cutInCount[4] = 3; // announces three, holds one
    // Each case names the result GetPresetData must return and how many poses it must have put in
    // the list. A pose with fewer than seven values is accepted, and one with eight ends the read
    // with ERR_UNKNOWN. A reply cut short, even inside the two-byte count, gives
    // ERR_LENGTH_MISMATCH, while a reply that is only the result code gives 0 and no poses.
    const Case cases[] = {
        {"seven values", PresetReply({full}), 0, 1},
        {"fewer values", PresetReply({{3, 10, 20, 30, 77}}), 0, 1},
        {"eight values", PresetReply({full, {8, 1, 2, 3, 4, 5, 6, 7, 8, 9}}), ZT_MOVEMENT_ERR_UNKNOWN, 1},
        {"cut inside a pose", cutInValues, ZT_MOVEMENT_ERR_LENGTH_MISMATCH, 1},
        {"fewer poses than announced", cutInCount, ZT_MOVEMENT_ERR_LENGTH_MISMATCH, 1},
        {"count byte only", Bytes({0, 0, 0, 0, 1}), ZT_MOVEMENT_ERR_LENGTH_MISMATCH, 0},
        {"no data", Bytes({0, 0, 0, 0}), 0, 0},
    };
    for (const Case& c : cases) {
        // Makes the simulator answer SubCmd 2100 with these raw bytes instead of its own reply.
        simulator.SetRawResponse(2100, c.reply);
        // Each case gets a fresh list, because GetPresetData appends.
        std::list<SZtRobotHandPose> poses;
        EXPECT_EQ(rightHand->GetPresetData(poses), c.result) << c.what;
        EXPECT_EQ(poses.size(), c.poses) << c.what;
    }
    simulator.SetRawResponse(2100, PresetReply({{3, 10, 20, 30, 77}}));
    std::list<SZtRobotHandPose> poses;
    ASSERT_EQ(rightHand->GetPresetData(poses), 0);
    // Three values are given, so the other four come back as zero, and the delay 77 lands in its
    // own field.
    const SZtRobotHandPose expected = {{10, 20, 30, 0, 0, 0, 0}, 77};
    EXPECT_EQ(std::memcmp(&poses.front(), &expected, sizeof(expected)), 0);
    // Takes the raw reply off SubCmd 2100 again.
    simulator.ClearRawResponse(2100);
}

TEST_F(HandTest, HandOperationsUseTheirSubCommands)
{
    StartLibrary();
    struct Case
    {
        const char* what;
        std::function<int(IZtRobotMovementHandDevice*)> call;
        uint16 eCmd;
        uint16 subCmd;
        std::vector<uint8> payload;
    };
    // Switch 20 on sends 0 and off sends 1, while switch 2005 on sends 1. The float 1.0f goes out
    // as its IEEE 754 bits 0x3F800000, little-endian, and commands without an argument carry no
    // payload. The state read is a get (eCmd 2), and its lambda returns the result code rather
    // than the state.
    const Case cases[] = {
        {"switch 20 on", [](auto* h) { return h->SetSwitch20(true); }, 1, 20, Bytes({0, 0, 0, 0})},
        {"switch 20 off", [](auto* h) { return h->SetSwitch20(false); }, 1, 20, Bytes({1, 0, 0, 0})},
        {"switch 2005", [](auto* h) { return h->SetSwitch2005(true); }, 1, 2005, Bytes({1, 0, 0, 0})},
        {"float 21", [](auto* h) { return h->SetFloat21(1.0f); }, 1, 21, Bytes({0, 0, 0x80, 0x3f})},
        {"command 19", [](auto* h) { return h->Command19(); }, 1, 19, {}},
        {"command 2004", [](auto* h) { return h->Command2004(); }, 1, 2004, {}},
        {"command 9", [](auto* h) { return h->Command9(); }, 1, 9, {}},
        {"values 2003",
         [](auto* h) {
             const uint16 v[7] = {1, 2, 3, 4, 5, 6, 7};
             return h->SetFingerValues2003(v);
         },
         1, 2003, Bytes({7, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0})},
        {"state",
         [](auto* h) {
             int r;
             h->GetState(&r);
             return r;
         },
         2,
         7,
         {}},
    };
    for (const Case& c : cases) {
        simulator.ClearReceivedFrames();
        // Every case goes to the left hand, which is group 2, motor 8.
        EXPECT_EQ(c.call(leftHand.Get()), 0) << c.what;
        ExpectRequest(OnlyRequest(), c.eCmd, c.subCmd, 2, 8, c.payload);
    }
    int result = -1;
    // These reads return what the cases above stored in the simulated hand.
    EXPECT_FLOAT_EQ(leftHand->GetFloat21(&result), 1.0f);
    EXPECT_TRUE(leftHand->GetSwitch2005(&result));

    // The version is read once; UpdateVersion always asks.
    simulator.ClearReceivedFrames();
    char version[64];
    leftHand->GetVersion(version);
    leftHand->GetVersion(version);
    EXPECT_STREQ(version, "Hand 2 1.0.0");
    EXPECT_EQ(Requests().size(), 1u);
    leftHand->UpdateVersion();
    EXPECT_EQ(Requests().size(), 2u);

    // The simulated device at group 2, motor 8 now answers SubCmd 7 with result code -19.
    model->SetDeviceResult(2, 8, 7, -19);
    // A failed read returns 0xFFFFFFFF and passes the device's code out through result.
    EXPECT_EQ(leftHand->GetState(&result), 0xFFFFFFFFu);
    EXPECT_EQ(result, -19);
}

TEST_F(HandTest, FingersAreAddressedThroughTheHandWithTheirId)
{
    StartLibrary();
    EXPECT_EQ(leftHand->GetFingerCount(), 7);
    // A sentinel pointer shows that a refused GetFinger leaves its out parameter alone.
    IZtRobotMovementHandFinger* finger = reinterpret_cast<IZtRobotMovementHandFinger*>(0x10);
    // Valid indexes run from 0 to 6, so one past the end and a negative index are both refused.
    EXPECT_EQ(leftHand->GetFinger(7, &finger), ZT_MOVEMENT_ERR_NOT_SUPPORTED);
    EXPECT_EQ(leftHand->GetFinger(-1, &finger), ZT_MOVEMENT_ERR_NOT_SUPPORTED);
    EXPECT_EQ(finger, reinterpret_cast<IZtRobotMovementHandFinger*>(0x10));

    const char* names[7] = {"拇指弯曲", "食指弯曲", "中指弯曲", "无名指弯曲",
                            "小指弯曲", "拇指侧摆", "拇指张合"};
    for (int index = 0; index < 7; ++index) {
        // A successful GetFinger returns 1 and hands out a reference, which the loop releases.
        ASSERT_EQ(leftHand->GetFinger(index, &finger), 1);
        char name[256];
        finger->GetName(name);
        EXPECT_STREQ(name, names[index]);
        EXPECT_EQ(finger->GetDeviceType(), ZT_DEVICE_TYPE_HAND_FINGER);
        // The finger reports motor 0 and no limbs, yet the cases below check that its requests go
        // to motor 8 of the hand's group.
        EXPECT_EQ(finger->GetMotorId(), 0);
        EXPECT_EQ(finger->GetLimbs(), nullptr);
        finger->Release();
    }

    ASSERT_EQ(leftHand->GetFinger(2, &finger), 1); // finger id 3
    struct Case
    {
        const char* what;
        std::function<int(IZtRobotMovementHandFinger*)> call;
        uint16 eCmd;
        uint16 subCmd;
        std::vector<uint8> data; // behind the finger id
    };
    // Some operations share a SubCmd and differ only in payload. Enable and command 6 both use
    // 2018, value 4 and command 9 both use 2019, and the enabled read is a get on 2018. A double
    // such as 1.0 (0x3FF0000000000000) goes out as 8 little-endian bytes ending in F0 3F. As on
    // the hand, switch 20 on sends 0, while switch 22 on sends 1.
    const Case cases[] = {
        {"enable", [](auto* f) { return f->Enable(true); }, 1, 2018, Bytes({1, 0, 0, 0})},
        {"command 6", [](auto* f) { return f->Command6(); }, 1, 2018, {}},
        {"position", [](auto* f) { return f->SetPosition(1.0); }, 1, 2017,
         Bytes({0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
        {"value 3", [](auto* f) { return f->SetValue3(0.0); }, 1, 2016, Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
        {"value 4", [](auto* f) { return f->SetValue4(0.0); }, 1, 2019, Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
        {"command 9", [](auto* f) { return f->Command9(); }, 1, 2019, {}},
        {"value 10", [](auto* f) { return f->SetValue10(0.0); }, 1, 2008, Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
        {"value 11", [](auto* f) { return f->SetValue11(0.0); }, 1, 2009, Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
        {"command 19", [](auto* f) { return f->Command19(); }, 1, 2014, {}},
        {"switch 20 on", [](auto* f) { return f->SetSwitch20(true); }, 1, 2013, Bytes({0, 0, 0, 0})},
        {"float 21", [](auto* f) { return f->SetFloat21(0.0f); }, 1, 2020, Bytes({0, 0, 0, 0})},
        {"switch 22 on", [](auto* f) { return f->SetSwitch22(true); }, 1, 2021, Bytes({1, 0, 0, 0})},
        {"state",
         [](auto* f) {
             int r;
             f->GetState(&r);
             return r;
         },
         2,
         2015,
         {}},
        {"enabled",
         [](auto* f) {
             int r;
             f->IsEnabled(&r);
             return r;
         },
         2,
         2018,
         {}},
    };
    for (const Case& c : cases) {
        simulator.ClearReceivedFrames();
        EXPECT_EQ(c.call(finger), 0) << c.what;
        // Every finger payload starts with the finger id, here 3 for index 2, followed by the
        // case's data.
        std::vector<uint8> payload = {3};
        payload.insert(payload.end(), c.data.begin(), c.data.end());
        ExpectRequest(OnlyRequest(), c.eCmd, c.subCmd, 2, 8, payload);
    }
    int result = -1;
    // Reads back the 1.0 that the position case set, with result 0.
    EXPECT_DOUBLE_EQ(finger->GetPosition(&result), 1.0);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(finger->GetSwitch22(&result));
    char version[64];
    finger->GetVersion(version);
    EXPECT_STREQ(version, "Finger 2.3 1.0.0");
    // Releases the reference GetFinger handed out.
    finger->Release();
}

} // namespace

// The C interface's wait for arrival, ended from another thread by ZtRobotCHandStop: the
// wait returns at once, and the hand holds where it was stopped.
TEST_F(HandTest, CInterfaceStopEndsAWaitForArrivalFromAnotherThread)
{
    // Promised: within a few milliseconds; judged with a margin for a busy machine.
    constexpr auto kStopBudget = std::chrono::milliseconds(500);
    model->SetFingerSpeed(20.0); // 180 degrees take 9 s
    ASSERT_EQ(ZtRobotCStart(nullptr), ZT_MOVEMENT_OK);
    ASSERT_EQ(ZtRobotCWaitReady(kEventWaitMs), ZT_MOVEMENT_OK);
    ZtRobotCFactory cFactory = nullptr;
    ZtRobotCHand hand = nullptr;
    ASSERT_EQ(ZtRobotCOpenFactory(&cFactory), ZT_MOVEMENT_OK);
    ASSERT_EQ(ZtRobotCFactoryGetHand(cFactory, ZT_C_RIGHT_HAND_ID, &hand), ZT_MOVEMENT_OK);
    ASSERT_EQ(ZtRobotCHandEnable(hand, 1), ZT_MOVEMENT_OK);

    // Only the first joint moves, and values are in tenths of a degree, so 1800 is the 180 degrees
    // named above.
    const uint16_t target[ZT_C_HAND_JOINT_COUNT] = {1800, 0, 0, 0, 0, 0, 0};
    std::atomic<int32_t> waited{1};
    // The wait runs on its own thread, so this thread can watch the position and call stop while
    // the wait blocks.
    std::thread mover([&] { waited.store(ZtRobotCHandMoveAndWait(hand, target, 5, 60000)); });
    uint16_t here[ZT_C_HAND_JOINT_COUNT] = {};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    // Polls every 10 ms until the thumb passes 100 (10 degrees) or kEventWaitMs runs out, so the
    // stop lands while the move is under way.
    while (here[0] < 100 && std::chrono::steady_clock::now() < end) {
        ASSERT_EQ(ZtRobotCHandGetPositions(hand, here), ZT_MOVEMENT_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(here[0], 100) << "the hand is on its way";
    // Taken just before the stop, so the check below measures the stop plus the join.
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(ZtRobotCHandStop(hand), ZT_MOVEMENT_OK);
    mover.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, kStopBudget);
    // A wait ended by the stop returns ZT_MOVEMENT_ERR_UNKNOWN rather than success.
    EXPECT_EQ(waited.load(), ZT_MOVEMENT_ERR_UNKNOWN);
    uint16_t held[ZT_C_HAND_JOINT_COUNT] = {};
    ASSERT_EQ(ZtRobotCHandGetPositions(hand, held), ZT_MOVEMENT_OK);
    // A position below the target shows the hand stopped short of it.
    EXPECT_LT(held[0], 1800);
    // Holding: a while later it has not gone on toward 180 degrees.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(ZtRobotCHandGetPositions(hand, here), ZT_MOVEMENT_OK);
    EXPECT_NEAR(here[0], held[0], 2); // a tenth or two it went on before the hold arrived
    // Shuts down the library that ZtRobotCStart started for this test.
    ZtRobotCStop();
}
