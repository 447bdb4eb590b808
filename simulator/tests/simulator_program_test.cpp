// ZtRobotControllerSim started as a program: "--port 0" prints the port it picked, any
// client gets the controller information, and SIGTERM ends it cleanly.

#include "ZtPlatformSocket.h"

#include <ZtRobotProtocol/ZtRobotByteOrder.h>
#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

class SimulatorProcess
{
  public:
    explicit SimulatorProcess(std::vector<std::string> arguments)
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        arguments.insert(arguments.begin(), ZTROBOT_SIM_PROGRAM);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, ZTROBOT_SIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        m_output = fdopen(pipeFds[0], "r");
    }
    ~SimulatorProcess()
    {
        Terminate();
        if (m_output != nullptr)
            fclose(m_output);
    }
    // The first line the program printed.
    std::string FirstLine()
    {
        char line[128] = {};
        if (m_output == nullptr || std::fgets(line, sizeof(line), m_output) == nullptr)
            return std::string();
        return line;
    }
    // The exit status after SIGTERM, or -1.
    int Terminate()
    {
        if (m_pid <= 0)
            return -1;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t m_pid = -1;
    FILE* m_output = nullptr;
};

std::vector<uint8> ControllerInfoRequest(uint32 seqId)
{
    return BuildFrameBytes(
        MakeProtocolRequest(ZT_CMD_GET, ZT_SUBCMD_CONTROLLER_INFO, ZT_OPERA_REQUEST, 0, 0, seqId));
}

TEST(SimulatorProgram, PrintsItsPortAndAnswersTheControllerInformation)
{
    SimulatorProcess simulator({"--port", "0", "--protocol-level", "1", "--version", "demo 7"});
    const std::string line = simulator.FirstLine();
    const int port = std::atoi(line.c_str());
    ASSERT_GT(port, 0) << "first line: " << line;

    const int socket = ZtPlatform::TcpConnect("127.0.0.1", static_cast<uint16_t>(port), 500, 0);
    ASSERT_NE(socket, ZtPlatform::kInvalidSocket);
    const std::vector<uint8> request = ControllerInfoRequest(42);
    ASSERT_TRUE(ZtPlatform::SendAll(socket, request.data(), static_cast<uint32>(request.size()), 1000));

    const uint32 expected = ZtRobotProtocol::kFrameOverhead + 4 + 64 + 4;
    std::vector<uint8> response;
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
    ASSERT_EQ(response.size(), expected);
    ASSERT_TRUE(ParseFrame(response.data(), expected, &frame));
    EXPECT_EQ(frame.Opera, ZT_OPERA_RESPONSE);
    EXPECT_EQ(frame.SeqID, 42u);
    EXPECT_EQ(frame.SubCmd, ZT_SUBCMD_CONTROLLER_INFO);
    EXPECT_EQ(ZtRobotByteOrder::GetI32(frame.Data), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(frame.Data + 4), "demo 7");
    EXPECT_EQ(ZtRobotByteOrder::GetU32(frame.Data + 4 + 64), 1u);

    EXPECT_EQ(simulator.Terminate(), 0);
}

TEST(SimulatorProgram, RejectsUnknownArguments)
{
    SimulatorProcess simulator({"--port", "70000"});
    EXPECT_EQ(simulator.FirstLine(), "");
    EXPECT_EQ(simulator.Terminate(), 2);
}

} // namespace
