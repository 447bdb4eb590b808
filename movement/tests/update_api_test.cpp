// Firmware updates through the exports: the file in blocks with its MD5 digest, the
// progress a caller sees, the unit's restart that drops the link, and the refusals.

#include "MovementTestHost.h"

#include <ZtRobotProtocol/ZtRobotByteOrder.h>
#include <ZtRobotTestSupport/TestSupport.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

using namespace ZtMovementTest;
using ZtRobotSim::SSimFrame;

namespace {

// One progress report as the recording callback keeps it: the fraction or percentage passed in and
// the text copied out of the library's char pointer.
struct SProgress
{
    float progress;
    std::string text;
    // Floats are compared exactly, so an expected step like 32.0f / 70 has to be computed the same
    // way as the reported value to match. The large-file test uses EXPECT_FLOAT_EQ for that
    // reason.
    bool operator==(const SProgress& o) const { return progress == o.progress && text == o.text; }
};

std::ostream& operator<<(std::ostream& out, const SProgress& p)
{
    return out << "(" << p.progress << ", " << p.text << ")";
}

// Called on the updating thread only.
class RecordingUpdateCallBack : public IZtRobotMovementUpdateCallBack
{
  public:
    void OnUpdateBegin() override { ++begins; }
    // The text is copied into a std::string at once, so the recorded step does not depend on how
    // long the library keeps its buffer.
    void OnUpdateProgress(float progress, const char* text) override { steps.push_back({progress, text}); }
    void OnUpdateEnd(const int& result) override { ends.push_back(result); }

    int begins = 0;
    std::vector<SProgress> steps;
    std::vector<int> ends;
};

// Each test gets a fresh library, a temporary folder for firmware files and the update interface.
// SetUp must run StartLibrary before GetUpdate.
class UpdateTest : public MovementHost
{
  protected:
    void SetUp() override
    {
        MovementHost::SetUp();
        ASSERT_FALSE(tempDir.Path().empty());
        folder = tempDir.Path();
        StartLibrary();
        // An ASSERT inside SetUp only returns from SetUp. That is why TearDown checks update for
        // null before using it.
        ASSERT_TRUE(factory->GetUpdate(&update));
    }
    // EndUpdate runs before Release, so a unit a test began updating is handed back before the
    // interface goes away and the host tears down.
    void TearDown() override
    {
        if (update != nullptr) {
            update->EndUpdate();
            update->Release();
        }
        MovementHost::TearDown();
    }
    // The ofstream is a temporary that is destroyed at the end of the statement. The file is
    // therefore flushed and closed before its path is returned and read by the library.
    std::string WriteFile(const std::string& name, const std::vector<uint8>& bytes)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    // Keeps only the received frames whose eCmd is 3. In every test these are the update requests,
    // with SubCmd as the step.
    std::vector<SSimFrame> UpdateRequests()
    {
        std::vector<SSimFrame> requests;
        for (const SSimFrame& r : Requests()) {
            if (r.eCmd == 3)
                requests.push_back(r);
        }
        return requests;
    }

