#pragma once

// The log facade: forwards formatted lines to the outside logger library ZtRobotLog,
// loaded at run time. Without that library everything works and nothing is logged.

#include <ZtRobotKernel/ZtRobotObject.h>

// The object the outside logger library makes with its export
// int ZtCreateRobotLogger(IZtRobotLogger** logger) (0 = success). The facade destroys it
// through its virtual destructor and never calls AddRef/Release. Write must accept
// concurrent calls from any thread.
class ZTROBOT_KERNEL_API IZtRobotLogger : public IZtUnknown
{
  public:
    // Two logger settings; ZtRobotLog reads them as (highest level written, number of
    // rotated files kept).
    virtual void SetParam(int param1, int param2) = 0;
    // Writes one line at the given level.
    virtual void Write(int level, const char* text) = 0;
    // Whether lines of this level are written at all.
    virtual bool IsEnabled(int level) = 0;
};

// Signature of the logger library's entry point "ZtCreateRobotLogger".
typedef int (*ZtCreateRobotLoggerFunc)(IZtRobotLogger** logger);

// Levels the libraries use.
enum EZtRobotLogLevel
{
    eZtRobotLogError = 1,
    eZtRobotLogWarning = 2,
    eZtRobotLogTrace = 3,
    eZtRobotLogDebug = 4,
};

namespace ZtRobotLogUtils {

// Loads the logger library on the first successful call and counts calls. 0 success;
// -1 library or entry point missing; otherwise the nonzero code of ZtCreateRobotLogger.
// Init and Destroy are for one thread at start-up and shut-down.
ZTROBOT_KERNEL_API int Init();

// Passes both values to the logger's SetParam; nothing without a logger.
ZTROBOT_KERNEL_API void SetLogParam(int param1, int param2);

// Formats (printf rules) and writes one line if the logger accepts the level. Lines are
// cut to 1023 characters. Nothing is formatted for a disabled level. Any thread, but
// never concurrently with the Destroy that ends the logger.
ZTROBOT_KERNEL_API void PrintLog(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Undoes one successful Init; the last one destroys the logger and unloads the library.
ZTROBOT_KERNEL_API void Destroy();

} // namespace ZtRobotLogUtils
