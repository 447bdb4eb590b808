#include <ZtRobotKernel/ZtRobotPipe.h>
#include <ZtRobotKernel/ZtRobotRef.h>

#include "ZtPlatform.h"

#include <ZtRobotTestSupport/ChildProcess.h>
#include <ZtRobotTestSupport/TestSupport.h>
#include <ZtRobotTestSupport/Wine.h>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The name a test's pipe has in this run: Windows pipe names are shared by every process of
// the machine, so runs side by side (or one still ending) must not meet.
std::string PipeName(const char* name)
{
    static const std::string run = ZtRobotTestSupport::UniqueName("zt-pipe-test");
    return run + "-" + name;
}

// Every test gets a private runtime folder, so socket files never land in the user's (on
// Windows the pipes are the system's, and the folder stays empty).
class PipeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        m_runtimeDir = m_temp.Path();
        ZtRobotTestSupport::SetEnv("XDG_RUNTIME_DIR", m_runtimeDir.c_str());
    }

    void TearDown() override
    {
        ZtRobotTestSupport::SetEnv("XDG_RUNTIME_DIR", nullptr);
        std::error_code error;
        EXPECT_TRUE(std::filesystem::is_empty(m_runtimeDir, error)) << "a socket file was left behind";
    }

    std::string SocketPath(const char* name) const { return m_runtimeDir + "/" + PipeName(name); }

    ZtRobotTestSupport::CZtTempDir m_temp{"zt-pipe-test"};
    std::string m_runtimeDir;
};

using PipePtr = CZtRobotRef<IZtRobotPipe>;
PipePtr MakePipeNamed(bool server, const std::string& fullName)
{
    IZtRobotPipe* pipe = reinterpret_cast<IZtRobotPipe*>(0x1);
    const bool made = ZtCreateRobotPipe(server, fullName.c_str(), &pipe);
    EXPECT_EQ(made, pipe != nullptr);
    return PipePtr::Adopt(pipe);
}

// The pipe of this run called name.
PipePtr MakePipe(bool server, const char* name)
{
    return MakePipeNamed(server, PipeName(name));
}

bool ReadExactly(IZtRobotPipe* pipe, void* buffer, uint32 length)
{
    uint8* bytes = static_cast<uint8*>(buffer);
    uint32 done = 0;
    while (done < length) {
        const int got = pipe->Read(bytes + done, length - done);
        if (got <= 0)
            return false;
        done += static_cast<uint32>(got);
    }
    return true;
}

std::vector<uint8> Pattern(size_t size)
{
    std::vector<uint8> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8>(i * 31 + 7);
    return bytes;
}

} // namespace