    ZtRobotTestSupport::CZtTempDir tempDir{"zt-update"};
    std::string folder;
    IZtRobotMovementUpdate* update = nullptr;
};

// Bytes i*7+3 truncated to 8 bits, e.g. i=37 gives 262, which becomes 6. Neighbouring bytes
// differ, so a block sent at the wrong offset would not compare equal.
std::vector<uint8> Pattern(size_t size)
{
    std::vector<uint8> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8(i * 7 + 3);
    return bytes;
}

TEST_F(UpdateTest, SeventyBytesInThreeBlocksThenRestartIntoTheNewVersion)
{
    const std::vector<uint8> firmware = Pattern(70);
    const std::string path = WriteFile("hand.bin", firmware);
    ASSERT_EQ(update->BeginUpdate(rightHand.Get()), 0);
    RecordingUpdateCallBack progress;
    ASSERT_EQ(update->UpdateFirmware(1, path.c_str(), &progress), 0);

    const std::vector<SSimFrame> requests = UpdateRequests();
    ASSERT_EQ(requests.size(), 6u);
    // The start request (SubCmd 1) carries the file size as four little-endian bytes, here 70,
    // followed by the name.
    std::vector<uint8> start = Bytes({70, 0, 0, 0});
    const std::string name = "hand.bin";
    start.insert(start.end(), name.begin(), name.end());
    // The name is zero-padded to 32 bytes, making the start payload 4 + 32 = 36 bytes.
    start.resize(36, 0);
    const std::vector<std::pair<uint16, std::vector<uint8>>> expected = {
        {4, Bytes({1, 0, 0, 0})}, {1, start}, {2, {}}, {2, {}}, {2, {}}, {3, {}}};
    // Offset and length for 32-byte blocks of 70 bytes: 0/32, 32/32 and 64/6.
    const uint32 blocks[3][2] = {{0, 32}, {32, 32}, {64, 6}};
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].SubCmd, expected[i].first) << i;
        EXPECT_EQ(requests[i].GroupId, 1);
        EXPECT_EQ(requests[i].MotorId, 8);
        if (requests[i].SubCmd == 2) {
            // Block requests sit at indexes 2 to 4, after the enter-upgrade (4) and start (1)
            // requests, so i - 2 picks their row. Writing only the low byte of offset and length
            // is enough because both stay below 256 here.
            const uint32* b = blocks[i - 2];
            std::vector<uint8> block = {uint8(b[0]), 0, 0, 0, uint8(b[1]), 0, 0, 0};
            block.insert(block.end(), firmware.begin() + b[0], firmware.begin() + b[0] + b[1]);
            EXPECT_EQ(requests[i].Payload, block) << i;
        } else if (!expected[i].second.empty()) {
            EXPECT_EQ(requests[i].Payload, expected[i].second) << i;
        }
    }
    EXPECT_EQ(model->ReceivedFirmware(1, 8), firmware); // the simulator checked the MD5
    EXPECT_EQ(model->ReceivedFirmwareName(1, 8), "hand.bin");

    // The block steps are fractions (32/70, 64/70, 1), while the completion lines report 100.
    // Steps after the transfer follow the unit's restart into its application.
    const std::vector<SProgress> steps = {{0, "开始进入升级模式"},
                                          {0, "设备已进入应用"},
                                          {0, "开始升级"},
                                          {32.0f / 70, ""},
                                          {64.0f / 70, ""},
                                          {1, ""},
                                          {100, "完成升级 [0]\r\n"},
                                          {100, "[0]升级文件传输完成\r\n"},
                                          {1, "设备正在进入BootLoader"},
                                          {1, "设备重启成功"},
                                          {1, "设备已进入应用"}};
    EXPECT_EQ(progress.steps, steps);
    EXPECT_EQ(progress.begins, 1);
    EXPECT_EQ(progress.ends, std::vector<int>({0}));

    char version[64];
    rightHand->GetVersion(version);
    EXPECT_STREQ(version, "Hand 1 1.1.0");
    // The restart dropped the link; the supervisor saw it go and come back.
    EXPECT_TRUE(callback.WaitFor(ZT_SYSTEM_STATE_LINK_BACK));
}

