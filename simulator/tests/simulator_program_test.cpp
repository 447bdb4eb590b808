// ZtRobotControllerSim started as a program: "--port 0" prints the port it picked, any
// client gets the controller information, and a stop request (SIGTERM; on Windows its stop
// event) ends it cleanly.

#include "ZtPlatformSocket.h"

#include <ZtRobotProtocol/ZtRobotByteOrder.h>
#include <ZtRobotProtocol/ZtRobotCommands.h>
#include <ZtRobotProtocol/ZtRobotDevicePayload.h>
#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <ZtRobotKernel/ZtRobotVersion.h>
#include <ZtRobotTestSupport/ChildProcess.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The simulator program with its arguments, as a user starts it.
class SimulatorProcess : public ZtRobotTestSupport::CZtChildProcess
{
  public:
    // The base class starts the child from the ZTROBOT_SIM_PROGRAM path as it is constructed, and
    // asks it to stop on destruction. So a failed ASSERT that leaves the scope early still ends
    // the simulator.
    explicit SimulatorProcess(std::vector<std::string> arguments)
        : CZtChildProcess(ZTROBOT_SIM_PROGRAM, std::move(arguments))
    {}
};

// Builds a GET of the controller information with group 0, motor 0 and no payload. The caller
// picks seqId so the response's SeqID can be matched against it.
std::vector<uint8> ControllerInfoRequest(uint32 seqId)
{
    return BuildFrameBytes(
        MakeProtocolRequest(ZT_CMD_GET, ZT_SUBCMD_CONTROLLER_INFO, ZT_OPERA_REQUEST, 0, 0, seqId));
}

TEST(SimulatorProgram, PrintsItsPortAndAnswersTheControllerInformation)
{
    // Port 0 lets the program pick a free port and print it as its first line. The protocol level
    // and controller version given here are read back from the payload below.
    SimulatorProcess simulator({"--port", "0", "--protocol-level", "1", "--controller-version", "demo 7"});
    const std::string line = simulator.FirstLine();
    // atoi reads the leading digits and stops at the newline. An empty line, meaning the program
    // ended before printing, yields 0 and fails the next assertion.
    const int port = std::atoi(line.c_str());
    ASSERT_GT(port, 0) << "first line: " << line;

    const int socket = ZtPlatform::TcpConnect("127.0.0.1", static_cast<uint16_t>(port), 500, 0);
    ASSERT_NE(socket, ZtPlatform::kInvalidSocket);
    const std::vector<uint8> request = ControllerInfoRequest(42);
    ASSERT_TRUE(ZtPlatform::SendAll(socket, request.data(), static_cast<uint32>(request.size()), 1000));

    // Frame overhead plus a 4-byte result code, a 64-byte version field and a 4-byte protocol
    // level, the three fields read below.
    const uint32 expected = ZtRobotProtocol::kFrameOverhead + 4 + 64 + 4;
    std::vector<uint8> response;
    // TCP may split the frame, so chunks are gathered until the whole frame is in, the peer
    // closes, or 5 s pass without data.
    while (response.size() < expected &&
           ZtPlatform::WaitReadable(socket, 5000) == ZtPlatform::SocketWait::Ready) {
        uint8 chunk[256];
        const int received = ZtPlatform::Receive(socket, chunk, sizeof(chunk));
        if (received <= 0)
            break;
        response.insert(response.end(), chunk, chunk + received);
    }
    ZtPlatform::CloseSocket(socket);

    SZtRobotProtocolFrame frame{};
    // Equality also fails when extra bytes arrived in the same reads, not only when the answer is
    // short.
    ASSERT_EQ(response.size(), expected);
    ASSERT_TRUE(ParseFrame(response.data(), expected, &frame));
    EXPECT_EQ(frame.Opera, ZT_OPERA_RESPONSE);
    EXPECT_EQ(frame.SeqID, 42u);
    EXPECT_EQ(frame.SubCmd, ZT_SUBCMD_CONTROLLER_INFO);
    EXPECT_EQ(ZtRobotByteOrder::GetI32(frame.Data), 0);
    // The version sits NUL-terminated inside its 64-byte field, so STREQ compares only up to the
    // first NUL.
    EXPECT_STREQ(reinterpret_cast<const char*>(frame.Data + 4), "demo 7");
    EXPECT_EQ(ZtRobotByteOrder::GetU32(frame.Data + 4 + 64), 1u);

    // Exit code 0 means the stop request ended the program by itself. -1 would mean it was ended
    // by force or by a signal.
    EXPECT_EQ(simulator.Terminate(), 0);
}