TEST_F(PipeTest, ServerSeesTheClientOnlyAfterItConnects)
{
    PipePtr server = MakePipe(true, "seen");
    ASSERT_TRUE(server);
#ifndef _WIN32
    struct stat info = {};
    ASSERT_EQ(stat(SocketPath("seen").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif

    EXPECT_FALSE(server->IsConnected()) << "not waiting before Connect";
    EXPECT_EQ(server->Connect(), 0);
    EXPECT_EQ(server->Connect(), 0) << "a second Connect is harmless";
    EXPECT_FALSE(server->IsConnected());
    EXPECT_EQ(server->Read(nullptr, 0), -1);

    // The client's connect completes as soon as the server listens, so once the client
    // object exists its arrival is waiting for the server.
    PipePtr client = MakePipe(false, "seen");
    ASSERT_TRUE(client);
    EXPECT_TRUE(server->IsConnected());
    EXPECT_EQ(client->Connect(), 0);
    EXPECT_EQ(client->Disconnect(), 0);
    EXPECT_FALSE(client->IsConnected());
}

// A server waiting for its client is closed by another thread than the one that made it and
// started its wait (a host's worker ends while its reader thread keeps the pipe): the close
// returns instead of waiting for a client that never comes.
TEST_F(PipeTest, ServerClosedFromAnotherThreadReturns)
{
    for (const bool polled : {false, true}) {
        PipePtr server = MakePipe(true, polled ? "close-polled" : "close-waiting");
        ASSERT_TRUE(server);
        EXPECT_EQ(server->Connect(), 0);
        if (polled) {
            EXPECT_FALSE(server->IsConnected());
        }
        auto closed = std::make_shared<std::promise<int64_t>>();
        std::future<int64_t> done = closed->get_future();
        IZtRobotPipe* raw = server.Detach();
        // Detached: a close that never returned must fail this test, not hang the program.
        std::thread([raw, closed] {
            const int64_t started = ZtPlatform::MonotonicNanoseconds();
            raw->Release();
            closed->set_value((ZtPlatform::MonotonicNanoseconds() - started) / 1000000);
        }).detach();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "closing the server from another thread did not return";
        std::printf("closed from another thread (%s) in %lld ms\n", polled ? "after a poll" : "waiting",
                    static_cast<long long>(done.get()));
    }
}

TEST_F(PipeTest, ThreadsExchangeALargeMessageBothWays)
{
    PipePtr server = MakePipe(true, "echo");
    ASSERT_TRUE(server);
    ASSERT_EQ(server->Connect(), 0);
    const std::vector<uint8> message = Pattern(3 * 1024 * 1024 + 17);

    std::promise<void> clientConnected;
    std::promise<std::vector<uint8>> echoed;
    std::thread client([&message, &clientConnected, &echoed] {
        PipePtr pipe = MakePipe(false, "echo");
        clientConnected.set_value();
        std::vector<uint8> back(message.size());
        if (!pipe ||
            pipe->Write(message.data(), static_cast<uint32>(message.size())) !=
                static_cast<int>(message.size()) ||
            !ReadExactly(pipe.Get(), back.data(), static_cast<uint32>(back.size())))
            back.clear();
        echoed.set_value(back);
    });

    clientConnected.get_future().wait();
    ASSERT_TRUE(server->IsConnected());
    // The client writes everything before it reads, so read it all, then echo it back.
    std::vector<uint8> received(message.size());
    ASSERT_TRUE(ReadExactly(server.Get(), received.data(), static_cast<uint32>(received.size())));
    EXPECT_EQ(received, message);
    EXPECT_EQ(server->Write(received.data(), static_cast<uint32>(received.size())),
              static_cast<int>(received.size()));
    EXPECT_EQ(echoed.get_future().get(), message);
    client.join();
}

TEST_F(PipeTest, BrokenPeerFailsReadAndWriteAndServerTakesTheNextClient)
{
    PipePtr server = MakePipe(true, "next");
    ASSERT_TRUE(server);
    ASSERT_EQ(server->Connect(), 0);
    {
        PipePtr first = MakePipe(false, "next");
        ASSERT_TRUE(first);
        ASSERT_TRUE(server->IsConnected());
        ASSERT_EQ(first->Write("hi", 2), 2);
    }
    char buffer[8] = {};
    EXPECT_EQ(server->Read(buffer, sizeof(buffer)), 2) << "bytes written before the close still arrive";
    EXPECT_EQ(server->Read(buffer, sizeof(buffer)), -1);
    EXPECT_EQ(server->Write("x", 1), -1);

    EXPECT_EQ(server->Disconnect(), 0);
    EXPECT_FALSE(server->IsConnected());
    EXPECT_EQ(server->Disconnect(), 0);
    ASSERT_EQ(server->Connect(), 0);
    PipePtr second = MakePipe(false, "next");
    ASSERT_TRUE(second);
    ASSERT_TRUE(server->IsConnected());
    ASSERT_EQ(server->Write("ok", 2), 2);
    ASSERT_TRUE(ReadExactly(second.Get(), buffer, 2));
    EXPECT_EQ(std::string(buffer, 2), "ok");
}

// The client half of ServerAndClientInTwoProcesses, run by that test in a process of its own
// (this program again); it adds one to every byte it receives and sends them back.
constexpr char kChildPipeVariable[] = "ZTROBOT_PIPE_TEST_CLIENT";
constexpr size_t kTwoProcessBytes = 200000;

TEST(PipeChild, EchoClient)
{
    const char* name = std::getenv(kChildPipeVariable);
    if (name == nullptr || *name == '\0')
        GTEST_SKIP() << "the client half of PipeTest.ServerAndClientInTwoProcesses, run by it";
    PipePtr pipe = MakePipeNamed(false, name);
    ASSERT_TRUE(pipe);
    std::vector<uint8> bytes(kTwoProcessBytes);
    ASSERT_TRUE(ReadExactly(pipe.Get(), bytes.data(), static_cast<uint32>(bytes.size())));
    for (uint8& b : bytes)
        ++b;
    ASSERT_EQ(pipe->Write(bytes.data(), static_cast<uint32>(bytes.size())), static_cast<int>(bytes.size()));
}

TEST_F(PipeTest, ServerAndClientInTwoProcesses)
{
    PipePtr server = MakePipe(true, "process");
    ASSERT_TRUE(server);
    ASSERT_EQ(server->Connect(), 0);
    const std::vector<uint8> message = Pattern(kTwoProcessBytes);

    ASSERT_TRUE(ZtRobotTestSupport::SetEnv(kChildPipeVariable, PipeName("process").c_str()));
    ZtRobotTestSupport::CZtChildProcess child(ZtPlatform::ExecutablePath(),
                                              {"--gtest_filter=PipeChild.EchoClient", "--gtest_brief=1"});
    ZtRobotTestSupport::SetEnv(kChildPipeVariable, nullptr);
    ASSERT_TRUE(child.Started());

    // The child's arrival cannot be signalled to us; Write picks it up once it is there.
    const int64_t deadline = ZtPlatform::MonotonicNanoseconds() + 10LL * 1000000000LL;
    while (!server->IsConnected() && ZtPlatform::MonotonicNanoseconds() < deadline)
        ZtPlatform::SleepMilliseconds(1);
    ASSERT_TRUE(server->IsConnected());
    ASSERT_EQ(server->Write(message.data(), static_cast<uint32>(message.size())),
              static_cast<int>(message.size()));
    std::vector<uint8> back(message.size());
    ASSERT_TRUE(ReadExactly(server.Get(), back.data(), static_cast<uint32>(back.size())));
    for (size_t i = 0; i < back.size(); ++i)
        ASSERT_EQ(back[i], static_cast<uint8>(message[i] + 1)) << "byte " << i;
    const std::string childOutput = child.RestOfOutput();
    EXPECT_EQ(child.Wait(10000), 0) << childOutput;
}

// The server half of AnotherProgramsLiveServerKeepsItsName, run by that test in a process of
// its own (this program again): it serves the name until a client has sent it one byte.
constexpr char kChildServerVariable[] = "ZTROBOT_PIPE_TEST_SERVER";
constexpr char kServingLine[] = "serving the pipe";

TEST(PipeChild, HoldingServer)
{
    const char* name = std::getenv(kChildServerVariable);
    if (name == nullptr || *name == '\0')
        GTEST_SKIP() << "the server half of PipeTest.AnotherProgramsLiveServerKeepsItsName, run by it";
    PipePtr server = MakePipeNamed(true, name);
    ASSERT_TRUE(server);
    std::printf("%s\n", kServingLine);
    std::fflush(stdout);
    // A client's arrival cannot be signalled to us. The first may be the test's second server
    // making sure the name is alive (it leaves without a word): the next one is taken then.
    const int64_t deadline = ZtPlatform::MonotonicNanoseconds() + 60LL * 1000000000LL;
    char byte = 0;
    int got = -1;
    while (got != 1 && ZtPlatform::MonotonicNanoseconds() < deadline) {
        ASSERT_EQ(server->Disconnect(), 0);
        ASSERT_EQ(server->Connect(), 0);
        while (!server->IsConnected() && ZtPlatform::MonotonicNanoseconds() < deadline)
            ZtPlatform::SleepMilliseconds(1);
        got = server->Read(&byte, 1);
    }
    EXPECT_EQ(got, 1);
    EXPECT_EQ(byte, 'x');
}

// Another program's live server keeps its name: a second server of it is refused (on Windows
// the name's first instance, which Wine does not keep: there the test says so and is
// skipped), and a client reaches the program that holds it.
TEST_F(PipeTest, AnotherProgramsLiveServerKeepsItsName)
{
    if (ZtRobotTestSupport::RunningUnderWine())
        GTEST_SKIP() << "Wine ignores the first-instance flag of a named pipe, so a second program's "
                        "server of the same name is not refused there: needs real Windows";
    ASSERT_TRUE(ZtRobotTestSupport::SetEnv(kChildServerVariable, PipeName("held").c_str()));
    ZtRobotTestSupport::CZtChildProcess child(ZtPlatform::ExecutablePath(),
                                              {"--gtest_filter=PipeChild.HoldingServer", "--gtest_brief=1"});
    ZtRobotTestSupport::SetEnv(kChildServerVariable, nullptr);
    ASSERT_TRUE(child.Started());
    std::string line;
    do
        line = child.FirstLine();
    while (!line.empty() && line.rfind(kServingLine, 0) != 0);
    ASSERT_FALSE(line.empty()) << "the other program ended before it served the name";

    EXPECT_FALSE(MakePipe(true, "held")) << "a second server joined another program's name";
    PipePtr client = MakePipe(false, "held");
    ASSERT_TRUE(client);
    ASSERT_EQ(client->Write("x", 1), 1);
    const std::string childOutput = child.RestOfOutput();
    EXPECT_EQ(child.Wait(10000), 0) << childOutput;
}

#ifdef _WIN32
// A server under the pipe's name that another account owns (here the Everyone group, which
// is neither the user nor the administrators or the system an elevated program's pipe may
// belong to; Wine keeps the owner it is given): a client of ours sends it nothing. Where no such server can
// be made (an account that may not give another owner) the test says so and is skipped: it needs real
// Windows, run elevated.
TEST_F(PipeTest, AClientRefusesAServerAnotherAccountOwns)
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD length = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &length);
    std::vector<char> user(length);
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), length, &length));
    CloseHandle(token);
    const std::string path = std::string("\\\\.\\Pipe\\") + PipeName("foreign");

    // Owned by the Everyone group, open to everyone.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("O:WDD:(A;;GA;;;WD)", SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    const HANDLE server =
        CreateNamedPipeA(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, &security);
    const DWORD createError = GetLastError();
    LocalFree(descriptor);
    if (server == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "this account cannot give a pipe another owner (error " << createError
                     << "): needs real Windows, run elevated";
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR kept = nullptr;
    ASSERT_EQ(GetSecurityInfo(server, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &kept),
              DWORD(ERROR_SUCCESS));
    const bool foreign =
        owner != nullptr && !EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    LocalFree(kept);
    if (!foreign) {
        CloseHandle(server);
        GTEST_SKIP() << "the pipe was given this user as its owner anyway"
                     << (ZtRobotTestSupport::RunningUnderWine() ? " (Wine runs every program as one user)"
                                                                : "")
                     << ": needs real Windows, run elevated";
    }

    IZtRobotPipe* client = reinterpret_cast<IZtRobotPipe*>(0x1);
    EXPECT_FALSE(ZtCreateRobotPipe(false, PipeName("foreign").c_str(), &client));
    EXPECT_EQ(client, nullptr);
    CloseHandle(server);
}
#endif