// A file longer than the update's read chunks, with a short last block: every block in order,
// each with its offset and length, the digest of every byte (checked by the simulator) and
// one progress step per block.
TEST_F(UpdateTest, AFileOfManyChunksGoesOutBlockByBlockWithItsDigest)
{
    // 196678 bytes is 6146 full 32-byte blocks plus a last one of 6 bytes.
    const size_t size = 3 * 65536 + 70;
    const std::vector<uint8> firmware = Pattern(size);
    const std::string path = WriteFile("large.bin", firmware);
    ASSERT_EQ(update->BeginUpdate(rightHand.Get()), 0);
    RecordingUpdateCallBack progress;
    ASSERT_EQ(update->UpdateFirmware(1, path.c_str(), &progress), 0);

    EXPECT_EQ(model->ReceivedFirmware(1, 8), firmware); // the simulator checked the MD5
    uint32 expectedOffset = 0;
    size_t blocks = 0;
    for (const SSimFrame& request : UpdateRequests()) {
        if (request.SubCmd != 2)
            continue;
        ASSERT_GE(request.Payload.size(), 8u);
        // Each block payload begins with its offset and length as little-endian 32-bit words,
        // followed by that many file bytes.
        const uint32 offset = ZtRobotByteOrder::GetU32(request.Payload.data());
        const uint32 length = ZtRobotByteOrder::GetU32(request.Payload.data() + 4);
        ASSERT_EQ(offset, expectedOffset) << "block " << blocks;
        // Every block is 32 bytes except the last, which holds what remains. Here that is 196678 -
        // 196640 = 38 before it splits into a full block of 32 and a final block of 6.
        ASSERT_EQ(length, std::min<size_t>(32, size - offset)) << "block " << blocks;
        ASSERT_EQ(request.Payload.size(), 8u + length) << "block " << blocks;
        ASSERT_TRUE(std::equal(request.Payload.begin() + 8, request.Payload.end(), firmware.begin() + offset))
            << "block " << blocks;
        expectedOffset += length;
        ++blocks;
    }
    EXPECT_EQ(expectedOffset, size);
    // Rounds up, since a 6-byte tail still needs its own block: (196678 + 31) / 32 = 6147.
    EXPECT_EQ(blocks, (size + 31) / 32);

    // Only block steps have empty text, so they can be told apart from the mode and restart
    // messages.
    std::vector<float> blockSteps;
    for (const SProgress& step : progress.steps) {
        if (step.text.empty())
            blockSteps.push_back(step.progress);
    }
    ASSERT_EQ(blockSteps.size(), blocks);
    EXPECT_TRUE(std::is_sorted(blockSteps.begin(), blockSteps.end()));
    // The first block step is 32 / 196678, and the last reaches exactly 1.
    EXPECT_FLOAT_EQ(blockSteps.front(), 32.0f / size);
    EXPECT_EQ(blockSteps.back(), 1.0f);
}

TEST_F(UpdateTest, ASmallFileToTheControllerThroughItsBootLoader)
{
    const std::vector<uint8> bytes = Pattern(5);
    const std::string path = WriteFile("small.bin", bytes);
    ASSERT_EQ(update->BeginUpdate(control.Get()), 0);
    RecordingUpdateCallBack progress;
    ASSERT_EQ(update->UpdateFirmware(2, path.c_str(), &progress), 0);
    const std::vector<SSimFrame> requests = UpdateRequests();
    ASSERT_EQ(requests.size(), 4u);
    // The first request carries 2 for the controller where the hands carry 1. It also goes to
    // group 0.
    EXPECT_EQ(requests[0].Payload, Bytes({2, 0, 0, 0}));
    EXPECT_EQ(requests[1].SubCmd, 1);
    EXPECT_EQ(std::vector<uint8>(requests[1].Payload.begin(), requests[1].Payload.begin() + 4),
              Bytes({5, 0, 0, 0}));
    EXPECT_EQ(requests[2].SubCmd, 2);
    EXPECT_EQ(requests[3].SubCmd, 3);
    EXPECT_EQ(requests[0].GroupId, 0);
    // The controller reports a different second step from the hand, the text expected for entering
    // its boot loader.
    EXPECT_EQ(progress.steps[1], (SProgress{0, "设备已进入BootLoader"}));
    // The model installs only an image whose digest matches the bytes it received.
    EXPECT_EQ(model->UpdatesInstalled(0, 0), 1u);
    EXPECT_EQ(model->ReceivedFirmware(0, 0), bytes);
    char version[64];
    control->GetVersion(version);
    // strnlen keeps the read inside the 64-byte buffer even if GetVersion leaves no terminator.
    EXPECT_EQ(std::string(version, strnlen(version, 64)), "ZtRobotControllerSim 1.1");
}

