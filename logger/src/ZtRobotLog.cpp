// ZtRobotLog: the logger library the kernel's log facade loads at run time.
//
// Lines go to a rotating file "<program>.log" in the first of these folders that can be
// written:
//   1. the folder the user chose for this run (the host's --log-dir, ZtCreateRobotLoggerAt);
//   2. the folder in the environment variable ZTROBOT_LOG_DIR;
//   3. a "logs" folder beside the executable, where that folder is the program's own: not a
//      system folder (/usr/bin, Program Files: software installed for everyone keeps no logs
//      there, whoever runs it), and not when the host asks for the user's folder
//      (ZtCreateRobotLoggerIn/At; an interpreter's folder is not its scripts');
//   4. ZentorRobot/logs in the user's state folder ($XDG_STATE_HOME, by default
//      ~/.local/state; on Windows the local application data).
// Each line carries the local time, the level and the writing thread. The first line a run
// writes (the movement library's: program, version, profile, controller) is written again at
// the top of every file the rotation starts, so that each file says what wrote it.
//
// SetParam(highestLevel, keptFiles):
//   highestLevel  lines of levels 0..highestLevel are written (0 fatal, 1 error, 2 warning,
//                 3 trace/info, 4 debug, 5 and above verbose); a negative value writes
//                 nothing. Default 3.
//   keptFiles     how many full files are kept besides the one being written (1..100;
//                 values outside are clamped). Default 4. Each file holds up to 10 MiB.

#include <ZtRobotKernel/ZtRobotLogUtils.h>

#include "ZtPlatform.h"
#include "ZtPlatformFiles.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int DefaultHighestLevel = 3;
constexpr int DefaultKeptFiles = 4;
constexpr int MaxKeptFiles = 100;
constexpr size_t MaxFileBytes = 10u * 1024u * 1024u;

constexpr unsigned LogFolderMode = 0755;

// Creates the folder and its missing parents; true when this process may write in it.
bool IsWritableFolder(const std::string& path)
{
    return ZtPlatform::MakeDirectories(path, LogFolderMode) && ZtPlatform::IsWritableFolder(path.c_str());
}

std::string UserStateLogFolder()
{
    const std::string stateHome = ZtPlatform::UserStateDir();
    return stateHome.empty() ? std::string() : stateHome + "/ZentorRobot/logs";
}

// The file to write, or "" when no folder can be written.
std::string ChooseLogFile(int folder, const std::string& chosenDir)
{
    const std::string exePath = ZtPlatform::ExecutablePath();
    std::string programName = exePath.substr(exePath.find_last_of("/\\") + 1);
    if (programName.empty())
        programName = "ZtRobot";
    const std::string exeDir = ZtPlatform::ExecutableDir();
    std::vector<std::string> candidates = {chosenDir,
                                           ZtPlatform::EnvironmentVariable(ZTROBOT_LOG_DIR_VARIABLE)};
    if (folder == eZtRobotLogFolderProgram && !exeDir.empty() && !ZtPlatform::IsSystemFolder(exeDir))
        candidates.push_back(exeDir + "/logs");
    candidates.push_back(UserStateLogFolder());
    for (std::string& candidate : candidates) {
        while (candidate.size() > 1 && (candidate.back() == '/' || candidate.back() == '\\'))
            candidate.pop_back();
        if (!candidate.empty() && IsWritableFolder(candidate))
            return candidate + "/" + programName + ".log";
    }
    return std::string();
}

spdlog::level::level_enum ToSpdlogLevel(int level)
{
    if (level <= 0)
        return spdlog::level::critical;
    switch (level) {
    case 1:
        return spdlog::level::err;
    case 2:
        return spdlog::level::warn;
    case 3:
        return spdlog::level::info;
    case 4:
        return spdlog::level::debug;
    default:
        return spdlog::level::trace;
    }
}

// Thread-safe: Write, IsEnabled and SetParam may be called from any thread at any time.
class CZtRobotLogger final : public IZtRobotLogger
{
  public:
    CZtRobotLogger(int folder, const std::string& chosenDir)
        : m_highestLevel(DefaultHighestLevel), m_keptFiles(DefaultKeptFiles),
          m_filePath(ChooseLogFile(folder, chosenDir))
    {
        m_output = MakeOutput(m_keptFiles);
    }

    ~CZtRobotLogger() override
    {
        std::lock_guard<std::mutex> lock(m_outputMutex);
        if (m_output)
            m_output->flush();
        m_output.reset();
    }

