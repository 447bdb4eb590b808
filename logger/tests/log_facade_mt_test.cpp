/*
 * Runs the logging facade against the real logger library and reads its log file back. Fixture
 * tests delete the program's log file, call Init, set limit 4, print, then parse each line's level
 * and text; TearDown calls Destroy. The cases cover level filtering, cutting long texts to 1023
 * characters, whole lines from four concurrent writers, and Init counting, where only the last
 * Destroy unloads the library.
 */
#include <ZtRobotKernel/ZtRobotLogUtils.h>

#include "ZtPlatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string LogFilePath()
{
    const std::string exe = ZtPlatform::ExecutablePath();
    // For an executable a/b/robot this gives <exe dir>/logs/robot.log; find_last_of accepts either
    // slash, and with none npos + 1 wraps to 0.
    return ZtPlatform::ExecutableDir() + "/logs/" + exe.substr(exe.find_last_of("/\\") + 1) + ".log";
}

std::vector<std::string> LogLines()
{
    std::vector<std::string> lines;
    // A missing file leaves the stream failed, so the result is an empty vector.
    std::ifstream file(LogFilePath());
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The text after the "[time] [level] [thread] " prefix of every line with the given marker.
std::vector<std::string> TextsWith(const std::string& marker)
{
    std::vector<std::string> texts;
    for (const std::string& line : LogLines()) {
        if (line.find(marker) == std::string::npos)
            continue;
        // Moves past the third "] ", so "[t] [info] [7] hi" yields "hi".
        size_t cut = 0;
        for (int field = 0; field < 3; ++field)
            cut = line.find("] ", cut) + 2;
        texts.push_back(line.substr(cut));
    }
    return texts;
}

// True while the logger library file beside the executable is loaded in this process.
bool LoggerLibraryLoaded()
{
    return ZtPlatform::IsDynamicLibraryLoaded(ZtPlatform::ExecutableDir() + "/" +
                                              ZtPlatform::DynamicLibraryFileName("ZtRobotLog"));
}

struct LogFacade : ::testing::Test
{
    void SetUp() override
    {
        // Deleting the old file first means each test reads only its own lines.
        std::remove(LogFilePath().c_str());
        ASSERT_EQ(0, ZtRobotLogUtils::Init());
        // Limit 4 admits every level these tests print (1 to 3).
        ZtRobotLogUtils::SetLogParam(4, 4);
    }
    void TearDown() override { ZtRobotLogUtils::Destroy(); }
};

// Splits "[YYYY-MM-DD hh:mm:ss.mmm] [level] [thread] text" into level and text.
bool ParseLine(const std::string& line, std::string* level, std::string* text)
{
    int year, month, day, hour, minute, second, millisecond, thread;
    char levelName[32] = {};
    // %n is not counted in sscanf's return, so 9 conversions plus consumed >= 0 prove the whole
    // prefix matched.
    int consumed = -1;
    if (std::sscanf(line.c_str(), "[%4d-%2d-%2d %2d:%2d:%2d.%3d] [%31[a-z]] [%d] %n", &year, &month, &day,
                    &hour, &minute, &second, &millisecond, levelName, &thread, &consumed) != 9 ||
        consumed < 0)
        return false;
    *level = levelName;
    *text = line.substr(static_cast<size_t>(consumed));
    return true;
}

TEST_F(LogFacade, WritesFormattedLinesWithTimeAndLevel)
{
    // The checks below expect level 1 to be written as "error" and level 3 as "info".
    ZtRobotLogUtils::PrintLog(1, "Group %d Motor %d Not Support", 2, 8);
    ZtRobotLogUtils::PrintLog(3, "Send Cmd %d SubCmd %d", 3, 2100);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(2u, lines.size());
    std::string level, text;
    ASSERT_TRUE(ParseLine(lines[0], &level, &text)) << lines[0];
    EXPECT_EQ("error", level);
    EXPECT_EQ("Group 2 Motor 8 Not Support", text);
    ASSERT_TRUE(ParseLine(lines[1], &level, &text)) << lines[1];
    EXPECT_EQ("info", level);
    EXPECT_EQ("Send Cmd 3 SubCmd 2100", text);
}

TEST_F(LogFacade, LevelsAboveTheSetLimitAreNotWritten)
{
    // With limit 2, level 3 is dropped and level 2 kept; limit -1 then drops even level 1.
    ZtRobotLogUtils::SetLogParam(2, 4);
    ZtRobotLogUtils::PrintLog(3, "trace-hidden");
    ZtRobotLogUtils::PrintLog(2, "warning-shown");
    ZtRobotLogUtils::SetLogParam(-1, 4);
    ZtRobotLogUtils::PrintLog(1, "error-hidden");
    EXPECT_TRUE(TextsWith("hidden").empty());
    EXPECT_EQ(1u, TextsWith("warning-shown").size());
}

TEST_F(LogFacade, LongLinesAreDeliveredWholeUpTo1023Characters)
{
    struct Case
    {
        size_t length;
        size_t delivered;
    };
    // 1024 and 5000 show every text past 1023 characters arriving cut to 1023.
    const Case cases[] = {{1022, 1022}, {1023, 1023}, {1024, 1023}, {5000, 1023}};
    for (const Case& c : cases) {
        // The prefix "len1022:" is 8 characters, so with length - 8 fillers each text is exactly
        // length long.
        const std::string text = "len" + std::to_string(c.length) + ":" + std::string(c.length - 8, 'x');
        ZtRobotLogUtils::PrintLog(1, "%s", text.c_str());
        const std::vector<std::string> texts = TextsWith("len" + std::to_string(c.length) + ":");
        ASSERT_EQ(1u, texts.size()) << c.length;
        EXPECT_EQ(c.delivered, texts[0].size()) << c.length;
        EXPECT_EQ(text.substr(0, c.delivered), texts[0]);
    }
}

TEST_F(LogFacade, ConcurrentLinesArriveWhole)
{
    // Four threads of 200 lines must give 800 lines, all at level 3.
    constexpr int Threads = 4;
    constexpr int LinesPerThread = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < LinesPerThread; ++i)
                ZtRobotLogUtils::PrintLog(3, "concurrent writer %d line %d end", t, i);
        });
    for (auto& writer : writers)
        writer.join();
    const std::vector<std::string> texts = TextsWith("concurrent writer");
    ASSERT_EQ(static_cast<size_t>(Threads * LinesPerThread), texts.size());
    for (const std::string& text : texts) {
        int writer = -1, line = -1, consumed = -1;
        ASSERT_EQ(2,
                  std::sscanf(text.c_str(), "concurrent writer %d line %d end%n", &writer, &line, &consumed));
        // consumed equal to the size shows the text ends right after "end", with nothing from
        // another writer spliced in.
        ASSERT_EQ(text.size(), static_cast<size_t>(consumed)) << text;
    }
}