// An empty file is a transfer of size 0: no block, and the digest of empty input.
TEST_F(UpdateTest, EmptyFileSendsSizeZeroNoBlockAndTheDigestOfNothing)
{
    const std::string path = WriteFile("empty.bin", {});
    ASSERT_EQ(update->BeginUpdate(control.Get()), 0);
    RecordingUpdateCallBack progress;
    ASSERT_EQ(update->UpdateFirmware(2, path.c_str(), &progress), 0);
    const std::vector<SSimFrame> requests = UpdateRequests();
    // Only enter-upgrade, start and end requests go out; with size 0 there is no SubCmd 2.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].SubCmd, 4);
    EXPECT_EQ(requests[1].SubCmd, 1);
    EXPECT_EQ(std::vector<uint8>(requests[1].Payload.begin(), requests[1].Payload.begin() + 4),
              Bytes({0, 0, 0, 0}));
    EXPECT_EQ(requests[2].SubCmd, 3);
    // The end-of-transfer payload is the digest as 32 lowercase hex characters. For empty input
    // that is the well-known MD5 of nothing.
    const std::string md5OfNothing = "d41d8cd98f00b204e9800998ecf8427e";
    EXPECT_EQ(requests[2].Payload, std::vector<uint8>(md5OfNothing.begin(), md5OfNothing.end()));
    EXPECT_EQ(progress.begins, 1);
    EXPECT_EQ(progress.ends, std::vector<int>({0}));
    // With no blocks there are no fractional steps. Only the 0, 1 and 100 values of the mode and
    // completion messages appear.
    for (const SProgress& step : progress.steps)
        EXPECT_TRUE(step.progress == 0 || step.progress == 1 || step.progress == 100) << step;
    EXPECT_EQ(model->UpdatesInstalled(0, 0), 1u);
    EXPECT_TRUE(model->ReceivedFirmware(0, 0).empty());
}

// A restart whose network is up before its application (connections accepted and closed)
// is one link loss to the host: exactly one state 1 and one state 3.
TEST_F(UpdateTest, ARestartThatAcceptsAndClosesIsOneLossToTheHost)
{
    // The simulated unit accepts connections and closes them while it restarts, and its restart
    // lasts 1.5 s.
    model->SetRestartAcceptsAndCloses(true);
    model->SetRestartTiming(20, 1500);
    ASSERT_EQ(update->BeginUpdate(rightHand.Get()), 0);
    // A null callback is accepted; the update runs without progress reports.
    ASSERT_EQ(update->UpdateFirmware(1, WriteFile("fw.bin", Pattern(40)).c_str(), nullptr), 0);
    ASSERT_TRUE(callback.WaitFor(ZT_SYSTEM_STATE_LINK_BACK));
    // A command succeeding after the link returns shows that the reconnected link is usable.
    EXPECT_EQ(rightHand->Enable(true), 0);
    EXPECT_EQ(callback.States(), OneLossStates());
    const SZtRobotMovementLinkStats stats = LinkStats();
    EXPECT_EQ(stats.LinkLosses, 1u);
    // Backed off: a handful of attempts over the 1.5 s restart, not thousands, and the
    // run-mode polls that fail at once meanwhile are spaced the same way.
    EXPECT_LE(stats.ReconnectAttempts, 12u);
    EXPECT_LE(stats.RequestsLinkLost, 20u);
}

TEST_F(UpdateTest, FailedBlockStopsTheTransferWithItsCode)
{
    const std::string path = WriteFile("hand.bin", Pattern(40));
    ASSERT_EQ(update->BeginUpdate(leftHand.Get()), 0);
    // The model is told to answer with result 77. UpdateFirmware hands that code back unchanged.
    model->SetDeviceResult(2, 8, 2, 77);
    RecordingUpdateCallBack progress;
    EXPECT_EQ(update->UpdateFirmware(1, path.c_str(), &progress), 77);
    const std::vector<SSimFrame> requests = UpdateRequests();
    // Enter-upgrade, start and the first block. The transfer stops at the first failed block.
    ASSERT_EQ(requests.size(), 3u); // no end of transfer
    EXPECT_EQ(requests.back().SubCmd, 2);
    ASSERT_GE(progress.steps.size(), 2u);
    // The failure appears twice in progress: the block line with its size and code, then a final
    // step at 100 naming the code.
    EXPECT_EQ(progress.steps[progress.steps.size() - 2], (SProgress{0, "Pos 0 Trans [32] [77]\r\n"}));
    EXPECT_EQ(progress.steps.back(), (SProgress{100, "[77]传输升级文件失败\r\n"}));
    EXPECT_EQ(progress.ends, std::vector<int>({77}));
}

