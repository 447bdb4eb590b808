/*
 * SetUp starts the library at kProtocolLevel, takes joint 1 of limbs 3 and its debug interface,
 * and clears the recorded frames. Each test then checks either the bytes the simulator received or
 * the values read back, branching on the level. Only level 0 needs a canned reply to request 1001,
 * and it is set before StartLibrary so that it is in place during start-up.
 */
#pragma once

// The record forms that depend on the controller's protocol level. The protocol features
// are process-wide and only ever added, so each level runs in a program of its own that
// defines kProtocolLevel and includes this file.

#include "LimbsTestListener.h"
#include "MovementTestHost.h"

#include <cstring>

using namespace ZtMovementTest;
using ZtRobotSim::SimDeviceModel;
using ZtRobotSim::SSimFrame;
using ZtRobotSim::SSimJointState;

namespace {

class ProtocolLevelTest : public MovementHost
{
  protected:
    void SetUp() override
    {
        MovementHost::SetUp();
        if (kProtocolLevel == 0) {
            // A controller that sends the version text alone: the level stays 0.
            std::vector<uint8> info(4 + 64, 0);
            // The reply has 4 zero bytes and then a 64-byte text. The 17 bytes are exactly "Level0
            // controller", and the zeros after them end the text.
            std::memcpy(info.data() + 4, "Level0 controller", 17);
            simulator.SetRawResponse(1001, info);
        }
        StartLibrary(kProtocolLevel);
        IZtRobotMovementLimbs* head = nullptr;
        ASSERT_TRUE(factory->GetLimbs(3, &head));
        ASSERT_EQ(head->GetJoint(1, &joint), 0);
        head->Release();
        joint->GetDebugInterface(&debug);
        ASSERT_NE(debug, nullptr);
        // Cleared again so that OnlyRequest in each test counts just the request the test makes,
        // not any sent while fetching the joint.
        simulator.ClearReceivedFrames();
    }
    void TearDown() override
    {
        // Released before the base TearDown, which uninitialises the library.
        debug->Release();
        joint->Release();
        MovementHost::TearDown();
    }

