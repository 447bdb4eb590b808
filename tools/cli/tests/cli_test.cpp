// The command-line program as a script uses it: run as a process against the simulated
// robot on an ephemeral loopback port, judged by exit code, output and robot state.

#include <ZtRobotKernel/ZtRobotVersion.h>
#include <ZtRobotRecording/HandRecording.h>
#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>
#include <ZtRobotTestSupport/ChildProcess.h>
#include <ZtRobotTestSupport/TestSupport.h>
#include <ZtRobotTestSupport/Wine.h>

#include "ZtPlatform.h"
#include "ZtPlatformFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A program's output as written to a file, with Windows' "\r\n" line ends read as "\n".
std::string ReadOutput(const std::string& path)
{
    std::ifstream output(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

struct SRun
{
    int exitCode;
    std::string output; // stdout and stderr together
};

class CliTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(simulator.Start(0));
        ASSERT_FALSE(tempDir.Path().empty());
        folder = tempDir.Path();
        // A copy of the program in a folder of its own, with a Profile.ini for this simulator.
        const fs::path program(ZT_CLI_PATH);
        libraries = program.parent_path().string();
        cli = folder + "/" + program.filename().string();
        fs::copy_file(program, cli);
#ifdef _WIN32
        // Windows finds a program's DLLs beside it, as an installation has them.
        for (const auto& entry : fs::directory_iterator(libraries)) {
            if (entry.path().extension() == ".dll")
                fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename());
        }
#endif
        WriteProfile(simulator.Port());
    }
    void TearDown() override
    {
        simulator.Stop();
    }
    void WriteProfile(uint16 port)
    {
        std::ofstream(folder + "/Profile.ini", std::ios::trunc)
            << "[NetWork]\nServer=127.0.0.1\nPort=" << port << "\n";
    }
    // arguments: words separated by single spaces (paths here have none).
    // readyMs 0: the program's own default ready wait.
    SRun Run(const std::string& arguments, uint32 readyMs = 5000)
    {
        std::vector<std::string> command = {cli};
        if (readyMs != 0) {
            command.push_back("--ready-ms");
            command.push_back(std::to_string(readyMs));
        }
        for (size_t start = 0; start < arguments.size();) {
            const size_t end = std::min(arguments.find(' ', start), arguments.size());
            command.push_back(arguments.substr(start, end - start));
            start = end + 1;
        }
        ZtRobotTestSupport::SetEnv("LD_LIBRARY_PATH", libraries.c_str());
        const std::string outputFile = folder + "/output.txt";
        SRun run{ZtRobotTestSupport::RunProgram(command, outputFile), {}};
        run.output = ReadOutput(outputFile);
        return run;
    }

    ZtRobotSim::ControllerSimulator simulator;
    ZtRobotSim::SimDeviceModel robot{simulator};
    ZtRobotTestSupport::CZtTempDir tempDir{"zt-cli"};
    std::string folder, libraries, cli;
};