// A caller that stops after the first block: nothing more goes out, no end of transfer,
// so the unit installs nothing; the update object can run again at once.
class StoppingUpdateCallBack : public IZtRobotMovementUpdateStoppable
{
  public:
    void OnUpdateBegin() override {}
    void OnUpdateProgress(float, const char*) override {}
    void OnUpdateEnd(const int& result) override { ends.push_back(result); }
    // Each query counts. With stopAfter 0 the first query returns true; with 2 the first two
    // return false and the third returns true.
    bool StopRequested() override { return ++asked > stopAfter; }

    int asked = 0;
    int stopAfter = 0;
    std::vector<int> ends;
};

TEST_F(UpdateTest, StopRequestedEndsTheTransferWithoutInstalling)
{
    const std::string path = WriteFile("hand.bin", Pattern(100));
    ASSERT_EQ(update->BeginUpdate(rightHand.Get()), 0);
    // Frames are cleared each round so each count covers only that attempt. BeginUpdate is called
    // once, so a stopped update leaves the begun state in place for the next call.
    for (int stopAfter : {0, 2}) { // before the transfer starts; after the first block
        simulator.ClearReceivedFrames();
        StoppingUpdateCallBack stopping;
        stopping.stopAfter = stopAfter;
        EXPECT_EQ(update->UpdateFirmware(1, path.c_str(), &stopping), ZT_MOVEMENT_ERR_UNKNOWN) << stopAfter;
        size_t blocks = 0;
        for (const SSimFrame& r : UpdateRequests()) {
            EXPECT_NE(r.SubCmd, 3) << "no end of transfer";
            blocks += r.SubCmd == 2 ? 1 : 0;
        }
        // A stop yields ZT_MOVEMENT_ERR_UNKNOWN without OnUpdateEnd being called.
        EXPECT_EQ(blocks, stopAfter == 0 ? 0u : 1u);
        EXPECT_TRUE(stopping.ends.empty());
    }
    EXPECT_EQ(model->UpdatesInstalled(1, 8), 0u);

    RecordingUpdateCallBack progress;
    // After two stopped attempts, a full run on the same begun update installs exactly once.
    EXPECT_EQ(update->UpdateFirmware(1, path.c_str(), &progress), 0);
    EXPECT_EQ(model->UpdatesInstalled(1, 8), 1u);
}

TEST_F(UpdateTest, UnitThatStaysOutOfUpgradeModeGetsNoData)
{
    const std::string path = WriteFile("hand.bin", Pattern(10));
    ASSERT_EQ(update->BeginUpdate(rightHand.Get()), 0);
    // Set after BeginUpdate, so only the mode request inside UpdateFirmware goes unanswered. The
    // call then fails with -14 and no data follows.
    model->SetIgnoreUpgradeMode(true);
    EXPECT_EQ(update->UpdateFirmware(1, path.c_str(), nullptr), -14);
    EXPECT_EQ(UpdateRequests().size(), 1u); // only the enter-upgrade request
}