    void SetParam(int highestLevel, int keptFiles) override
    {
        m_highestLevel.store(highestLevel);
        if (keptFiles < 1)
            keptFiles = 1;
        if (keptFiles > MaxKeptFiles)
            keptFiles = MaxKeptFiles;
        std::lock_guard<std::mutex> lock(m_outputMutex);
        if (keptFiles == m_keptFiles)
            return;
        m_keptFiles = keptFiles;
        // The rotation depth is fixed per sink: a new sink continues the same file.
        if (m_output)
            m_output->flush();
        m_output.reset();
        m_output = MakeOutput(keptFiles);
    }

    void Write(int level, const char* text) override
    {
        if (text == nullptr || !IsEnabled(level))
            return;
        std::shared_ptr<spdlog::logger> output;
        {
            std::lock_guard<std::mutex> lock(m_outputMutex);
            output = m_output;
            std::lock_guard<std::mutex> first(m_firstLineMutex);
            if (!m_firstLineKept) {
                m_firstLine = text;
                m_firstLineKept = true;
            }
        }
        if (output)
            output->log(ToSpdlogLevel(level), "{}", text);
    }

    bool IsEnabled(int level) override { return level <= m_highestLevel.load(); }

    const std::string& FilePath() const { return m_filePath; }

  private:
    std::shared_ptr<spdlog::logger> MakeOutput(int keptFiles)
    {
        if (m_filePath.empty())
            return nullptr;
        try {
#ifdef _WIN32
            const spdlog::filename_t file = ZtPlatform::NativePath(m_filePath);
#else
            const spdlog::filename_t& file = m_filePath;
#endif
            spdlog::file_event_handlers events;
            events.after_open = [this](const spdlog::filename_t&, std::FILE* file) { BeginFile(file); };
            auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                file, MaxFileBytes, static_cast<size_t>(keptFiles), false, events);
            auto output = std::make_shared<spdlog::logger>("ZtRobotLog", std::move(sink));
            output->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] [%t] %v");
            output->set_level(spdlog::level::trace);
            // Every line reaches the file at once, so the last lines before a crash survive.
            output->flush_on(spdlog::level::trace);
            return output;
        } catch (const spdlog::spdlog_ex&) {
            return nullptr; // an unwritable file: log nothing rather than fail the program
        }
    }

    // Called by the sink, under its own lock, for each file it opens: a file the rotation
    // has just started (empty) gets the run's first line, so it too says what wrote it.
    void BeginFile(std::FILE* file)
    {
        std::lock_guard<std::mutex> first(m_firstLineMutex);
        if (m_firstLine.empty() || std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) != 0)
            return;
        std::fprintf(file, "%s (continued)\n", m_firstLine.c_str());
    }

    std::atomic<int> m_highestLevel;
    std::mutex m_outputMutex; // guards m_output and m_keptFiles
    int m_keptFiles;
    const std::string m_filePath;
    std::shared_ptr<spdlog::logger> m_output; // null when no file can be written
    std::mutex m_firstLineMutex;              // guards m_firstLine and m_firstLineKept; taken last
    std::string m_firstLine;
    bool m_firstLineKept = false;
};

} // namespace

#if defined(_WIN32)
#define ZTROBOT_LOG_API __declspec(dllexport)
#else
#define ZTROBOT_LOG_API __attribute__((visibility("default")))
#endif

extern "C" ZTROBOT_LOG_API int ZtCreateRobotLogger(IZtRobotLogger** logger)
{
    if (logger == nullptr)
        return -1;
    *logger = new CZtRobotLogger(eZtRobotLogFolderProgram, std::string());
    return 0;
}

extern "C" ZTROBOT_LOG_API int ZtCreateRobotLoggerIn(int folder, IZtRobotLogger** logger)
{
    if (logger == nullptr || (folder != eZtRobotLogFolderProgram && folder != eZtRobotLogFolderUser))
        return -1;
    *logger = new CZtRobotLogger(folder, std::string());
    return 0;
}

extern "C" ZTROBOT_LOG_API int ZtCreateRobotLoggerAt(int folder, const char* directory,
                                                     IZtRobotLogger** logger)
{
    if (logger == nullptr || (folder != eZtRobotLogFolderProgram && folder != eZtRobotLogFolderUser))
        return -1;
    *logger = new CZtRobotLogger(folder, directory == nullptr ? std::string() : std::string(directory));
    return 0;
}
