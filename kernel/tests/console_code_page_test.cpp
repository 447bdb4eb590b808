// A program that prints UTF-8 sets its console to UTF-8, and the console is the shell's too:
// the shell gets its own code page back when the program ends, whether it returns from main
// or is ended by Ctrl+Break. The shell is this program again in a console of its own (the
// test programs may run without one), and its child is this program a third time.
#include <ZtRobotKernel/ZtRobotUtils.h>

#include "ZtPlatform.h"

#include <ZtRobotTestSupport/ChildProcess.h>
#include <ZtRobotTestSupport/TestSupport.h>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What this run of the program is: unset for the test itself, "shell", "exit" or "wait".
constexpr char kRoleVariable[] = "ZTROBOT_CONSOLE_TEST_ROLE";

std::string Role()
{
    const char* role = std::getenv(kRoleVariable);
    return role == nullptr ? std::string() : std::string(role);
}

#ifdef _WIN32
// A shell's code page other than UTF-8: the one of Western European consoles.
constexpr UINT kShellCodePage = 850;
// The shell's exit code when this system cannot send Ctrl+Break to a process group.
constexpr DWORD kNoCtrlBreak = 77;

std::wstring Wide(const std::string& text)
{
    std::wstring wide(text.size() + 1, L'\0');
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
    return wide;
}

// Runs this program's test `test` as the shell, in a console of its own without a window;
// its exit code (or -1), and its output in `output`.
int RunAsShell(const char* test, std::string& output)
{
    ZtRobotTestSupport::CZtTempDir folder("zt-console-test");
    const std::string outputPath = folder.Path() + "\\shell.txt";
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
    const HANDLE outputFile = CreateFileW(Wide(outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                          &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (outputFile == INVALID_HANDLE_VALUE)
        return -1;
    std::wstring command = L"\"" + Wide(ZtPlatform::ExecutablePath()) + L"\" --gtest_filter=" + Wide(test);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = outputFile;
    startup.hStdError = outputFile;
    PROCESS_INFORMATION process = {};
    ZtRobotTestSupport::SetEnv(kRoleVariable, "shell");
    const bool started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &process);
    ZtRobotTestSupport::SetEnv(kRoleVariable, nullptr);
    CloseHandle(outputFile);
    if (!started)
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, static_cast<UINT>(-1));
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::ostringstream text;
    text << std::ifstream(outputPath, std::ios::binary).rdbuf();
    output = text.str();
    return static_cast<int>(code);
}

// The shell's part: its console in kShellCodePage, a child of the given role started in it.
std::unique_ptr<ZtRobotTestSupport::CZtChildProcess> StartChildInShellConsole(const char* role)
{
    EXPECT_TRUE(SetConsoleOutputCP(kShellCodePage)) << "the shell has no console: " << GetLastError();
    ZtRobotTestSupport::SetEnv(kRoleVariable, role);
    auto child = std::make_unique<ZtRobotTestSupport::CZtChildProcess>(
        ZtPlatform::ExecutablePath(),
        std::vector<std::string>{"--gtest_filter=ConsoleChild.UsesUtf8", "--gtest_brief=1"});
    ZtRobotTestSupport::SetEnv(kRoleVariable, nullptr);
    EXPECT_TRUE(child->Started());
    // The line the child prints after the test framework's own.
    std::string line = child->FirstLine();
    while (!line.empty() && line.rfind("code page ", 0) != 0)
        line = child->FirstLine();
    EXPECT_EQ(line, "code page 65001\n") << "the child did not set the console to UTF-8";
    return child;
}
#endif

} // namespace

// The child: sets the console to UTF-8, says which code page it now has, then returns
// ("exit") or waits to be ended ("wait").
TEST(ConsoleChild, UsesUtf8)
{
    const std::string role = Role();
    if (role != "exit" && role != "wait")
        GTEST_SKIP() << "the child of the ConsoleCodePage tests, run by them";
    ZtRobotUtils::UseUtf8Console();
    ZtRobotUtils::UseUtf8Console(); // a second call must not take UTF-8 as the one to give back
#ifdef _WIN32
    std::printf("code page %u\n", GetConsoleOutputCP());
    std::fflush(stdout);
    if (role == "wait")
        Sleep(120000); // until Ctrl+Break ends the program (bounded, should it never come)
#endif
}

TEST(ConsoleCodePage, ReturnedToTheShellWhenTheProgramExits)
{
#ifndef _WIN32
    GTEST_SKIP() << "terminals here have no code page to set or give back";
#else
    if (Role() != "shell") {
        std::string output;
        EXPECT_EQ(RunAsShell("ConsoleCodePage.ReturnedToTheShellWhenTheProgramExits", output), 0) << output;
        return;
    }
    const auto child = StartChildInShellConsole("exit");
    const std::string rest = child->RestOfOutput();
    EXPECT_EQ(child->Wait(30000), 0) << rest;
    EXPECT_EQ(GetConsoleOutputCP(), kShellCodePage) << "the console was left in the child's code page";
#endif
}

TEST(ConsoleCodePage, ReturnedToTheShellWhenCtrlBreakEndsTheProgram)
{
#ifndef _WIN32
    GTEST_SKIP() << "terminals here have no code page to set or give back";
#else
    if (Role() != "shell") {
        std::string output;
        const int code = RunAsShell("ConsoleCodePage.ReturnedToTheShellWhenCtrlBreakEndsTheProgram", output);
        if (code == static_cast<int>(kNoCtrlBreak))
            GTEST_SKIP() << "this system cannot send Ctrl+Break to a console's process group (Wine)";
        EXPECT_EQ(code, 0) << output;
        return;
    }
    const auto child = StartChildInShellConsole("wait");
    // The child has no handler of its own: Ctrl+Break ends it without its exit code. Its
    // process group is its own, so the shell is not reached.
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child->Id())) {
        if (const HANDLE waiting = OpenProcess(PROCESS_TERMINATE, FALSE, child->Id())) {
            TerminateProcess(waiting, 1);
            CloseHandle(waiting);
        }
        std::exit(static_cast<int>(kNoCtrlBreak));
    }
    EXPECT_EQ(child->Wait(30000), static_cast<int>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(GetConsoleOutputCP(), kShellCodePage) << "the console was left in the child's code page";
#endif
}