TEST_F(PipeTest, InstancesOfOneNameServeOneClientEach)
{
    std::vector<PipePtr> servers;
    for (int i = 0; i < 255; ++i) {
        servers.push_back(MakePipe(true, "many"));
        ASSERT_TRUE(servers.back()) << "instance " << i;
    }
    EXPECT_FALSE(MakePipe(true, "many")) << "at most 255 instances";
    servers.resize(2);
    ASSERT_EQ(servers[0]->Connect(), 0);
    ASSERT_EQ(servers[1]->Connect(), 0);

    PipePtr first = MakePipe(false, "many");
    PipePtr second = MakePipe(false, "many");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(servers[0]->IsConnected());
    ASSERT_TRUE(servers[1]->IsConnected());
    ASSERT_EQ(first->Write("1", 1), 1);
    ASSERT_EQ(second->Write("2", 1), 1);
    char a = 0;
    char b = 0;
    ASSERT_EQ(servers[0]->Read(&a, 1), 1);
    ASSERT_EQ(servers[1]->Read(&b, 1), 1);
    EXPECT_NE(a, b) << "each instance has its own client";

    // The name stays while any instance lives.
    servers[0].Reset();
#ifndef _WIN32
    EXPECT_EQ(access(SocketPath("many").c_str(), F_OK), 0);
#endif
    EXPECT_TRUE(MakePipe(false, "many"));
}

