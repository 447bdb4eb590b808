#pragma once

/// @file
/// The log facade: forwards formatted lines to the outside logger library ZtRobotLog,
/// loaded at run time. Without that library everything works and nothing is logged.

#include <ZtRobotKernel/ZtRobotObject.h>

/// The object the outside logger library makes with its export
/// int ZtCreateRobotLogger(IZtRobotLogger** logger) (0 = success). The facade destroys it
/// through its virtual destructor and never calls AddRef/Release. Write must accept
/// concurrent calls from any thread.
class ZTROBOT_KERNEL_API IZtRobotLogger : public IZtUnknown
{
  public:
    /// Two logger settings.
    /// @param param1 for ZtRobotLog: the highest level written.
    /// @param param2 for ZtRobotLog: the number of rotated files kept.
    virtual void SetParam(int param1, int param2) = 0;
    /// Writes one line. Any thread, concurrently.
    /// @param level the line's level (EZtRobotLogLevel).
    /// @param text the zero-terminated line, valid during the call.
    virtual void Write(int level, const char* text) = 0;
    /// Any thread.
    /// @param level a level (EZtRobotLogLevel).
    /// @return whether lines of this level are written at all.
    virtual bool IsEnabled(int level) = 0;
};

/// Signature of the logger library's entry point "ZtCreateRobotLogger".
typedef int (*ZtCreateRobotLoggerFunc)(IZtRobotLogger** logger);

/// Where the logger library keeps its file.
enum EZtRobotLogFolder
{
    /// Beside the program, unless the program's folder is a system folder or cannot be
    /// written: then the user's state folder. What ZtCreateRobotLogger does.
    eZtRobotLogFolderProgram = 0,
    /// The user's state folder, always: for hosts whose program is not theirs (an interpreter).
    eZtRobotLogFolderUser = 1,
};

/// Signature of the logger library's optional entry point "ZtCreateRobotLoggerIn": as
/// ZtCreateRobotLogger, with the folder (an EZtRobotLogFolder) to keep the file in.
typedef int (*ZtCreateRobotLoggerInFunc)(int folder, IZtRobotLogger** logger);

/// Signature of the logger library's optional entry point "ZtCreateRobotLoggerAt": as
/// ZtCreateRobotLoggerIn, with a folder chosen by the user (directory, null or "" for none),
/// which comes before the folder rule when it can be written.
typedef int (*ZtCreateRobotLoggerAtFunc)(int folder, const char* directory, IZtRobotLogger** logger);

/// The environment variable that names the folder for the log files, for every program that
/// logs through the facade; a folder given with SetLogDirectory comes first.
#define ZTROBOT_LOG_DIR_VARIABLE "ZTROBOT_LOG_DIR"

/// A host's own reader of the lines (see SetLineReader): level and text of one line, on the
/// thread that wrote it. Must not wait, and must not write log lines itself.
typedef void (*ZtRobotLogLineReader)(void* context, int level, const char* text);

/// Levels the libraries use.
enum EZtRobotLogLevel
{
    eZtRobotLogError = 1,   ///< failures
    eZtRobotLogWarning = 2, ///< things that went on, but not as they should
    eZtRobotLogTrace = 3,   ///< what the libraries do (requests, starts, stops)
    eZtRobotLogDebug = 4,   ///< detail for finding faults
};

namespace ZtRobotLogUtils {

/// Loads the logger library on the first successful call and counts calls.
/// Init and Destroy are for one thread at start-up and shut-down.
/// @return 0 success; -1 library or entry point missing; otherwise the nonzero code of
///         ZtCreateRobotLogger.
ZTROBOT_KERNEL_API int Init();

/// Passes both values to the logger's SetParam; nothing without a logger. Any thread.
/// @param param1 see IZtRobotLogger::SetParam.
/// @param param2 see IZtRobotLogger::SetParam.
ZTROBOT_KERNEL_API void SetLogParam(int param1, int param2);

/// Formats (printf rules) and writes one line if the logger accepts the level, and hands it
/// to the line reader if its level is wanted there. Lines are cut to 1023 characters.
/// Nothing is formatted for a level neither wants. Any thread, but
/// never concurrently with the Destroy that ends the logger.
/// @param level the line's level (EZtRobotLogLevel).
/// @param format a printf format, followed by its arguments.
ZTROBOT_KERNEL_API void PrintLog(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/// Undoes one successful Init; the last one destroys the logger and unloads the library.
ZTROBOT_KERNEL_API void Destroy();

/// Which folder the logger keeps its file in (an EZtRobotLogFolder), asked for when Init
/// loads the logger; a logger already made keeps its file. A logger library without the entry
/// point "ZtCreateRobotLoggerIn" is made with ZtCreateRobotLogger as before. Call it before
/// Init, from the thread that calls Init.
/// @param folder an EZtRobotLogFolder.
ZTROBOT_KERNEL_API void SetLogFolder(int folder);

/// The folder the user chose for the log files (a program's --log-dir option), made if
/// missing; null or "" for none. It comes before ZTROBOT_LOG_DIR and the folder rule; a
/// folder that cannot be written is passed over for them. Asked for when Init loads the
/// logger. Call it before Init, from the thread that calls Init.
/// @param directory the folder (copied), or null.
ZTROBOT_KERNEL_API void SetLogDirectory(const char* directory);

/// Hands every line of level 0..highestLevel to reader as well, whether or not a logger is
/// loaded (a negative highestLevel hands none). reader and context must stay valid until
/// the process ends: PrintLog may still be calling an earlier pair while another is set.
/// Any thread.
/// @param reader the host's function, or null to stop.
/// @param context passed to reader with each line.
/// @param highestLevel the highest level handed on.
ZTROBOT_KERNEL_API void SetLineReader(ZtRobotLogLineReader reader, void* context, int highestLevel);

/// Changes only the highest level handed to the reader set by SetLineReader. Any thread.
/// @param highestLevel the highest level handed on; negative for none.
ZTROBOT_KERNEL_API void SetLineReaderLevel(int highestLevel);

} // namespace ZtRobotLogUtils