TEST_F(CliTest, StatusPoseAndEnableDriveTheHands)
{
    SRun run = Run("enable left");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    run = Run("pose left 90 0 0 0 0 0 180");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<uint8> stored;
    ASSERT_TRUE(simulator.GetStoredValue(2, 8, 0, 2002, &stored));
    EXPECT_EQ(stored, std::vector<uint8>({7, 0, 0, 0, 0x84, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 7}));
    run = Run("status");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("protocol level 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("profile: " + folder + "/Profile.ini\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("hand 2 (左手): enabled, fingers 90.0 0.0 0.0 0.0 0.0 0.0 180.0"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("hand 1 (右手): disabled"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("link: up, requests "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" timed out 0 lost to the link; round trip median "), std::string::npos)
        << run.output;
}

// The program in a folder named in other scripts, and in one deeper than Windows' old
// 260-character limit, finds the Profile.ini beside it, here in UTF-16 as Notepad saves it,
// and talks to the controller it names. Files are placed through the seam, which is what
// takes such paths on every system.
TEST_F(CliTest, RunsFromUnicodeAndLongFoldersWithAUtf16Profile)
{
    std::string deep = folder;
    while (deep.size() < 300)
        deep += "/" + std::string(40, 'd');
    const std::string program = fs::path(cli).filename().string();
    std::vector<std::string> files = {program};
#ifdef _WIN32
    for (const auto& entry : fs::directory_iterator(libraries)) {
        if (entry.path().extension() == ".dll")
            files.push_back(entry.path().filename().string());
    }
#endif
    const std::string ini =
        "[NetWork]\r\nServer=127.0.0.1\r\nPort=" + std::to_string(simulator.Port()) + "\r\n";
    std::string utf16 = "\xFF\xFE";
    for (const char c : ini)
        utf16 += std::string{c, '\0'};
    const std::string original = cli;
    for (const std::string& place : {folder + "/dir-\xE6\xB5\x8B\xE8\xAF\x95-\xCE\xB5", deep + "/\xCE\xB5"}) {
        ASSERT_TRUE(ZtPlatform::MakeDirectories(place, 0700)) << place;
        for (const std::string& file : files) {
            std::string content;
            const std::string from =
                (file == program ? fs::path(original).parent_path().string() : libraries) + "/" + file;
            ASSERT_TRUE(ZtPlatform::ReadWholeFile(from, 1ull << 32, content)) << from;
            ASSERT_TRUE(ZtPlatform::ReplaceFileAtomically(place + "/" + file, content, 0755)) << place;
        }
        ASSERT_TRUE(ZtPlatform::ReplaceFileAtomically(place + "/Profile.ini", utf16, 0644)) << place;
        // Wine's process start cannot take a program deeper than 260 characters, which Windows can.
        if (place.size() > 260 && ZtRobotTestSupport::RunningUnderWine()) {
            std::printf("not started from %zu characters deep: Wine starts no program from a folder "
                        "past 260 characters (the installer check runs it there from a shell)\n",
                        place.size());
            continue;
        }
        cli = place + "/" + program;
        const SRun run = Run("status");
        EXPECT_EQ(run.exitCode, 0) << place << "\n" << run.output;
        EXPECT_NE(run.output.find("protocol level 2"), std::string::npos) << run.output;
        // The profile line names the file beside the program (Windows writes its own separators).
        std::string output = run.output;
        std::replace(output.begin(), output.end(), '\\', '/');
        const std::string leaf = place.substr(place.find_last_of('/'));
        EXPECT_NE(output.find(leaf + "/Profile.ini\n"), std::string::npos) << run.output;
        // Its log is written beside it, in the same folder.
        std::vector<ZtPlatform::FolderEntry> logs;
        EXPECT_TRUE(ZtPlatform::ListFolder((place + "/logs").c_str(), logs)) << place;
        EXPECT_EQ(logs.size(), 1u) << place;
    }
    cli = original;
}

TEST_F(CliTest, VersionNamesTheProgramAndTheLibraryItRunsWith)
{
    ZtRobotTestSupport::SetEnv("LD_LIBRARY_PATH", libraries.c_str());
    const std::string outputFile = folder + "/version.txt";
    EXPECT_EQ(ZtRobotTestSupport::RunProgram({cli, "--version"}, outputFile), 0);
    const std::string text = ReadOutput(outputFile);
    EXPECT_EQ(text, std::string("ZtRobotMovementCli ") + ZTROBOT_VERSION + " (ZtRobotMovement library " +
                        ZTROBOT_VERSION + ")\n");
}

// An installed program has no Profile.ini beside it: the user's configuration folder is next.
TEST_F(CliTest, WithoutAProfileBesideItTheUsersConfigurationIsRead)
{
#ifdef _WIN32
    GTEST_SKIP() << "the user's configuration folder is the system's known folder, not a variable";
#else
    const std::string config = folder + "/config";
    fs::create_directories(config + "/ZentorRobot");
    fs::rename(folder + "/Profile.ini", config + "/ZentorRobot/Profile.ini");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old != nullptr ? old : "";
    ZtRobotTestSupport::SetEnv("XDG_CONFIG_HOME", config.c_str());
    const SRun run = Run("status");
    ZtRobotTestSupport::SetEnv("XDG_CONFIG_HOME", old != nullptr ? saved.c_str() : nullptr);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("profile: " + config + "/ZentorRobot/Profile.ini\n"), std::string::npos)
        << run.output;
#endif
}

// The log file's folder: --log-dir first, then ZTROBOT_LOG_DIR, then logs/ beside the program
// (a folder of its own here). The file's first line names the program, its version, the
// profile read and the controller.
TEST_F(CliTest, LogFolderFromTheOptionOrTheVariable)
{
    const std::string programLog = fs::path(cli).filename().string() + ".log";
    struct SCase
    {
        const char* option;   // --log-dir under the test's folder, "" for none
        const char* variable; // ZTROBOT_LOG_DIR under the test's folder, "" for none
        const char* expected; // the folder the log is in
    };
    const SCase cases[] = {
        {"from-option/new", "", "from-option/new"},
        {"", "from-variable", "from-variable"},
        {"from-option", "from-variable", "from-option"},
        {"", "", "logs"},
    };
    for (const SCase& one : cases) {
        std::error_code ignored;
        fs::remove_all(folder + "/logs", ignored);
        const std::string variable = folder + "/" + one.variable;
        ZtRobotTestSupport::SetEnv("ZTROBOT_LOG_DIR", *one.variable ? variable.c_str() : nullptr);
        const SRun run = Run(*one.option ? "--log-dir " + folder + "/" + one.option + " status" : "status");
        ZtRobotTestSupport::SetEnv("ZTROBOT_LOG_DIR", nullptr);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::string logFile = folder + "/" + one.expected + "/" + programLog;
        std::ifstream log(logFile);
        std::string first;
        ASSERT_TRUE(std::getline(log, first)) << logFile;
        for (const std::string& part :
             {fs::path(cli).filename().string(), std::string("ZtRobotMovement ") + ZTROBOT_VERSION,
              "profile " + folder + "/Profile.ini",
              "controller 127.0.0.1:" + std::to_string(simulator.Port())})
            EXPECT_NE(first.find(part), std::string::npos) << part << " in " << first;
        log.close();
        EXPECT_EQ(fs::exists(folder + "/logs"), std::string(one.expected) == "logs") << one.option;
        fs::remove(logFile, ignored);
    }
}

// Help connects to nothing: the summary for --help, -h and help, each command's own text
// for COMMAND --help and help COMMAND, on standard output with exit 0.
TEST_F(CliTest, HelpExitsZeroWithoutConnecting)
{
    const uint32 before = simulator.ConnectionsAccepted();
    const struct
    {
        const char* arguments;
        const char* expected;
    } cases[] = {
        {"--help", "Usage: ZtRobotMovementCli [OPTIONS] COMMAND"},
        {"-h", "Usage: ZtRobotMovementCli [OPTIONS] COMMAND"},
        {"help", "Exit status:"},
        {"--log-dir logs --help", "Commands:"},
        {"status --help", "[OPTIONS] status\n"},
        {"enable -h", "[OPTIONS] enable HAND"},
        {"disable --help", "[OPTIONS] disable HAND"},
        {"help pose", "[OPTIONS] pose HAND A1 A2 A3 A4 A5 A6 A7"},
        {"pose right --help", "thumb_bend index middle ring little thumb_side thumb_spread"},
        {"preset --help", "preset clear HAND"},
        {"help firmware", "joint:GROUP:MOTOR"},
        {"monitor --help", "monitor [SECONDS]"},
        {"record --hand right --help", "--out FILE"},
        {"replay -h", "--soft-speed DEG"},
        {"help help", "help [COMMAND]"},
        {"help --help", "help [COMMAND]"},
    };
    for (const auto& c : cases) {
        const SRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.arguments << "\n" << run.output;
        EXPECT_EQ(run.output.find("error"), std::string::npos) << c.arguments << "\n" << run.output;
    }
    EXPECT_EQ(simulator.ConnectionsAccepted(), before);
}

TEST_F(CliTest, WrongUsageIsRefusedBeforeConnecting)
{
    const uint32 before = simulator.ConnectionsAccepted();
    for (const char* arguments :
         {"", "bogus", "pose left 1 2 3", "pose left 0 0 0 0 0 0 181", "enable middle", "preset send right",
          "firmware nowhere x.bin", "--log-dir-typo x status", "help bogus", "help pose record"}) {
        const SRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments << "\n" << run.output;
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << arguments;
    }
    EXPECT_EQ(simulator.ConnectionsAccepted(), before);
}

TEST_F(CliTest, PresetFromThePoseFileByName)
{
    const std::string file = folder + "/finger_config.json";
    std::string longSequence;
    for (int i = 0; i < 45; ++i)
        longSequence += std::string(i == 0 ? "" : ", ") + "{\"delayMs\": 500}";
    std::ofstream(file) << R"({"version": "1.0", "dataSets": [
        {"name": "wave", "dataSequence": [
            {"thumbBend": 10, "indexBend": 20, "middleBend": 30, "ringBend": 40, "pinkyBend": 50,
             "thumbSide": 60, "thumbOpen": 70, "delayMs": 500},
            {"thumbBend": 180, "delayMs": 100}]},
        {"name": "bad", "dataSequence": [{"thumbBend": 181, "delayMs": 500}]},
        {"name": "negative", "dataSequence": [{"delayMs": 500}, {"pinkyBend": -5, "delayMs": 500}]},
        {"name": "slow", "dataSequence": [{"delayMs": 70000}]},
        {"name": "delays", "dataSequence": [{"delayMs": 0}, {"delayMs": 50}, {"delayMs": 8000},
            {"delayMs": 65535}]},
        {"name": "long", "dataSequence": [)"
                        << longSequence << "]}]}";
    SRun run = Run("preset send right " + file + " wave");
#ifdef _WIN32
    // A Windows build made without Qt for Windows says it reads no pose files.
    if (run.output.find("built without Qt") != std::string::npos)
        GTEST_SKIP() << "this build of the program reads no pose files (built without Qt for Windows)";
#endif
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::list<SZtRobotHandPose> preset = robot.HandPreset(1);
    ASSERT_EQ(preset.size(), 2u);
    EXPECT_EQ(preset.front().value[0], 100);
    EXPECT_EQ(preset.front().value[6], 700);
    EXPECT_EQ(preset.front().delay, 500);
    EXPECT_EQ(preset.back().value[0], 1800);

    run = Run("preset get right");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("1: 10.0 20.0 30.0 40.0 50.0 60.0 70.0 delay 500 ms"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("holds 2 poses"), std::string::npos) << run.output;

    // Whatever the hand's records take goes out as it is: any delay of 0..65535 ms, any
    // number of poses.
    run = Run("preset send right " + file + " delays");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<uint16> delays;
    for (const SZtRobotHandPose& pose : robot.HandPreset(1))
        delays.push_back(pose.delay);
    EXPECT_EQ(delays, std::vector<uint16>({0, 50, 8000, 65535}));
    run = Run("preset send right " + file + " long");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(robot.HandPreset(1).size(), 45u);

    // Values the hand could not take (the operator's program would change them on loading)
    // are refused here, by name.
    for (const char* refused : {"nothing", "bad", "negative", "slow"}) {
        run = Run("preset send right " + file + " " + refused);
        EXPECT_EQ(run.exitCode, 4) << run.output;
    }
    run = Run("preset send right " + file + " negative");
    EXPECT_NE(run.output.find("数据集 \"negative\" 第2条: 小指弯曲 -5 超出范围 0..180"), std::string::npos)
        << run.output;
    run = Run("preset send right " + file + " slow");
    EXPECT_NE(run.output.find("数据集 \"slow\" 第1条: 延时 70000 超出范围 0..65535"), std::string::npos)
        << run.output;
    run = Run("preset send right " + folder + "/none.json wave");
    EXPECT_EQ(run.exitCode, 4) << run.output;
    EXPECT_EQ(robot.HandPreset(1).size(), 45u);

    run = Run("preset clear right");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(robot.HandPreset(1).empty());
}

TEST_F(CliTest, FirmwareUpdateWithProgress)
{
    robot.SetRestartTiming(20, 300);
    std::vector<uint8> firmware(70);
    for (size_t i = 0; i < firmware.size(); ++i)
        firmware[i] = uint8(i);
    const std::string file = folder + "/fw.bin";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(firmware.data()), firmware.size());
    SRun run = Run("firmware joint:1:7 " + file);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(robot.ReceivedFirmware(1, 7), firmware);
    EXPECT_NE(run.output.find("] 100%"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("设备重启成功"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("version \"Joint 1.7 1.1.0\""), std::string::npos) << run.output;

    run = Run("firmware right " + folder + "/none.bin");
    EXPECT_EQ(run.exitCode, 4) << run.output;
}

// A file of thousands of blocks: the bar is redrawn at most 20 times a second (and at the
// end), not once per block.
TEST_F(CliTest, ProgressBarRedrawsAtMostTwentyTimesASecond)
{
    robot.SetRestartTiming(20, 300);
    const std::vector<uint8> firmware(64000, 0x5A);
    const std::string file = folder + "/large.bin";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(firmware.data()), firmware.size());
    const auto start = std::chrono::steady_clock::now();
    const SRun run = Run("firmware right " + file);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(robot.ReceivedFirmware(1, 8), firmware);
    size_t redraws = 0;
    for (size_t at = run.output.find("\r["); at != std::string::npos; at = run.output.find("\r[", at + 1))
        ++redraws;
    EXPECT_GE(redraws, 1u);
    EXPECT_LE(redraws, size_t(2 + seconds * 20)) << seconds << " s";
    EXPECT_NE(run.output.find("] 100%"), std::string::npos);
}

// An empty file is a transfer of its own: size 0, no block, the digest of empty input.
TEST_F(CliTest, EmptyFirmwareFileIsASizeZeroTransfer)
{
    robot.SetRestartTiming(20, 300);
    const std::string file = folder + "/empty.bin";
    std::ofstream(file, std::ios::binary).close();
    simulator.ClearReceivedFrames();
    const SRun run = Run("firmware right " + file);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<uint16> transfer;
    for (const ZtRobotSim::SSimFrame& frame : simulator.ReceivedFrames()) {
        if (frame.eCmd != 3 || frame.Opera != 1)
            continue;
        transfer.push_back(frame.SubCmd);
        if (frame.SubCmd == 1) {
            ASSERT_GE(frame.Payload.size(), 4u);
            EXPECT_EQ(std::vector<uint8>(frame.Payload.begin(), frame.Payload.begin() + 4),
                      std::vector<uint8>(4, 0));
        }
    }
    EXPECT_EQ(transfer, std::vector<uint16>({4, 1, 3})) << "enter, start of size 0, end";
    EXPECT_EQ(robot.UpdatesInstalled(1, 8), 1u);
    EXPECT_TRUE(robot.ReceivedFirmware(1, 8).empty());
    EXPECT_NE(run.output.find("升级文件传输完成"), std::string::npos) << run.output;
}

TEST_F(CliTest, MonitorPrintsJointChangesUntilItsTimeIsUp)
{
    std::vector<ZtRobotSim::SSimJointState> records(robot.ReportRecordCount());
    for (uint32 r = 0; r < records.size(); ++r)
        records[r] = {0, 0, uint16(100 + r)};
    simulator.StartReports(ZtRobotSim::SimDeviceModel::JointStateReport(records), 50);
    const SRun run = Run("monitor 2");
    simulator.StopReports();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("group 1 joint 1 value 100"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("group 6 joint 4 value 138"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" joint reports"), std::string::npos) << run.output;
    // Link statistics once a second while it runs.
    EXPECT_NE(run.output.find("link: up, requests "), std::string::npos) << run.output;
}

// --- Record and replay -------------------------------------------------------------------

// The hand's recording as the format's reader sees it; fails the test when it is refused.
ZtRobotRecordingUtils::SZtRobotHandRecording ReadRecording(const std::string& path)
{
    ZtRobotRecordingUtils::SZtRobotHandRecording recording;
    ZtRobotRecordingUtils::SZtRobotRecordingError error;
    EXPECT_TRUE(ZtRobotRecordingUtils::ReadHandRecording(path, &recording, &error)) << error.ToString();
    return recording;
}

// Frames that would move a hand (writes of the finger position).
size_t PositionWrites(ZtRobotSim::ControllerSimulator& simulator)
{
    size_t writes = 0;
    for (const ZtRobotSim::SSimFrame& frame : simulator.ReceivedFrames())
        writes += frame.eCmd == 1 && frame.SubCmd == 2002 ? 1 : 0;
    return writes;
}

// Ten seconds at 50 Hz of a hand playing its preset: 500 ticks, each a row or counted as
// missed in the file, times from 0 as measured; replayed, the hand ends where the recording
// ends.
TEST_F(CliTest, RecordsTenSecondsAtFiftyHertzAndReplaysThem)
{
    robot.SetFingerSpeed(ZtRobotSim::SimDeviceModel::kDefaultFingerSpeed);
    std::list<SZtRobotHandPose> preset;
    for (int i = 0; i < 8; ++i)
        preset.push_back(
            {{uint16(200 * (i % 4)), uint16(100 * (i % 3)), 300, 0, 0, 0, uint16(50 * i)}, 1200});
    robot.SetHandPreset(1, preset);
    ASSERT_TRUE(robot.PlayHandPreset(1));
    const std::string file = folder + "/run.csv";
    SRun run = Run("record --hand right --rate 50 --seconds 10 --out " + file);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(file + ": "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("recording "), std::string::npos) << run.output; // progress

    const ZtRobotRecordingUtils::SZtRobotHandRecording recording = ReadRecording(file);
    ASSERT_EQ(recording.hands, std::vector<int>({1}));
    // Every tick is a row or counted as missed (a machine held up for over five ticks); no
    // row before its tick (how close to it: bench/replay_bench).
    EXPECT_EQ(int64_t(recording.rows.size()) + recording.samplesMissed, 500);
    EXPECT_EQ(recording.reportsDropped, 0);
    ASSERT_FALSE(recording.rows.empty());
    EXPECT_DOUBLE_EQ(recording.rows.front().timeMs, 0.0);
    for (size_t i = 1; i < recording.rows.size(); ++i) {
        EXPECT_GT(recording.rows[i].timeMs, recording.rows[i - 1].timeMs) << "row " << i;
        EXPECT_GE(recording.rows[i].timeMs, 20.0 * double(i) - 1.0) << "row " << i;
    }
    const std::string text = ReadOutput(file);
    EXPECT_NE(text.find("time_ms,right_thumb_bend_deg,right_index_deg,"), std::string::npos);
    EXPECT_NE(text.find("\n# samples_missed="), std::string::npos);

    robot.SetFingerSpeed(1000); // the replay's soft start then is the longer wait
    simulator.ClearReceivedFrames();
    run = Run("replay " + file + " --hand right --speed 2");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(
        run.output.find("right hand: replayed " + std::to_string(recording.rows.size()) + " rows of " + file),
        std::string::npos)
        << run.output;
    EXPECT_GE(PositionWrites(simulator), recording.rows.size());
    const std::vector<double> reached = robot.HandAngles(1);
    const ZtRobotRecordingUtils::SZtRobotJointAngles last = recording.Angles(recording.rows.size() - 1, 0);
    for (size_t j = 0; j < reached.size(); ++j)
        EXPECT_NEAR(reached[j], last[j], 1.0) << j;
}

// A file the replay cannot trust is refused with its line before the program connects;
// --dry-run checks a good one and sends nothing.
TEST_F(CliTest, ReplayRefusesABadFileBeforeSendingAnything)
{
    const std::string header = "time_ms,right_thumb_bend_deg,right_index_deg,right_middle_deg,right_ring_deg,"
                               "right_little_deg,right_thumb_side_deg,right_thumb_spread_deg\n";
    const struct
    {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"unit", "time_s,right_thumb_bend_deg\n0,1\n", "line 1"},
        {"columns", "time_ms,right_thumb_bend_rad,right_index_deg\n", "line 1"},
        {"time order", header + "0,1,1,1,1,1,1,1\n40,1,1,1,1,1,1,1\n20,1,1,1,1,1,1,1\n", "line 4"},
        {"short row", header + "0,1,1,1,1,1,1,1\n20,1,1\n", "line 3"},
        {"left only",
         "time_ms,left_thumb_bend_deg,left_index_deg,left_middle_deg,left_ring_deg,"
         "left_little_deg,left_thumb_side_deg,left_thumb_spread_deg\n0,1,1,1,1,1,1,1\n",
         "no columns for the right hand"},
    };
    const uint32 before = simulator.ConnectionsAccepted();
    for (const auto& c : cases) {
        const std::string file = folder + "/bad.csv";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        const SRun run = Run("replay " + file + " --hand right");
        EXPECT_EQ(run.exitCode, 4) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << "\n" << run.output;
    }
    const std::string good = folder + "/good.csv";
    std::ofstream(good, std::ios::binary | std::ios::trunc)
        << header << "0,1,1,1,1,1,1,1\n500,2,2,2,2,2,2,2\n20";
    const SRun dry = Run("replay " + good + " --hand right --speed 0.5 --dry-run");
    EXPECT_EQ(dry.exitCode, 0) << dry.output;
    EXPECT_NE(dry.output.find("2 rows of the right hand, 1.00 s at speed 0.50"), std::string::npos)
        << dry.output;
    EXPECT_NE(dry.output.find("ends in the middle of a line"), std::string::npos) << dry.output;
    for (const char* arguments :
         {"replay", "replay x.csv", "replay x.csv --hand right --speed 3", "record --hand right",
          "record --out x.csv", "record --hand middle --out x.csv",
          "record --hand right --rate 0 --out x.csv"}) {
        const SRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments << "\n" << run.output;
    }
    EXPECT_EQ(simulator.ConnectionsAccepted(), before);
}

// A row the hand refuses stops the replay there, and says which.
TEST_F(CliTest, ReplayStopsAtTheRowTheHandRefuses)
{
    const std::string file = folder + "/run.csv";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "time_ms,right_thumb_bend_deg,right_index_deg,right_middle_deg,right_ring_deg,right_little_deg,"
           "right_thumb_side_deg,right_thumb_spread_deg\n0,0,0,0,0,0,0,0\n20,1,0,0,0,0,0,0\n";
    robot.SetDeviceWriteResult(1, 8, 2002, 9);
    const SRun run = Run("replay " + file + " --hand right");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("the right hand refused row 1 of 2: 9"), std::string::npos) << run.output;
}