TEST_F(PipeTest, ClientWithoutServerGivesUpAfterAboutOneSecond)
{
    const int64_t start = ZtPlatform::MonotonicNanoseconds();
    IZtRobotPipe* pipe = reinterpret_cast<IZtRobotPipe*>(0x1);
    EXPECT_FALSE(ZtCreateRobotPipe(false, PipeName("nobody").c_str(), &pipe));
    EXPECT_EQ(pipe, nullptr);
    const double seconds = (ZtPlatform::MonotonicNanoseconds() - start) / 1e9;
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);
}

TEST_F(PipeTest, ClientOfAServerThatAcceptsNobodyStillGivesUpInTime)
{
    PipePtr server = MakePipe(true, "busy");
    ASSERT_TRUE(server);
    // The server never picks anyone up, so its queue fills; the next client must not hang.
    std::vector<PipePtr> queued;
    const int64_t start = ZtPlatform::MonotonicNanoseconds();
    for (int i = 0; i < 64; ++i) {
        IZtRobotPipe* pipe = nullptr;
        if (!ZtCreateRobotPipe(false, PipeName("busy").c_str(), &pipe))
            break;
        queued.push_back(PipePtr::Adopt(pipe));
    }
    const double seconds = (ZtPlatform::MonotonicNanoseconds() - start) / 1e9;
    EXPECT_GT(queued.size(), 0u);
    EXPECT_LT(queued.size(), 64u) << "the queue never filled";
    EXPECT_LT(seconds, 5.0);
}

