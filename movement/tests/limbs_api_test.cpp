// Limbs, joints and the debug interfaces through the exports, against a controller of
// protocol level 2 (seven-joint reports, raw records).

#include "LimbsTestListener.h"
#include "MovementTestHost.h"

#include <cstring>

using namespace ZtMovementTest;
using ZtRobotSim::SimDeviceModel;
using ZtRobotSim::SSimFrame;
using ZtRobotSim::SSimJointState;

namespace {

class LimbsTest : public MovementHost
{
  protected:
    // Each interface fetched here is pushed into held so that TearDown releases it, even when
    // GetLimbs fails and leaves a null pointer behind.
    IZtRobotMovementLimbs* Limbs(uint8 id)
    {
        IZtRobotMovementLimbs* limbs = nullptr;
        EXPECT_TRUE(factory->GetLimbs(id, &limbs));
        held.push_back(limbs);
        return limbs;
    }
    // Every call also fetches its limbs through Limbs, so one Joint call leaves two entries in
    // held.
    IZtRobotMovementJoint* Joint(uint8 limbsId, uint8 motorId)
    {
        IZtRobotMovementJoint* joint = nullptr;
        EXPECT_EQ(Limbs(limbsId)->GetJoint(motorId, &joint), 0);
        held.push_back(joint);
        return joint;
    }
    void TearDown() override
    {
        // The joints, limbs and debug interfaces are released before the host's own TearDown runs.
        // Null entries from failed lookups are skipped.
        for (IZtUnknown* object : held) {
            if (object != nullptr)
                object->Release();
        }
        MovementHost::TearDown();
    }

    // Records 0..count-1 of a joint state report, record r carrying value base + r.
    static SSimFrame StateReport(uint32 count, uint16 base)
    {
        // Record r is {r, 1000 + r, base + r}. For example, StateReport(20, 500) makes record 13
        // into {13, 1013, 513}.
        std::vector<SSimJointState> records(count);
        for (uint32 r = 0; r < count; ++r)
            records[r] = {r, 1000 + r, uint16(base + r)};
        return SimDeviceModel::JointStateReport(records);
    }

    std::vector<IZtUnknown*> held;
};

TEST_F(LimbsTest, JointsCarryTheirNamesKindsAndAddresses)
{
    StartLibrary();
    struct Case
    {
        uint8 limbs, motor;
        const char* name;
        uint32 kind;
    };
    // Only the first case, limbs 4 with motor 3, expects kind 2. All the other joints expect kind
    // 1.
    const Case cases[] = {{4, 3, "腰部上下", 2},
                          {3, 1, "头部左右", 1},
                          {1, 7, "手腕侧摆", 1},
                          {2, 1, "肩部左右", 1},
                          {6, 4, "脚腕", 1}};
    for (const Case& c : cases) {
        IZtRobotMovementJoint* joint = Joint(c.limbs, c.motor);
        char name[256];
        joint->GetName(name);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(joint->GetLimbs()->GetGroupId(), c.limbs);
        EXPECT_EQ(joint->GetMotorId(), c.motor);
        EXPECT_EQ(joint->GetDeviceType(), ZT_DEVICE_TYPE_JOINT);
        simulator.ClearReceivedFrames();
        ASSERT_EQ(joint->SetPosition(2.0), 0);
        const SSimFrame request = OnlyRequest();
        EXPECT_EQ(request.GroupId, c.limbs);
        EXPECT_EQ(request.MotorId, c.motor);
        EXPECT_EQ(request.SubCmd, 2);
        // The expected payload is the double 2.0 in little-endian order: its bit pattern
        // 0x4000000000000000 puts 0x40 in the last byte.
        EXPECT_EQ(request.Payload, Bytes({0, 0, 0, 0, 0, 0, 0, 0x40}));

        // Read once through the debug interface, then served from the cache.
        simulator.ClearReceivedFrames();
        const SZtRobotJointInfo info = joint->GetJointInfo();
        const size_t requests = Requests().size();
        EXPECT_GT(requests, 0u);
        joint->GetJointInfo();
        EXPECT_EQ(Requests().size(), requests);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_DOUBLE_EQ(info.limit[0], SimDeviceModel::kDefaultLimits[0]);
        EXPECT_DOUBLE_EQ(info.limit[1], SimDeviceModel::kDefaultLimits[1]);
    }
    // The pointer is preset to a non-null value so the test can see that a rejected GetJoint
    // writes nullptr back rather than leaving the old value.
    IZtRobotMovementJoint* none = reinterpret_cast<IZtRobotMovementJoint*>(0x10);
    EXPECT_EQ(Limbs(1)->GetJoint(0, &none), -22);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Limbs(3)->GetJoint(3, &none), -22);
}