// Joint reports at a high rate: every one the simulator sent is a row, none dropped.
TEST_F(CliTest, RecordsEveryJointReport)
{
    std::vector<ZtRobotSim::SSimJointState> records(robot.ReportRecordCount());
    for (uint32 r = 0; r < records.size(); ++r)
        records[r] = {0, 0, uint16(100 + r)};
    const std::string file = folder + "/limbs.csv";
    // The reports go out once the program listens for them (its first progress line comes
    // after that) and stop after a few hundred, well before its seconds are up (the most a
    // quiet machine needs is about half a second).
    std::thread reports([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ReadOutput(folder + "/output.txt").find("recording ") == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        simulator.StartReports(ZtRobotSim::SimDeviceModel::JointStateReport(records), 500);
        while (simulator.ReportsSent() < 200 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        simulator.StopReports();
    });
    const SRun run = Run("record --limbs --seconds 6 --out " + file);
    reports.join();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const uint64 sent = simulator.ReportsSent();
    ASSERT_GE(sent, 200u);
    const std::string text = ReadOutput(folder + "/limbs_joints.csv");
    EXPECT_NE(text.find("time_ms,arm1_joint1_deg,"), std::string::npos);
    EXPECT_NE(text.find(",leg6_joint4_deg\n"), std::string::npos);
    EXPECT_NE(text.find(",13.8\n"), std::string::npos); // leg 6's last joint: record 38
    EXPECT_NE(text.find("# reports_received=" + std::to_string(sent) + "\n"), std::string::npos)
        << text.substr(0, 400);
    EXPECT_NE(text.find("# reports_dropped=0\n"), std::string::npos);
    const size_t rows = size_t(std::count(text.begin(), text.end(), '\n')) - 5; // comments and header
    EXPECT_EQ(rows, sent);
    EXPECT_FALSE(fs::exists(file)); // no hand was asked for
}

// Ctrl+C (here SIGTERM, as a script's kill sends) ends a recording with its file complete,
// and a replay at once, saying where.
TEST_F(CliTest, StopRequestEndsARecordingCleanlyAndAReplayAtOnce)
{
#ifdef _WIN32
    GTEST_SKIP() << "a console program gets Ctrl+C as a signal; the test's stop request is an event there";
#else
    const std::string file = folder + "/run.csv";
    ZtRobotTestSupport::SetEnv("LD_LIBRARY_PATH", libraries.c_str());
    {
        ZtRobotTestSupport::CZtChildProcess recorder(
            cli, {"record", "--hand", "left", "--rate", "100", "--out", file});
        ASSERT_TRUE(recorder.Started());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto lines = [&] {
            const std::string text = ReadOutput(file);
            return std::count(text.begin(), text.end(), '\n');
        };
        while (lines() < 20 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(recorder.Terminate(), 0);
    }
    const ZtRobotRecordingUtils::SZtRobotHandRecording recording = ReadRecording(file);
    EXPECT_GE(recording.rows.size(), 18u);
    EXPECT_FALSE(recording.truncatedTail);
    EXPECT_GE(recording.samplesMissed, 0); // the closing comments were written

    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "time_ms,right_thumb_bend_deg,right_index_deg,right_middle_deg,right_ring_deg,right_little_deg,"
           "right_thumb_side_deg,right_thumb_spread_deg\n0,0,0,0,0,0,0,0\n60000,1,0,0,0,0,0,0\n";
    {
        ZtRobotTestSupport::CZtChildProcess replay(cli, {"replay", file, "--hand", "right"});
        ASSERT_TRUE(replay.Started());
        // Row 1 goes out at once (the hand is there), row 2 a minute later.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (PositionWrites(simulator) < 1 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(replay.Terminate(), 5);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    }
    EXPECT_EQ(PositionWrites(simulator), 1u);
#endif
}

TEST_F(CliTest, NoControllerMeansNotReady)
{
    simulator.Stop();
    const SRun run = Run("status", 200);
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("Profile.ini"), std::string::npos) << run.output;
}

// A profile whose address cannot be used is refused at once, with the file and the reason,
// and an exit code of its own; nothing is contacted. A comment behind the port is no reason.
TEST_F(CliTest, ARefusedProfileSaysWhyAndContactsNothing)
{
    struct Case
    {
        const char* network;
        const char* saying; // in the message; "" when the profile is good
    };
    const std::string port = std::to_string(simulator.Port());
    const Case cases[] = {
        {"Server=127.0.0.1\nPort=8x", "Port=\"8x\""},
        {"Server=127.0.0.1\nPort=+80", "Port=\"+80\""},
        {"Server=127.0.0.1\nPort=0x50", "Port=\"0x50\""},
        {"Server=0.0.0.0\nPort=8088", "Server=\"0.0.0.0\""},
    };
    for (const Case& c : cases) {
        std::ofstream(folder + "/Profile.ini", std::ios::trunc) << "[NetWork]\n" << c.network << "\n";
        const SRun run = Run("status");
        EXPECT_EQ(run.exitCode, 6) << run.output;
        EXPECT_NE(run.output.find("is refused"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.saying), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Profile.ini"), std::string::npos) << run.output;
    }
    EXPECT_EQ(simulator.ConnectionsAccepted(), 0u);

    for (const char* comment : {" ; the lab's controller", "\t# bench 2", "   "}) {
        std::ofstream(folder + "/Profile.ini", std::ios::trunc)
            << "[NetWork]\nServer=127.0.0.1\nPort=" << port << comment << "\n";
        const SRun run = Run("status");
        EXPECT_EQ(run.exitCode, 0) << comment << ": " << run.output;
    }
}

// A controller whose information never comes is ready after that request's time-out: within
// the program's own ready wait, so `status` says the level is not known yet.
TEST_F(CliTest, StatusWithoutTheControllerInformationSaysTheLevelIsNotKnownYet)
{
    simulator.SetNeverAnswer(1001, true);
    const SRun run = Run("status", 0);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("protocol level not known yet"), std::string::npos) << run.output;
}

} // namespace