TEST_F(PipeTest, ClientWaitsForAServerThatAppearsLate)
{
    std::promise<void> clientStarted;
    std::future<bool> connected = std::async(std::launch::async, [&clientStarted] {
        clientStarted.set_value();
        PipePtr client = MakePipe(false, "late");
        return static_cast<bool>(client);
    });
    clientStarted.get_future().wait();
    PipePtr server = MakePipe(true, "late");
    ASSERT_TRUE(server);
    EXPECT_TRUE(connected.get());
}

#ifdef _WIN32
// A peer that knows only the pipe's name, as other programs of the robot do: it forms the
// path itself and uses the system's calls as they come (ANSI names, a synchronous handle,
// the default instance count, time-out and buffers).
std::string PeerPipePath(const std::string& name)
{
    char path[260];
    std::snprintf(path, sizeof(path), "\\\\.\\Pipe\\%s", name.c_str());
    return path;
}

// Security a peer's server gives its pipe: owned by the user and open to the user alone
// (under Wine the default security names no owner, and a client of ours talks only to a
// server the user owns).
class UserOwnedSecurity
{
  public:
    UserOwnedSecurity()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD length = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &length);
        std::vector<char> user(length);
        char* sid = nullptr;
        if (length > 0 && GetTokenInformation(token, TokenUser, user.data(), length, &length) &&
            ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
            const std::string sddl = std::string("O:") + sid + "D:P(A;;GA;;;" + sid + ")";
            if (ConvertStringSecurityDescriptorToSecurityDescriptorA(
                    sddl.c_str(), SDDL_REVISION_1, &m_attributes.lpSecurityDescriptor, nullptr))
                m_made = true;
            LocalFree(sid);
        }
        CloseHandle(token);
    }
    ~UserOwnedSecurity() { LocalFree(m_attributes.lpSecurityDescriptor); }
    SECURITY_ATTRIBUTES* Get() { return m_made ? &m_attributes : nullptr; }

  private:
    SECURITY_ATTRIBUTES m_attributes = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    bool m_made = false;
};

TEST_F(PipeTest, PeersThatFormThePathFromTheNameMeetOurEnds)
{
    // Their client finds our server.
    {
        PipePtr server = MakePipe(true, "peer-client");
        ASSERT_TRUE(server);
        ASSERT_EQ(server->Connect(), 0);
        const std::string path = PeerPipePath(PipeName("peer-client"));
        ASSERT_TRUE(WaitNamedPipeA(path.c_str(), 1000))
            << "no instance of " << path << ": " << GetLastError();
        const HANDLE peer = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(peer, INVALID_HANDLE_VALUE) << path << ": " << GetLastError();
        EXPECT_TRUE(server->IsConnected());
        DWORD moved = 0;
        ASSERT_TRUE(WriteFile(peer, "ping", 4, &moved, nullptr) && moved == 4);
        char buffer[8] = {};
        ASSERT_TRUE(ReadExactly(server.Get(), buffer, 4));
        EXPECT_EQ(std::string(buffer, 4), "ping");
        ASSERT_EQ(server->Write("pong", 4), 4);
        ASSERT_TRUE(ReadFile(peer, buffer, 4, &moved, nullptr) && moved == 4);
        EXPECT_EQ(std::string(buffer, 4), "pong");
        CloseHandle(peer);
    }

    // Our client finds their server.
    {
        UserOwnedSecurity security;
        ASSERT_NE(security.Get(), nullptr);
        const std::string path = PeerPipePath(PipeName("peer-server"));
        const HANDLE peer = CreateNamedPipeA(path.c_str(), PIPE_ACCESS_DUPLEX,
                                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 255, 0, 0, 1000,
                                             security.Get());
        ASSERT_NE(peer, INVALID_HANDLE_VALUE) << path << ": " << GetLastError();
        PipePtr client = MakePipe(false, "peer-server");
        ASSERT_TRUE(client) << "the peer's server at " << path << " was not found or not accepted";
        ConnectNamedPipe(peer, nullptr); // the client is there already: ERROR_PIPE_CONNECTED
        // The peer's pipe has the system's default buffers, which may hold a writer until the
        // reader reads: the write goes on another thread.
        std::future<int> written =
            std::async(std::launch::async, [&client] { return client->Write("abc", 3); });
        char buffer[4] = {};
        DWORD moved = 0;
        EXPECT_TRUE(ReadFile(peer, buffer, 3, &moved, nullptr) && moved == 3);
        EXPECT_EQ(std::string(buffer, 3), "abc");
        ASSERT_EQ(written.get(), 3);
        client.Reset();
        DisconnectNamedPipe(peer);
        CloseHandle(peer);
    }
}