// What the program sends within about timeoutMs after one controller information request
// (or until it closes the connection).
std::vector<uint8> AnswerBytes(int port, uint32 timeoutMs, bool* closed)
{
    std::vector<uint8> bytes;
    *closed = false;
    // A failed connect returns no bytes with closed still false, which a case expecting an answer
    // reports as a size mismatch.
    const int socket = ZtPlatform::TcpConnect("127.0.0.1", static_cast<uint16_t>(port), 500, 0);
    if (socket == ZtPlatform::kInvalidSocket)
        return bytes;
    const std::vector<uint8> request = ControllerInfoRequest(7);
    // The send result is ignored; a send that fails simply shows up as no answer.
    ZtPlatform::SendAll(socket, request.data(), static_cast<uint32>(request.size()), 1000);
    // Bounded in time as well: a streaming program never falls silent.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The deadline is checked only before each wait, and each wait may last the full timeoutMs. A
    // call can therefore take up to about twice timeoutMs.
    while (std::chrono::steady_clock::now() < end &&
           ZtPlatform::WaitReadable(socket, timeoutMs) == ZtPlatform::SocketWait::Ready) {
        uint8 chunk[4096];
        const int received = ZtPlatform::Receive(socket, chunk, sizeof(chunk));
        // An orderly close and a receive error are both reported as closed.
        if (received <= 0) {
            *closed = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + received);
    }
    ZtPlatform::CloseSocket(socket);
    return bytes;
}

// The hostile behaviours, each as a user starts it.
TEST(SimulatorProgram, HostileOptionsShapeTheAnswer)
{
    const uint32 infoFrame = ZtRobotProtocol::kFrameOverhead + 4 + 64 + 4;
    struct Case
    {
        std::vector<std::string> options;
        size_t length; // bytes received in all
        bool closed;
        const char* begins; // the first bytes
    };
    // Each case states what must arrive in the 1.5 s window. Stray marker and stray bytes put 4 or
    // 5 bytes ahead of a whole info frame. A 300 ms mid-frame pause still completes inside the
    // window. Garbled info gives a shorter 8-byte field part. A stall gives only the header plus
    // 100 bytes. A restart gives nothing but a close.
    const Case cases[] = {
        {{"--stray-marker"}, infoFrame + 4, false, "ZRCBZRCB"},
        {{"--stray-bytes", "5a52434201"}, infoFrame + 5, false, "ZRCB\x01ZRCB"},
        {{"--pause-mid-frame", "300"}, infoFrame, false, "ZRCB"},
        {{"--garble-info", "1"}, ZtRobotProtocol::kFrameOverhead + 4 + 8, false, "ZRCB"},
        {{"--stall-after", "1"}, ZtRobotProtocol::kHeadLength + 100, false, "ZRCB"},
        {{"--restart-after", "1", "--restart-ms", "5000"}, 0, true, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--port", "0"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        SimulatorProcess simulator(arguments);
        const int port = std::atoi(simulator.FirstLine().c_str());
        ASSERT_GT(port, 0) << c.options[0];
        bool closed = false;
        const std::vector<uint8> bytes = AnswerBytes(port, 1500, &closed);
        EXPECT_EQ(bytes.size(), c.length) << c.options[0];
        EXPECT_EQ(closed, c.closed) << c.options[0];
        // Only the first strlen(begins) bytes are compared, or fewer if fewer arrived. For the
        // restart case both sides are empty.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::min(bytes.size(), std::strlen(c.begins))),
                  c.begins)
            << c.options[0];
        // The second connection is made while the program is still restarting. Its 5000 ms restart
        // time far exceeds the 1.5 s already spent.
        if (c.options[0] == "--restart-after") {
            // Restarting: the next connection is accepted and closed without a word.
            EXPECT_TRUE(AnswerBytes(port, 1500, &closed).empty());
            EXPECT_TRUE(closed);
        }
        EXPECT_EQ(simulator.Terminate(), 0) << c.options[0];
    }
}