TEST_F(LimbsTest, PvtRequestsGoOutByteExact)
{
    StartLibrary();
    IZtRobotMovementLimbs* arm = Limbs(2);
    std::vector<uint8> points(24);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = uint8(i + 1);
    // The expected layout is the leading argument 5 in a 12-byte header, then the point count 2 as
    // a little-endian 32-bit value, then the 24 point bytes unchanged.
    std::vector<uint8> expected = Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0});
    expected.insert(expected.end(), points.begin(), points.end());

    struct Case
    {
        const char* what;
        std::function<int()> call;
        uint16 subCmd;
        std::vector<uint8> payload;
    };
    // The cases run in order and share the arm's state. After SetPvtMode(0), the same points go
    // out with sub-command 202 instead of 201. After SetPvtFlag(0), the 204 payload gains a 2 and
    // EndPvt sends 0 instead of 1. So "flag 0: end" relies on the case before it.
    const Case cases[] = {
        {"points", [&] { return arm->SendPvtPoints(5, points.data(), 2); }, 201, expected},
        {"204", [&] { return arm->PvtCommand204(10); }, 204, Bytes({10, 0, 0, 0, 0, 0, 0, 0})},
        {"end", [&] { return arm->EndPvt(); }, 205, Bytes({1, 0, 0, 0})},
        {"203", [&] { return arm->PvtCommand203(); }, 203, {}},
        {"mode 0",
         [&] {
             arm->SetPvtMode(0);
             return arm->SendPvtPoints(5, points.data(), 2);
         },
         202, expected},
        {"flag 0: 204",
         [&] {
             arm->SetPvtFlag(0);
             return arm->PvtCommand204(10);
         },
         204, Bytes({10, 0, 0, 0, 2, 0, 0, 0})},
        {"flag 0: end", [&] { return arm->EndPvt(); }, 205, Bytes({0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        simulator.ClearReceivedFrames();
        EXPECT_EQ(c.call(), 0) << c.what;
        const SSimFrame request = OnlyRequest();
        EXPECT_EQ(request.GroupId, 2) << c.what;
        // Requests addressed to the whole limbs carry motor 255 rather than a joint's motor id.
        EXPECT_EQ(request.MotorId, 255) << c.what;
        EXPECT_EQ(request.SubCmd, c.subCmd) << c.what;
        EXPECT_EQ(request.Payload, c.payload) << c.what;
    }
    EXPECT_EQ(arm->GetPvtFlag(), 0);
}

TEST_F(LimbsTest, EnableAllStopsAtTheFirstRealFailure)
{
    StartLibrary();
    IZtRobotMovementLimbs* arm = Limbs(1);
    // Motor 3 of limbs 1 answers sub-command 1 with -19. So the walk sends only to motors 1, 2 and
    // 3 and returns that code.
    model->SetDeviceResult(1, 3, 1, -19);
    EXPECT_EQ(arm->EnableAll(true), -19);
    std::vector<uint8> motors;
    for (const SSimFrame& request : Requests())
        motors.push_back(request.MotorId);
    EXPECT_EQ(motors, Bytes({1, 2, 3}));

    // "Not supported" does not stop the walk; the last joint's code is the result.
    model->SetDeviceResult(1, 3, 1, -20);
    model->SetDeviceResult(1, 7, 1, -20);
    simulator.ClearReceivedFrames();
    EXPECT_EQ(arm->EnableAll(true), -20);
    EXPECT_EQ(Requests().size(), 7u);

    model->SetDeviceResult(1, 3, 1, 0);
    model->SetDeviceResult(1, 7, 1, 0);
    ASSERT_EQ(arm->EnableAll(true), 0);
    int result = -1;
    EXPECT_TRUE(arm->IsAllEnabled(&result));
    EXPECT_EQ(result, 0);
    // Disabling one joint after a full enable must make IsAllEnabled report false.
    IZtRobotMovementJoint* joint = Joint(1, 5);
    ASSERT_EQ(joint->Enable(false), 0);
    EXPECT_FALSE(arm->IsAllEnabled(&result));
}

TEST_F(LimbsTest, JointReportsReachListenersBySlice)
{
    StartLibrary();
    RecordingLimbsListener armListener, waistListener;
    IZtRobotMovementLimbs* arm = Limbs(2);
    IZtRobotMovementLimbs* waist = Limbs(4);
    arm->RegisterNotify(&armListener);
    // The second registration of the same listener is ignored. Otherwise every count below would
    // double.
    arm->RegisterNotify(&armListener); // once only
    waist->RegisterNotify(&waistListener);
    // Registration reports the last values (zeros) once.
    EXPECT_EQ(armListener.Read([](auto& l) { return l.jointChanges.size(); }), 1u);
    EXPECT_EQ(armListener.Read([](auto& l) { return l.jointChanges[0].size(); }), 7u);

    // Too short for the waist (21 + 3 > 20 records), enough for the arm (7 + 7 <= 20).
    simulator.SendFrame(StateReport(20, 500));
    simulator.SendFrame(StateReport(model->ReportRecordCount(), 500));
    simulator.SendFrame(StateReport(model->ReportRecordCount(), 500));
    ASSERT_TRUE(waistListener.WaitUntil([](auto& l) { return l.jointStates.size() == 2; }));
    ASSERT_TRUE(armListener.WaitUntil([](auto& l) { return l.jointStates.size() == 3; }));

    armListener.Read([](auto& l) {
        // Arm 2 reads records 7..13 in the seven-joint layout.
        EXPECT_EQ(l.jointStates[0].states[0], 7u);
        EXPECT_EQ(l.jointStates[0].states[1], 1007u);
        EXPECT_EQ(l.jointStates[0].states[13], 1013u);
        // The first report changed all seven values; identical ones change nothing.
        EXPECT_EQ(l.jointChanges.size(), 2u);
        EXPECT_EQ(l.jointChanges[1].size(), 7u);
        EXPECT_EQ(l.jointChanges[1][6].index, 6u);
        EXPECT_EQ(l.jointChanges[1][6].value, 513);
        return 0;
    });
    waistListener.Read([](auto& l) {
        // The waist gets three joints, records 21 to 23, so its report holds six states.
        EXPECT_EQ(l.jointStates[0].states.size(), 6u);
        EXPECT_EQ(l.jointStates[0].states[0], 21u);
        return 0;
    });

    // Value and 8-byte record reports; a value report too short to hold its value is dropped.
    SSimFrame shortValue = SimDeviceModel::ValueReport(9);
    shortValue.Payload.resize(6);
    simulator.SendFrame(shortValue);
    simulator.SendFrame(SimDeviceModel::ValueReport(42));
    std::vector<uint64> records(model->ReportRecordCount());
    for (size_t r = 0; r < records.size(); ++r)
        records[r] = 0x1111111100000000ull + r;
    simulator.SendFrame(SimDeviceModel::Records8Report(records));
    ASSERT_TRUE(armListener.WaitUntil([](auto& l) { return l.report3.size() == 1; }));
    armListener.Read([](auto& l) {
        EXPECT_EQ(l.report1, std::vector<uint32>({42}));
        // Seven 8-byte records make 56 bytes. The first byte is the low byte of record 7's value,
        // 0x1111111100000007.
        EXPECT_EQ(l.report3[0].size(), 7u * 8u);
        EXPECT_EQ(l.report3[0][0], 7); // record 7 first
        return 0;
    });

    arm->UnregisterNotify(&armListener);
    waist->UnregisterNotify(&waistListener);
    // Sent before the text below on the same link: handled by the time the text arrives.
    simulator.SendFrame(SimDeviceModel::ValueReport(43));
    RecordingLimbsListener debugListener;
    IZtRobotMovementControlDebugInterface* debug = nullptr;
    ASSERT_TRUE(control->GetDebugInterface(&debug));
    held.push_back(debug);
    debug->RegisterNotify(&debugListener);
    simulator.SendFrame(SimDeviceModel::DebugTextReport(1, "AB"));
    ASSERT_TRUE(debugListener.WaitUntil([](auto& l) { return !l.debugText.empty(); }));
    EXPECT_EQ(armListener.Read([](auto& l) { return l.report1.size(); }), 1u);
    debug->UnregisterNotify(&debugListener);
}

TEST_F(LimbsTest, DebugTrafficBothWays)
{
    StartLibrary();
    IZtRobotMovementControlDebugInterface* debug = nullptr;
    ASSERT_TRUE(control->GetDebugInterface(&debug));
    held.push_back(debug);
    RecordingLimbsListener listener;
    debug->RegisterNotify(&listener);
    // A null registration must leave the real listener receiving. The waits below depend on it.
    debug->RegisterNotify(nullptr);

    // Text reports pass on only with a non-zero leading count and behind it.
    simulator.SendFrame(SimDeviceModel::DebugTextReport(0, "XY"));
    simulator.SendFrame(SimDeviceModel::DebugFrame(4, 2, Bytes({0xAA, 0xBB})));
    SSimFrame tooShort = SimDeviceModel::DebugTextReport(1, "");
    tooShort.Payload.resize(3);
    simulator.SendFrame(tooShort);
    simulator.SendFrame(SimDeviceModel::DebugTextReport(1, "AB"));
    ASSERT_TRUE(listener.WaitUntil([](auto& l) { return l.debugText.size() == 1; }));
    listener.Read([](auto& l) {
        EXPECT_EQ(l.debugText[0], "AB");
        EXPECT_EQ(l.debugData, std::vector<std::vector<uint8>>({Bytes({4, 2, 0xAA, 0xBB})}));
        return 0;
    });

    // The test waits on the running frame count instead of clearing, and takes the newest frame as
    // the one sent.
    const uint64 before = simulator.FramesReceived();
    const uint8 data[3] = {1, 2, 3};
    ASSERT_EQ(debug->SendDebugData(5, 6, data, 3), 0);
    ASSERT_TRUE(simulator.WaitForFramesReceived(before + 1, kEventWaitMs));
    const SSimFrame sent = simulator.ReceivedFrames().back();
    EXPECT_EQ(sent.eCmd, 255);
    EXPECT_EQ(sent.Opera, 3);
    EXPECT_EQ(sent.GroupId, 5);
    EXPECT_EQ(sent.MotorId, 6);
    EXPECT_EQ(sent.Payload, Bytes({1, 2, 3}));
    debug->UnregisterNotify(&listener);
}

TEST_F(LimbsTest, LimitsAreCheckedAgainstTheReadBack)
{
    StartLibrary();
    IZtRobotMovementMotorDebugInterface* debug = nullptr;
    Joint(1, 2)->GetDebugInterface(&debug);
    ASSERT_NE(debug, nullptr);
    held.push_back(debug);

    simulator.ClearReceivedFrames();
    double limits[2] = {};
    // The limits were already read by the joint lookup, so no request goes out here.
    EXPECT_EQ(debug->GetLimit(limits), 0);
    EXPECT_TRUE(Requests().empty()); // served from the cache
    EXPECT_DOUBLE_EQ(limits[1], SimDeviceModel::kDefaultLimits[1]);

    struct Case
    {
        double skew;
        int result;
    };
    // The model reads back the written limits offset by the skew. A 0.5 difference fails with -17,
    // while 5e-8 is accepted, so the allowed difference lies between those two values.
    for (const Case& c : {Case{0.5, -17}, Case{5e-8, 0}, Case{0.0, 0}}) {
        model->SetLimitWriteSkew(c.skew);
        const double wanted[2] = {-10.0, 10.0};
        EXPECT_EQ(debug->SetLimit(wanted), c.result) << c.skew;
        // Setting the first two limits must leave the third value at its default, whatever the
        // outcome.
        EXPECT_DOUBLE_EQ(debug->GetLimitValue3(), SimDeviceModel::kDefaultLimits[2]);
    }
    ASSERT_EQ(debug->ResetLimit(), 0);
    debug->GetLimit(limits);
    EXPECT_DOUBLE_EQ(limits[0], SimDeviceModel::kDefaultLimits[0]);

    // The finger variant: read the position, write it back as the second limit.
    IZtRobotMovementHandFinger* finger = nullptr;
    ASSERT_EQ(rightHand->GetFinger(1, &finger), 1); // finger id 2
    held.push_back(finger);
    ASSERT_EQ(finger->SetPosition(33.0), 0);
    IZtRobotMovementMotorDebugInterface* fingerDebug = nullptr;
    finger->GetDebugInterface(&fingerDebug);
    ASSERT_NE(fingerDebug, nullptr);
    held.push_back(fingerDebug);
    simulator.ClearReceivedFrames();
    // Three requests go out. First comes a read of the position (sub-command 2017, finger id 2).
    // Then comes a write (2015) of the id followed by 33.0 as a little-endian double, whose bytes
    // 00 00 00 00 00 80 40 40 come from 0x4040800000000000. Last comes a 2006 request.
    ASSERT_EQ(fingerDebug->SetLimitFromPosition17(), 0);
    const std::vector<SSimFrame> requests = Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].eCmd, 2);
    EXPECT_EQ(requests[0].SubCmd, 2017);
    EXPECT_EQ(requests[0].Payload, Bytes({2}));
    EXPECT_EQ(requests[1].eCmd, 1);
    EXPECT_EQ(requests[1].SubCmd, 2015);
    EXPECT_EQ(requests[1].Payload, Bytes({2, 0, 0, 0, 0, 0, 0x80, 0x40, 0x40}));
    EXPECT_EQ(requests[2].SubCmd, 2006);
    // The cached second limit now holds the position written back.
    fingerDebug->GetLimit(limits);
    EXPECT_DOUBLE_EQ(limits[1], 33.0);
}

} // namespace
