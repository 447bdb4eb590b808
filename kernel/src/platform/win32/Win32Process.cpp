#include "Win32Text.h"
#include "ZtPlatform.h"
#include "ZtPlatformProcess.h"

#include <windows.h>

#include <vector>

namespace ZtPlatform {

namespace {

// One argument as the C runtime's parser reads it back: backslashes count only before a quote.
std::string QuotedArgument(const std::string& argument)
{
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

HANDLE ProcessOf(const SZtChildProcess& child)
{
    return reinterpret_cast<HANDLE>(child.process);
}

// The exit code once the child has ended within timeoutMs, or -2.
int EndedWithin(const SZtChildProcess& child, DWORD timeoutMs)
{
    if (WaitForSingleObject(ProcessOf(child), timeoutMs) != WAIT_OBJECT_0)
        return -2;
    DWORD code = 0;
    return GetExitCodeProcess(ProcessOf(child), &code) ? static_cast<int>(code) : -1;
}

// Sets the child's stop event once the child has made it (it may still be starting); false
// when the child ended first or made none within timeoutMs.
bool SignalStopEvent(const SZtChildProcess& child, DWORD timeoutMs)
{
    const std::string name = Win32::StopEventName(child.id);
    const int64_t deadline = MonotonicNanoseconds() + static_cast<int64_t>(timeoutMs) * 1000000;
    do {
        if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, Win32::Utf8ToWide(name).c_str())) {
            SetEvent(event);
            CloseHandle(event);
            return true;
        }
        if (WaitForSingleObject(ProcessOf(child), 10) == WAIT_OBJECT_0)
            return false;
    } while (MonotonicNanoseconds() < deadline);
    return false;
}

// Waits up to waitMs for the child to end by itself, then asks it to stop (its stop event, or
// Ctrl+Break where it shares our console) and waits up to stopMs, then ends it by force.
// Closes its handles and leaves it invalid.
int EndChild(SZtChildProcess* child, DWORD waitMs, DWORD stopMs)
{
    if (child->process == -1)
        return -1;
    int code = EndedWithin(*child, waitMs);
    if (code == -2) {
        if (!SignalStopEvent(*child, stopMs))
            GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child->id);
        code = EndedWithin(*child, stopMs);
    }
    if (code == -2) {
        TerminateProcess(ProcessOf(*child), 1);
        WaitForSingleObject(ProcessOf(*child), 10000);
        code = -1;
    }
    CloseHandle(ProcessOf(*child));
    if (child->output != -1)
        CloseHandle(reinterpret_cast<HANDLE>(child->output));
    *child = SZtChildProcess();
    return code;
}

} // namespace

bool StartChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                       SZtChildProcess* child, bool errorsToOutput)
{
    *child = SZtChildProcess();
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        return false;
    // Only the write end goes to the child.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    // The child inherits exactly its three standard handles, whatever else this process (or
    // another of its threads, at this moment) holds as inheritable. The parent's own input and
    // error are lent as inheritable copies; one that cannot be copied (a console's pseudo
    // handle on old systems, which the child's console gives it anyway) is passed as it is.
    std::vector<HANDLE> inherited{writeEnd};
    std::vector<HANDLE> copies;
    auto lend = [&](DWORD which) {
        const HANDLE own = GetStdHandle(which);
        HANDLE copy = nullptr;
        if (own == nullptr || own == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                             DUPLICATE_SAME_ACCESS))
            return own;
        copies.push_back(copy);
        inherited.push_back(copy);
        return copy;
    };
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = lend(STD_INPUT_HANDLE);
    startup.StartupInfo.hStdOutput = writeEnd;
    startup.StartupInfo.hStdError = errorsToOutput ? writeEnd : lend(STD_ERROR_HANDLE);
    SIZE_T attributesSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);
    std::vector<char> attributes(attributesSize);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    bool listed = attributesSize > 0 &&
                  InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &attributesSize);
    const bool listMade = listed;
    listed = listed &&
             UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       inherited.data(), inherited.size() * sizeof(HANDLE), nullptr, nullptr);

    std::string commandLine = QuotedArgument(program);
    for (const std::string& argument : arguments)
        commandLine += " " + QuotedArgument(argument);
    std::wstring wideCommandLine = Win32::Utf8ToWide(commandLine);
    PROCESS_INFORMATION started = {};
    // A process group of its own: a Ctrl+C meant for the parent's console does not reach it.
    // Without the list no child is started: it would inherit every inheritable handle.
    const BOOL created =
        listed && CreateProcessW(Win32::WidePath(program).c_str(), &wideCommandLine[0], nullptr, nullptr,
                                 TRUE, CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                 nullptr, &startup.StartupInfo, &started);
    if (listMade)
        DeleteProcThreadAttributeList(startup.lpAttributeList);
    for (const HANDLE copy : copies)
        CloseHandle(copy);
    CloseHandle(writeEnd);
    if (!created) {
        CloseHandle(readEnd);
        return false;
    }
    CloseHandle(started.hThread);
    child->process = reinterpret_cast<intptr_t>(started.hProcess);
    child->output = reinterpret_cast<intptr_t>(readEnd);
    child->id = started.dwProcessId;
    return true;
}

int ReadChildOutput(const SZtChildProcess& child, void* buffer, uint32_t size)
{
    if (child.output == -1)
        return -1;
    DWORD got = 0;
    if (ReadFile(reinterpret_cast<HANDLE>(child.output), buffer, size, &got, nullptr))
        return static_cast<int>(got);
    // The child's end closed: the end of its output.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

int StopChildProcess(SZtChildProcess* child, uint32_t timeoutMs)
{
    return EndChild(child, 0, timeoutMs);
}

int WaitChildProcess(SZtChildProcess* child, uint32_t timeoutMs)
{
    return EndChild(child, timeoutMs, timeoutMs);
}

} // namespace ZtPlatform