TEST(LogFacadeLifecycle, InitCountsAndTheLastDestroyUnloads)
{
    std::remove(LogFilePath().c_str());
    ASSERT_EQ(0, ZtRobotLogUtils::Init());
    // The second Init raises the count to 2, so the first Destroy below keeps the library loaded
    // and writing.
    ASSERT_EQ(0, ZtRobotLogUtils::Init());
    EXPECT_TRUE(LoggerLibraryLoaded());
    ZtRobotLogUtils::Destroy();
    ZtRobotLogUtils::PrintLog(1, "after one destroy");
    EXPECT_EQ(1u, TextsWith("after one destroy").size());

    ZtRobotLogUtils::Destroy();
    // The last Destroy unloads the library; later prints, and one more Destroy at count 0, must
    // write nothing.
    EXPECT_FALSE(LoggerLibraryLoaded());
    ZtRobotLogUtils::PrintLog(1, "after the last destroy");
    ZtRobotLogUtils::SetLogParam(4, 4);
    ZtRobotLogUtils::Destroy(); // harmless at a count of 0
    EXPECT_TRUE(TextsWith("after the last destroy").empty());

    // A later Init loads the library anew.
    ASSERT_EQ(0, ZtRobotLogUtils::Init());
    ZtRobotLogUtils::PrintLog(1, "loaded again");
    EXPECT_EQ(1u, TextsWith("loaded again").size());
    ZtRobotLogUtils::Destroy();
}

} // namespace