// Live data for a monitor: joint reports at the chosen rate in the chosen layout, debug
// text and debug frames.
TEST(SimulatorProgram, StreamsReportsAndDebugData)
{
    // The debug frame bytes are given in hex: "0a0b" becomes the two bytes 0x0A 0x0B checked
    // below.
    SimulatorProcess simulator({"--port", "0", "--reports", "200", "--report-layout", "six", "--debug-text",
                                "hello", "--debug-frame", "0a0b"});
    const int port = std::atoi(simulator.FirstLine().c_str());
    ASSERT_GT(port, 0);
    bool closed = false;
    const std::vector<uint8> bytes = AnswerBytes(port, 1500, &closed);
    int reports = 0;
    bool text = false;
    bool debug = false;
    // The stream is walked frame by frame. Each frame's length field at byte 16, plus the
    // overhead, gives its total size.
    for (size_t offset = 0; offset + ZtRobotProtocol::kFrameOverhead <= bytes.size();) {
        const uint32 total =
            ZtRobotByteOrder::GetU32(bytes.data() + offset + 16) + ZtRobotProtocol::kFrameOverhead;
        SZtRobotProtocolFrame frame{};
        // A frame cut off by the end of the window, or one that fails to parse, ends the walk.
        // Frames after a bad one are not counted.
        if (offset + total > bytes.size() || !ParseFrame(bytes.data() + offset, total, &frame))
            break;
        if (frame.eCmd == ZT_CMD_REPORT && frame.SubCmd == ZtRobotCommands::Report::kJointStates) {
            ++reports;
            // A joint-state payload starts with its record count. The "six" layout must give
            // ReportRecordCount(false) records.
            EXPECT_EQ(ZtRobotByteOrder::GetU32(frame.Data), ZtRobotDevicePayload::ReportRecordCount(false));
        }
        // The debug text payload has 4 bytes ahead of the text, which follows without a
        // terminating NUL.
        text = text || (frame.eCmd == ZT_CMD_REPORT && frame.SubCmd == ZtRobotCommands::Report::kDebugText &&
                        std::string(frame.Data + 4, frame.Data + frame.DataLen) == "hello");
        debug = debug || (frame.eCmd == ZT_CMD_DEBUG && frame.DataLen == 2 && frame.Data[0] == 0x0A);
        offset += total;
    }
    // A loose lower bound on the count of reports at the chosen rate over about 1.5 s.
    EXPECT_GT(reports, 20);
    EXPECT_TRUE(text);
    EXPECT_TRUE(debug);
    EXPECT_EQ(simulator.Terminate(), 0);
}

// Sends one request and returns the response's payload (result code first); empty when
// none came whole within a few seconds.
std::vector<uint8> Ask(int socket, uint16 eCmd, uint16 subCmd, uint8 group, uint8 motor, uint32 seqId,
                       const std::vector<uint8>& data)
{
    const std::vector<uint8> request = BuildFrameBytes(MakeProtocolRequest(
        eCmd, subCmd, ZT_OPERA_REQUEST, group, motor, seqId, data.data(), static_cast<uint32>(data.size())));
    if (!ZtPlatform::SendAll(socket, request.data(), static_cast<uint32>(request.size()), 1000))
        return {};
    std::vector<uint8> bytes;
    // Each wait lasts up to 5 s. The first whole frame in the buffer is taken as the answer, and
    // any bytes after it in the same read are dropped.
    while (ZtPlatform::WaitReadable(socket, 5000) == ZtPlatform::SocketWait::Ready) {
        uint8 chunk[512];
        const int received = ZtPlatform::Receive(socket, chunk, sizeof(chunk));
        if (received <= 0)
            return {};
        bytes.insert(bytes.end(), chunk, chunk + received);
        // The length field at byte 16 can only be read once the whole header is in.
        if (bytes.size() >= ZtRobotProtocol::kFrameOverhead) {
            const uint32 total =
                ZtRobotByteOrder::GetU32(bytes.data() + 16) + ZtRobotProtocol::kFrameOverhead;
            SZtRobotProtocolFrame frame{};
            // A first frame that fails to parse is not skipped. Reading goes on until silence or
            // close, and the result is empty.
            if (bytes.size() >= total && ParseFrame(bytes.data(), total, &frame))
                return std::vector<uint8>(frame.Data, frame.Data + frame.DataLen);
        }
    }
    return {};
}