// A name a peer's server holds is not joined: our server is refused while the peer's instance
// lives, and gets the name once it is gone.
TEST_F(PipeTest, ANameAPeersServerHoldsIsRefused)
{
    const std::string path = PeerPipePath(PipeName("held"));
    const auto peerServer = [&path](DWORD flags) {
        return CreateNamedPipeA(path.c_str(), PIPE_ACCESS_DUPLEX | flags, PIPE_TYPE_BYTE | PIPE_WAIT, 255, 0,
                                0, 1000, nullptr);
    };
    const HANDLE peer = peerServer(0);
    ASSERT_NE(peer, INVALID_HANDLE_VALUE) << GetLastError();
    // Whether this system makes a first instance exclusively at all.
    const HANDLE probe = peerServer(FILE_FLAG_FIRST_PIPE_INSTANCE);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        CloseHandle(peer);
        GTEST_SKIP() << "this system does not make a pipe's first instance exclusively (Wine): a second "
                        "server of a name cannot be refused here";
    }
    EXPECT_FALSE(MakePipe(true, "held")) << "a second server of a name a peer holds";
    CloseHandle(peer);
    EXPECT_TRUE(MakePipe(true, "held")) << "the name is free once the peer's server is gone";
}
#endif

TEST_F(PipeTest, NamesAndInstances)
{
    for (const char* bad : {"", ".", "..", "a/b", "../escape"}) {
        IZtRobotPipe* pipe = nullptr;
        EXPECT_FALSE(ZtCreateRobotPipe(true, bad, &pipe)) << bad;
        EXPECT_EQ(pipe, nullptr);
    }
    // Past the longest socket path; on Windows, past the longest pipe name (256 characters).
#ifdef _WIN32
    const std::string tooLong(300, 'n');
#else
    const std::string tooLong(200, 'n');
#endif
    IZtRobotPipe* pipe = nullptr;
    EXPECT_FALSE(ZtCreateRobotPipe(true, tooLong.c_str(), &pipe));
    EXPECT_FALSE(ZtCreateRobotPipe(true, nullptr, &pipe));
    EXPECT_FALSE(ZtCreateRobotPipe(true, "x", nullptr));

    {
        PipePtr first = MakePipe(true, "single");
        ASSERT_TRUE(first);
    }
#ifdef _WIN32
    std::printf("socket files, their owners and leftovers: not on Windows (the system's named "
                "pipes have no files)\n");
#else
    EXPECT_NE(access(SocketPath("single").c_str(), F_OK), 0) << "the server removes its file";

    // A live server of another program keeps its name.
    const int foreign = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(foreign, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string taken = SocketPath("taken");
    std::memcpy(address.sun_path, taken.c_str(), taken.size() + 1);
    ASSERT_EQ(bind(foreign, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(foreign, 1), 0);
    EXPECT_FALSE(MakePipe(true, "taken"));
    close(foreign);
    unlink(taken.c_str());

    // A file left by a server that died is replaced.
    {
        PipePtr dead = MakePipe(true, "stale");
        ASSERT_TRUE(dead);
        ASSERT_EQ(link(SocketPath("stale").c_str(), SocketPath("stale-copy").c_str()), 0);
    }
    ASSERT_EQ(rename(SocketPath("stale-copy").c_str(), SocketPath("stale").c_str()), 0);
    PipePtr revived = MakePipe(true, "stale");
    EXPECT_TRUE(revived);
#endif
}
