// ZtRobotLog: the logger library the kernel's log facade loads at run time.
//
// Lines go to a rotating file "<program>.log" in a "logs" folder beside the executable,
// or in ZtRobot/logs in the user's state folder ($XDG_STATE_HOME, by default
// ~/.local/state; on Windows the local application data) when the executable's folder is a
// system folder (/usr/bin, Program Files: software installed for everyone keeps no logs
// there, whoever runs it), when that "logs" folder cannot be written, or when the host asks
// for the user's folder (ZtCreateRobotLoggerIn; an interpreter's folder is not its
// scripts'). Each line carries the local time, the level and the writing thread.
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
#include <memory>
#include <mutex>
#include <string>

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
    return stateHome.empty() ? std::string() : stateHome + "/ZtRobot/logs";
}

// The file to write, or "" when no folder can be written.
std::string ChooseLogFile(int folder)
{
    const std::string exePath = ZtPlatform::ExecutablePath();
    std::string programName = exePath.substr(exePath.find_last_of("/\\") + 1);
    if (programName.empty())
        programName = "ZtRobot";
    const std::string exeDir = ZtPlatform::ExecutableDir();
    if (folder == eZtRobotLogFolderProgram && !exeDir.empty() && !ZtPlatform::IsSystemFolder(exeDir) &&
        IsWritableFolder(exeDir + "/logs"))
        return exeDir + "/logs/" + programName + ".log";
    const std::string stateFolder = UserStateLogFolder();
    if (!stateFolder.empty() && IsWritableFolder(stateFolder))
        return stateFolder + "/" + programName + ".log";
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
    explicit CZtRobotLogger(int folder)
        : m_highestLevel(DefaultHighestLevel), m_keptFiles(DefaultKeptFiles),
          m_filePath(ChooseLogFile(folder))
    {
        m_output = MakeOutput(m_keptFiles);
    }

    ~CZtRobotLogger() override
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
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
        std::lock_guard<std::mutex> lock(m_outputLock);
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
            std::lock_guard<std::mutex> lock(m_outputLock);
            output = m_output;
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
            auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                file, MaxFileBytes, static_cast<size_t>(keptFiles));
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

    std::atomic<int> m_highestLevel;
    std::mutex m_outputLock; // guards m_output and m_keptFiles
    int m_keptFiles;
    const std::string m_filePath;
    std::shared_ptr<spdlog::logger> m_output; // null when no file can be written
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
    *logger = new CZtRobotLogger(eZtRobotLogFolderProgram);
    return 0;
}

extern "C" ZTROBOT_LOG_API int ZtCreateRobotLoggerIn(int folder, IZtRobotLogger** logger)
{
    if (logger == nullptr || (folder != eZtRobotLogFolderProgram && folder != eZtRobotLogFolderUser))
        return -1;
    *logger = new CZtRobotLogger(folder);
    return 0;
}