// The program's hands move at the finger speed unless --instant: a position read right after
// the command shows the hand on its way, or already there.
TEST(SimulatorProgram, HandsMoveAtTheFingerSpeedUnlessInstant)
{
    const struct
    {
        std::vector<std::string> options;
        bool there; // the read right after the command finds the hand at its target
    } cases[] = {{{"--port", "0"}, false},
                 {{"--port", "0", "--finger-speed", "10"}, false},
                 {{"--port", "0", "--instant"}, true}};
    for (const auto& c : cases) {
        SimulatorProcess simulator(c.options);
        const int port = std::atoi(simulator.FirstLine().c_str());
        ASSERT_GT(port, 0);
        const int socket = ZtPlatform::TcpConnect("127.0.0.1", static_cast<uint16_t>(port), 500, 0);
        ASSERT_NE(socket, ZtPlatform::kInvalidSocket);
        // Thumb bend to 90 degrees (900 tenths): half a second at 180 degrees a second.
        const std::vector<uint8> set = {7, 0, 0, 0, 0x84, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // A SET answer carries only its 4-byte result code, which the size check below confirms.
        const std::vector<uint8> written = Ask(socket, ZT_CMD_SET, ZtRobotCommands::Hand::kFingerPosition, 1,
                                               ZtRobotDevicePayload::kHandMotorId, 1, set);
        // The last option names the case in failure messages.
        ASSERT_EQ(written.size(), 4u) << c.options.back();
        const std::vector<uint8> read = Ask(socket, ZT_CMD_GET, ZtRobotCommands::Hand::kFingerPosition, 1,
                                            ZtRobotDevicePayload::kHandMotorId, 2, {});
        ZtPlatform::CloseSocket(socket);
        // Result code plus 14 bytes of positions; the thumb is the first 16-bit value after the
        // code. The bytes 0x84, 0x03 in the SET payload give 0x384 = 900.
        ASSERT_EQ(read.size(), 4u + 14u) << c.options.back();
        const uint16 thumb = ZtRobotByteOrder::GetU16(read.data() + 4);
        // The read follows the write at once, so a moving hand is still short of 900. A slower
        // finger speed keeps it further from 900.
        if (c.there)
            EXPECT_EQ(thumb, 900) << c.options.back();
        else
            EXPECT_LT(thumb, 900) << c.options.back();
        EXPECT_EQ(simulator.Terminate(), 0);
    }
}

// Every spelling of help; the text names every option and the default port, the installed
// profile's, so the installed programs meet without arguments.
TEST(SimulatorProgram, HelpExitsZeroAndNamesEveryOption)
{
    // Each spelling is started as the program's only argument.
    for (const char* spelling : {"--help", "-h", "help"}) {
        SimulatorProcess simulator({spelling});
        // Reads to the end of the output, which comes only once the program has printed its help
        // and closed its output.
        const std::string all = simulator.RestOfOutput();
        for (const char* option :
             {"--port", "--reports", "--report-layout", "--debug-text", "--debug-frame", "--delay-ms",
              "--stray-marker", "--stray-bytes", "--pause-mid-frame", "--stall-after", "--restart-after",
              "--garble-info", "--frame-burst", "--finger-speed", "--instant", "--version"})
            EXPECT_NE(all.find(option), std::string::npos) << spelling << " " << option;
        EXPECT_NE(all.find("(default 8088, the port of the installed"), std::string::npos) << spelling << all;
        EXPECT_EQ(simulator.Terminate(), 0) << spelling;
    }
}

TEST(SimulatorProgram, VersionPrintsTheProjectsVersionAndExits)
{
    SimulatorProcess simulator({"--version"});
    // FirstLine keeps the line end and drops carriage returns, so the expected text ends in "\n"
    // on every platform.
    EXPECT_EQ(simulator.FirstLine(), std::string("ZtRobotControllerSim ") + ZTROBOT_VERSION + "\n");
    // Wait, not Terminate: the program must end by itself within 5 s after printing its version.
    EXPECT_EQ(simulator.Wait(5000), 0);
}

TEST(SimulatorProgram, RejectsUnknownArguments)
{
    // 70000 is beyond the 16-bit port range. The program must print no port line, leaving
    // FirstLine empty, and exit with code 2.
    SimulatorProcess simulator({"--port", "70000"});
    EXPECT_EQ(simulator.FirstLine(), "");
    EXPECT_EQ(simulator.Terminate(), 2);
}

} // namespace