    IZtRobotMovementJoint* joint = nullptr;
    IZtRobotMovementMotorDebugInterface* debug = nullptr;
};

TEST_F(ProtocolLevelTest, ControllerAnnouncesTheLevel)
{
    EXPECT_EQ(control->GetProtocolVersion(), kProtocolLevel);
    char version[64];
    control->GetVersion(version);
    // The 64-byte buffer need not hold a terminator, so strnlen bounds it.
    EXPECT_EQ(std::string(version, strnlen(version, 64)),
              kProtocolLevel == 0 ? "Level0 controller" : "ZtRobotControllerSim 1.0");
}

TEST_F(ProtocolLevelTest, PidRecordTravelsInTheLevelsForm)
{
    SZtRobotPidParam pid = {};
    const float gains[9] = {1.9f, 2.0f, 255.0f, 256.0f, 0.5f, 0, 0, 0, 0};
    std::memcpy(pid.gain, gains, sizeof(gains));
    pid.param10 = 7;
    ASSERT_EQ(debug->SetPidParam(&pid), 0);
    const SSimFrame request = OnlyRequest();
    EXPECT_EQ(request.SubCmd, 12);
    EXPECT_EQ(request.GroupId, 3);
    EXPECT_EQ(request.MotorId, 1);
    if (kProtocolLevel == 0) {
        // In the 10-byte form the gains go as whole bytes: 1.9 gives 1, 256 gives 0, and 0.5 gives
        // 0. param10 is the last byte.
        EXPECT_EQ(request.Payload, Bytes({0x01, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07}));
        // Read back from the 10-byte form: whole numbers, padding kept from the cache.
        std::vector<uint8> stored(10, 0);
        stored[0] = 0x0A;
        stored[9] = 0x05;
        // Stores a 10-byte reply for group 3, motor 1, sub-command 12. GetPidParam then reads 0x0A
        // as gain 10.0 and the last byte as param10 5.
        simulator.SetStoredValue(3, 1, 0, 12, stored);
        SZtRobotPidParam back = {};
        EXPECT_EQ(debug->GetPidParam(&back), 0);
        EXPECT_FLOAT_EQ(back.gain[0], 10.0f);
        EXPECT_FLOAT_EQ(back.gain[1], 0.0f);
        EXPECT_EQ(back.param10, 5);
    } else {
        // Nine 4-byte gains take 36 bytes, so param10 sits at byte 36 of 40.
        ASSERT_EQ(request.Payload.size(), 40u);
        EXPECT_EQ(request.Payload[36], 7);
        EXPECT_EQ(std::vector<uint8>(request.Payload.begin(), request.Payload.begin() + 4),
                  Bytes({0x33, 0x33, 0xF3, 0x3F})); // 1.9f
        SZtRobotPidParam back = {};
        EXPECT_EQ(debug->GetPidParam(&back), 0);
        // At this level the record round-trips exactly, bit for bit.
        EXPECT_EQ(std::memcmp(&back, &pid, sizeof(pid)), 0);
    }
}

TEST_F(ProtocolLevelTest, MotorParameterRecordIsRepackedBelowLevel2)
{
    // a=1, b=0x00012345, c=2, d=3, e=4, f=0x0506, g=7, h=8, i=1.0f (packed form).
    const std::vector<uint8> packed =
        Bytes({0x01, 0x45, 0x23, 0x01, 0x00, 0x02, 0x03, 0x04, 0x06, 0x05, 0x07, 0x08, 0, 0, 0x80, 0x3F});
    ASSERT_EQ(debug->SetMotorParam14(packed.data()), 0);
    const SSimFrame request = OnlyRequest();
    EXPECT_EQ(request.SubCmd, 14);
    std::vector<uint8> back(16, 0xEE);
    EXPECT_EQ(debug->GetMotorParam14(back.data()), 0);
    if (kProtocolLevel >= 2) {
        EXPECT_EQ(request.Payload, packed);
        EXPECT_EQ(back, packed);
    } else {
        // Below level 2, b travels in two bytes and pad bytes follow a and e. The read-back
        // returns the packed layout.
        EXPECT_EQ(request.Payload, Bytes({0x01, 0x00, 0x45, 0x23, 0x02, 0x03, 0x04, 0x00, 0x06, 0x05, 0x07,
                                          0x08, 0, 0, 0x80, 0x3F}));
        std::vector<uint8> widened = packed;
        widened[3] = 0; // b keeps its low 16 bits only
        EXPECT_EQ(back, widened);
    }
    // The joint information copies field f.
    EXPECT_EQ(joint->GetJointInfo().motorParam, 0x0506u);
}

TEST_F(ProtocolLevelTest, ReportSlicesFollowTheLayout)
{
    RecordingLimbsListener armListener, legListener;
    IZtRobotMovementLimbs* arm = nullptr;
    IZtRobotMovementLimbs* leg = nullptr;
    ASSERT_TRUE(factory->GetLimbs(2, &arm));
    ASSERT_TRUE(factory->GetLimbs(5, &leg));
    arm->RegisterNotify(&armListener);
    leg->RegisterNotify(&legListener);
    std::vector<SSimJointState> records(model->ReportRecordCount());
    for (uint32 r = 0; r < records.size(); ++r)
        records[r] = {r, 0, uint16(r)};
    simulator.SendFrame(SimDeviceModel::JointStateReport(records));
    ASSERT_TRUE(armListener.WaitUntil([](auto& l) { return l.jointStates.size() == 1; }));
    ASSERT_TRUE(legListener.WaitUntil([](auto& l) { return l.jointStates.size() == 1; }));
    const bool seven = kProtocolLevel >= 1;
    armListener.Read([&](auto& l) {
        EXPECT_EQ(l.jointStates[0].states.size(), seven ? 14u : 12u);
        // The arm's slice starts at record 7 from level 1 (7 joints, 14 words) and at record 6 at
        // level 0 (6 joints, 12 words).
        EXPECT_EQ(l.jointStates[0].states[0], seven ? 7u : 6u);
        return 0;
    });
    // Without the feature the legs have no slice: states with count 0.
    legListener.Read([&](auto& l) {
        EXPECT_EQ(l.jointStates[0].states.size(), seven ? 8u : 0u);
        return 0;
    });
    // Unregistered before the listeners leave scope, because the receive thread calls them.
    arm->UnregisterNotify(&armListener);
    leg->UnregisterNotify(&legListener);
    arm->Release();
    leg->Release();
}

} // namespace