TEST_F(UpdateTest, LongFileNameIsCutTo32BytesAndJointsAreAddressedByTheirLimbs)
{
    // A 40-byte name, longer than the 32-byte name field of the start request.
    const std::string name(40, 'n');
    const std::string path = WriteFile(name, Pattern(5));
    IZtRobotMovementLimbs* waist = nullptr;
    ASSERT_TRUE(factory->GetLimbs(4, &waist));
    IZtRobotMovementJoint* joint = nullptr;
    ASSERT_EQ(waist->GetJoint(2, &joint), 0);
    ASSERT_EQ(update->BeginUpdate(joint), 0);
    EXPECT_EQ(update->UpdateFirmware(1, path.c_str(), nullptr), 0);
    const std::vector<SSimFrame> requests = UpdateRequests();
    ASSERT_GE(requests.size(), 2u);
    // A joint is addressed by its limb's group (4) and its own index (2).
    EXPECT_EQ(requests[1].GroupId, 4);
    EXPECT_EQ(requests[1].MotorId, 2);
    // The whole 32-byte field is the truncated name, with no padding, since the name fills it.
    EXPECT_EQ(std::string(requests[1].Payload.begin() + 4, requests[1].Payload.end()), name.substr(0, 32));
    EXPECT_EQ(model->ReceivedFirmware(4, 2), Pattern(5));
    joint->Release();
    waist->Release();
}

TEST_F(UpdateTest, RefusalsBeforeAnythingIsSent)
{
    IZtRobotMovementHandFinger* finger = nullptr;
    // GetFinger reports success here with 1, unlike the 0 of GetJoint.
    ASSERT_EQ(rightHand->GetFinger(0, &finger), 1);
    EXPECT_EQ(update->BeginUpdate(finger), -1);
    finger->Release();
    // Without a begun update, UpdateFirmware refuses with -16 before reading the file.
    EXPECT_EQ(update->UpdateFirmware(1, WriteFile("a.bin", Pattern(3)).c_str(), nullptr), -16);

    ASSERT_EQ(update->BeginUpdate(rightHand.Get()), 0);
    // While one update is begun, a second BeginUpdate is refused with -1.
    EXPECT_EQ(update->BeginUpdate(leftHand.Get()), -1);
    const std::string missing = folder + "/missing.bin";
    struct Case
    {
        const char* path;
        int result;
    };
#ifdef _WIN32
    // No named FIFOs in the file system; the null device stands in for a file that is not one.
    const std::string fifo = "NUL";
    const char* device = "NUL";
#else
    const std::string fifo = folder + "/fifo";
    // A FIFO is opened as a file but is not a regular file, so it must be refused as
    // ZT_MOVEMENT_ERR_FILE.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const char* device = "/dev/zero";
#endif
    // 4 GiB + 1000 bytes, sparse: its size does not fit the 32-bit size field.
    const std::string huge = folder + "/huge.bin";
    {
        std::ofstream out(huge, std::ios::binary);
        // Seeking to 4 GiB + 999 and writing one byte gives 4294968296 bytes. That exceeds the
        // largest 32-bit value, 4294967295.
        out.seekp(std::streamoff(0x100000000ll + 999));
        out.put('\0');
    }
    // Null or empty paths fail as arguments. Missing files, directories, FIFOs, devices and
    // oversized files fail as file errors.
    for (const Case& c :
         {Case{nullptr, ZT_MOVEMENT_ERR_FILE_ARGUMENT}, Case{"", ZT_MOVEMENT_ERR_FILE_ARGUMENT},
          Case{missing.c_str(), ZT_MOVEMENT_ERR_FILE}, Case{folder.c_str(), ZT_MOVEMENT_ERR_FILE},
          Case{fifo.c_str(), ZT_MOVEMENT_ERR_FILE}, Case{device, ZT_MOVEMENT_ERR_FILE},
          Case{huge.c_str(), ZT_MOVEMENT_ERR_FILE}})
        EXPECT_EQ(update->UpdateFirmware(1, c.path, nullptr), c.result) << (c.path ? c.path : "null");
    // All refusals happen before any request reaches the unit.
    EXPECT_TRUE(UpdateRequests().empty());
    EXPECT_EQ(update->EndUpdate(), 0);
    // EndUpdate releases the right hand, so another unit can then be begun.
    EXPECT_EQ(update->BeginUpdate(leftHand.Get()), 0);
}

} // namespace
