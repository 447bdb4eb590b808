/*
 * Covers the kernel's file helpers against a fresh temporary folder per test: splitting paths at
 * either separator, case-blind wildcard matching, the work, profile and debug folders, numbered
 * file names for today, whole-file reads and writes, a recursive search by extension, and INI
 * values addressed as "Section/Entry". The TempFolder fixture supplies the root. Path builds
 * native paths under it, WriteText and ReadText move raw bytes, and Today rebuilds the name
 * MakeValidFile is expected to choose.
 */
#include <ZtRobotKernel/ZtRobotIniFileUtils.h>
#include <ZtRobotKernel/ZtRobotUtils.h>

#include "ZtPlatform.h"
#include "ZtPlatformFiles.h"

#include <ZtRobotTestSupport/TestSupport.h>

#include <gtest/gtest.h>

#include <ZtRobotTestSupport/TestSupport.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ZtRobotUtils;

namespace {

// The separator the utilities join paths with ('\\' on Windows).
constexpr char kSep[] = ZT_PLATFORM_SEPARATOR;

// relative ('/' between its parts) written with the system's separator.
std::string Native(std::string relative)
{
    // Lets every test spell relative paths with '/' while still comparing against the separator
    // the utilities themselves join with.
    std::replace(relative.begin(), relative.end(), '/', kSep[0]);
    return relative;
}

// A temporary folder that stands in for the user's home and data folders.
class TempFolder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Stops here if the temporary folder could not be made. With an empty root, Path would
        // yield names like "/x" at the top of the file system.
        ASSERT_FALSE(m_temp.Path().empty());
        m_root = m_temp.Path();
    }

    // Example: Path("sub/d.txt") is m_root, separator, "sub", separator, "d.txt", the same form
    // the utilities return, so the strings compare equal.
    std::string Path(const std::string& relative) const { return m_root + kSep + Native(relative); }

    void WriteText(const std::string& relative, const std::string& text) const
    {
        // Creates missing parent folders so nested names such as "sub/deeper/e.txt" can be written
        // in one call. Binary mode stops newline translation, so the file holds exactly the given
        // bytes.
        fs::create_directories(fs::path(Path(relative)).parent_path());
        std::ofstream(Path(relative), std::ios::binary) << text;
    }

    std::string ReadText(const std::string& relative) const
    {
        std::ifstream in(Path(relative), std::ios::binary);
        // Reads every byte up to the end of the file; a missing file yields an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    ZtRobotTestSupport::CZtTempDir m_temp{"zt-utils-test"};
    std::string m_root;
};

using PathUtils = TempFolder;
using IniUtils = TempFolder;

std::string Today(const char* prefix, int number, const char* extension)
{
    // Takes the local calendar date at the time of the call. tm_year counts from 1900 and tm_mon
    // from 0, hence the offsets, giving names of the form log_YYYY_MM_DD_2.txt.
    const std::tm local = ZtRobotTestSupport::LocalTime(std::time(nullptr));
    char name[64];
    std::snprintf(name, sizeof(name), "%s_%04d_%02d_%02d_%d.%s", prefix, local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, number, extension);
    return name;
}

} // namespace

TEST(PathNames, PureNameAndPathSplitAtTheLastSeparatorOfEitherKind)
{
    struct Case
    {
        const char* path;
        int result;
        const char* name;
        const char* folder;
    };
    // The split happens at whichever separator comes last. In "a/b\\c" that is the backslash, so
    // the name is "c" and the folder "a/b". A trailing separator leaves an empty name, and a path
    // with no separator fails with -1 in both functions.
    const Case cases[] = {
        {"C:\\Folder\\file.txt", 0, "file.txt", "C:\\Folder"},
        {"/home/user/file.txt", 0, "file.txt", "/home/user"},
        {"a/b\\c", 0, "c", "a/b"},
        {"folder/", 0, "", "folder"},
        {"/", 0, "", ""},
        {"file.txt", -1, nullptr, nullptr},
        {"", -1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char name[ZT_PATH_BUFFER_SIZE] = "untouched";
        char folder[ZT_PATH_BUFFER_SIZE] = "untouched";
        EXPECT_EQ(GetPureName(c.path, name), c.result);
        EXPECT_EQ(GetPurePath(c.path, folder), c.result);
        // The buffers start as "untouched", and they are only checked when the call succeeds.
        if (c.result == 0) {
            EXPECT_STREQ(name, c.name);
            EXPECT_STREQ(folder, c.folder);
        }
    }
    // A null path is refused with -1 even when the out buffer is null as well.
    EXPECT_EQ(GetPureName(nullptr, nullptr), -1);

    // A name that does not fit the buffer fails rather than overflow it.
    const std::string longPath = "/x/" + std::string(ZT_PATH_BUFFER_SIZE, 'n');
    char name[ZT_PATH_BUFFER_SIZE];
    // The name part alone is ZT_PATH_BUFFER_SIZE characters, one too many once the terminator is
    // counted, so the call fails and the buffer is left empty.
    EXPECT_EQ(GetPureName(longPath.c_str(), name), -1);
    EXPECT_STREQ(name, "");
}

TEST(PathNames, WildcardsFollowTheShellRulesWithoutRegardToCase)
{
    struct Case
    {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // Letters match regardless of case. '[' and ']' are literal, so "x[1].*" does not match
    // "x1.txt". A backslash is an ordinary character, and '*' also matches a leading dot. "*"
    // matches the empty name, while an empty pattern matches nothing else.
    const Case cases[] = {
        {"photo.JPG", "*.jpg", true},
        {"photo.jpg", "*.JPG", true},
        {"photo.jpeg", "*.jpg", false},
        {"a.b.jpg", "*.jpg", true},
        {".hidden.jpg", "*.jpg", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"x[1].txt", "x[1].*", true},
        {"x1.txt", "x[1].*", false},
        {"back\\slash", "back\\*", true},
        {"", "*", true},
        {"name", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
    EXPECT_FALSE(MatchWildcard(nullptr, "*"));
}

TEST_F(PathUtils, FoldersComeFromTheExecutableAndTheUserDataFolder)
{
    const std::string executableDir = ZtPlatform::ExecutableDir();
    EXPECT_EQ(GetWorkDir(), executableDir);
    char out[ZT_PATH_BUFFER_SIZE];
    MakeWorkFilePath("Profile.ini", out);
    EXPECT_EQ(out, executableDir + kSep + "Profile.ini");
    // A null out buffer is accepted.
    MakeWorkFilePath("x", nullptr); // a null out is allowed

#ifdef _WIN32
    // The user's local application-data folder (a Known Folder, not the environment's).
    const std::string profileDir = ZtPlatform::UserDataDir() + kSep + "VaRARavov";
    // Checked first: an empty data folder would make profileDir a bare separator plus the
    // subfolder name, and the comparison would prove nothing.
    ASSERT_NE(ZtPlatform::UserDataDir(), "");
    EXPECT_EQ(GetProfileDir(), profileDir);
    EXPECT_TRUE(fs::is_directory(GetProfileDir()));
#else
    // The data folder of a fresh home does not exist yet: it is made with the profile folder.
    const std::string profileDir = Path("home/.local/share/VaRARavov");
    // The named folder does not exist yet inside the temporary root, so GetProfileDir must create
    // the whole chain down to its own subfolder.
    ZtRobotTestSupport::SetEnv("XDG_DATA_HOME", Path("home/.local/share").c_str());
    EXPECT_EQ(GetProfileDir(), profileDir);
    EXPECT_TRUE(fs::is_directory(GetProfileDir()));
    ZtRobotTestSupport::SetEnv("XDG_DATA_HOME", Path("elsewhere").c_str());
    // Since the result is cached, this and the previous expectation hold only if nothing earlier
    // in the process called GetProfileDir.
    EXPECT_EQ(GetProfileDir(), profileDir) << "computed once";
    // Unsets the variable so later tests see the environment they started with.
    ZtRobotTestSupport::SetEnv("XDG_DATA_HOME", nullptr);
#endif
    MakeProfile("settings.ini", out);
    EXPECT_EQ(out, profileDir + kSep + "settings.ini");

    SetDebugDir(Path("logs").c_str());
    // A debug folder that was set is stored as given and used by MakeDebugFile, but not created.
    EXPECT_EQ(GetDebugDir(), Path("logs"));
    EXPECT_FALSE(fs::exists(Path("logs"))) << "a folder that was set is not created";
    MakeDebugFile("trace.txt", out);
    EXPECT_EQ(out, Path("logs/trace.txt"));

    const std::string debugDir = executableDir + kSep + "Debug";
    const bool hadDebug = fs::exists(debugDir);
    // An empty string switches back to the default "Debug" folder beside the executable, which is
    // created. hadDebug ensures that only a folder made by this test is removed.
    SetDebugDir("");
    EXPECT_EQ(GetDebugDir(), debugDir);
    EXPECT_TRUE(fs::is_directory(debugDir));
    if (!hadDebug)
        fs::remove(debugDir);

    // A result that does not fit its buffer is left empty, never written past the end.
    const std::string longName(ZT_PATH_BUFFER_SIZE, 'n');
    // Fills the buffer with 'z', so an empty string afterwards proves the call wrote a terminator
    // rather than leaving the buffer as it was.
    std::memset(out, 'z', sizeof(out));
    MakeDebugFile(longName.c_str(), out);
    EXPECT_STREQ(out, "");
}

TEST_F(PathUtils, ValidFileTakesTheFirstFreeNumberOfToday)
{
    char out[ZT_PATH_BUFFER_SIZE];
    // The chosen name is the lowest number n for which prefix_date_n.ext is not an existing file;
    // nothing is created.
    MakeValidFile(m_root.c_str(), "log", "txt", out);
    EXPECT_EQ(out, Path(Today("log", 0, "txt")));
    EXPECT_FALSE(fs::exists(out)) << "the file is not created";

    WriteText(Today("log", 0, "txt"), "x");
    WriteText(Today("log", 1, "txt"), "x");
    WriteText(Today("other", 2, "txt"), "x");
    // Trace: log_0 and log_1 exist, and other_2 has a different prefix, so the first free number
    // is 2.
    MakeValidFile(m_root.c_str(), "log", "txt", out);
    EXPECT_EQ(out, Path(Today("log", 2, "txt")));

    // A folder at the name does not count as taken.
    fs::create_directory(Path(Today("dir", 0, "bin")));
    MakeValidFile(m_root.c_str(), "dir", "bin", out);
    EXPECT_EQ(out, Path(Today("dir", 0, "bin")));

    // A null folder falls back to the work folder. rfind(..., 0) == 0 checks only that the result
    // starts with that folder plus "log_".
    MakeValidFile(nullptr, "log", "txt", out);
    EXPECT_EQ(std::string(out).rfind(std::string(GetWorkDir()) + kSep + "log_", 0), 0u);

    const std::string longFolder = m_root + "/" + std::string(ZT_PATH_BUFFER_SIZE, 'f');
    MakeValidFile(longFolder.c_str(), "log", "txt", out);
    // A folder too long for the buffer leaves the result empty.
    EXPECT_STREQ(out, "");
}

TEST_F(PathUtils, FilesAreReadAndWrittenWhole)
{
    const std::string file = Path("data.bin");
    // A NUL and a CR LF pair show that the bytes round-trip exactly: there is no stop at NUL and
    // no newline translation.
    const char bytes[] = {'a', '\0', '\r', '\n', 'z'};
    EXPECT_EQ(WriteFile(file.c_str(), bytes, sizeof(bytes)), 0);
    EXPECT_EQ(IsFileExist(file.c_str()), 0);
    EXPECT_EQ(GetFileSize(file.c_str()), sizeof(bytes));

    int size = 0;
    // Two-step protocol: a null buffer asks for the size, then a null size pointer reads into a
    // buffer the caller sized.
    EXPECT_EQ(ReadFile(file.c_str(), nullptr, &size), 0);
    ASSERT_EQ(size, static_cast<int>(sizeof(bytes)));
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '#');
    EXPECT_EQ(ReadFile(file.c_str(), buffer.data(), nullptr), 0);
    EXPECT_EQ(std::memcmp(buffer.data(), bytes, sizeof(bytes)), 0);
    // The buffer is one byte larger and pre-filled with '#', so an intact last byte shows ReadFile
    // writes exactly the file's size and adds no terminator.
    EXPECT_EQ(buffer.back(), '#');

    const char shorter[] = "xy";
    EXPECT_EQ(WriteFile(file.c_str(), shorter, 2), 0);
    EXPECT_EQ(ReadText("data.bin"), "xy") << "old content is replaced";

    WriteText("empty.bin", "");
    size = 77;
    // An empty file counts as a failure, and the size is left as it was.
    EXPECT_EQ(ReadFile(Path("empty.bin").c_str(), buffer.data(), &size), -1);
    EXPECT_EQ(size, 77);
    EXPECT_EQ(ReadFile(Path("missing").c_str(), nullptr, &size), -1);
    // A folder cannot be read as a file.
    EXPECT_EQ(ReadFile(m_root.c_str(), nullptr, &size), -1);

    EXPECT_EQ(IsFileExist(m_root.c_str()), -1) << "a folder is not a file";
    EXPECT_EQ(IsFileExist(Path("missing").c_str()), -1);
    EXPECT_EQ(IsFileExist(""), -1);
    EXPECT_EQ(IsFileExist(nullptr), -1);
    EXPECT_EQ(GetFileSize(m_root.c_str()), 0u);
    EXPECT_EQ(GetFileSize(nullptr), 0u);

    // A zero-length write is refused.
    EXPECT_EQ(WriteFile(file.c_str(), bytes, 0), -1);
    EXPECT_EQ(WriteFile(nullptr, bytes, 1), -1);
    EXPECT_EQ(WriteFile(file.c_str(), nullptr, 1), -1);
    // Missing parent folders are not created, so the write fails.
    EXPECT_EQ(WriteFile(Path("no/such/folder/f").c_str(), bytes, 1), -1) << "a failed write is reported";
}

TEST_F(PathUtils, FindFileWalksSubfoldersAndSkipsDotNames)
{
    // The search matches the extension regardless of case (b.TXT), descends through sub and
    // sub/deeper, and skips any file or folder whose name begins with '.'. A folder named
    // folder.txt is not returned.
    for (const char* file : {"a.txt", "b.TXT", "c.log", "sub/d.txt", "sub/deeper/e.txt", ".hidden.txt",
                             ".cache/f.txt", "sub/.g.txt"})
        WriteText(file, "x");
    fs::create_directory(Path("folder.txt"));

    std::vector<std::string> found{"kept"};
    // Results are appended, so "kept" must survive. Their order is unspecified, which is why both
    // lists are sorted before comparing.
    FindFile(m_root.c_str(), "txt", found);
    std::sort(found.begin(), found.end());
    const std::vector<std::string> expected = {Path("a.txt"), Path("b.TXT"), Path("sub/d.txt"),
                                               Path("sub/deeper/e.txt"), "kept"};
    std::vector<std::string> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(found, sortedExpected);

    found.clear();
    // A folder that does not exist adds nothing.
    FindFile(Path("missing").c_str(), "txt", found);
    EXPECT_TRUE(found.empty());
}

TEST_F(IniUtils, KeysNameTheSectionAndTheEntry)
{
    const std::string file = Path("settings.ini");
    WriteText("settings.ini", "; comment\n[Net]\nPort=8088\nHost = 127.0.0.1\nratio=2.5\nword=abc\nflag=0\n"
                              "a/b=slash entry\n[]\nbare=1\n[Back]\nx=7\n");

    struct IntCase
    {
        const char* key;
        int expected;
    };
    // Section and entry names match regardless of case, and either separator works. Missing parts,
    // no separator, an empty entry or a null key all give the default. "[]" is a section with an
    // empty name, reached as "/bare". A non-numeric value such as "abc" also gives the default.
    const IntCase intCases[] = {
        {"Net/Port", 8088}, {"net/PORT", 8088}, {"Net\\Port", 8088}, {"Net/missing", -3},
        {"Nope/Port", -3},  {"NetPort", -3},    {"Net/", -3},        {"/bare", 1},
        {"Back\\x", 7},     {"Net/word", -3},   {nullptr, -3},
    };
    for (const IntCase& c : intCases)
        EXPECT_EQ(ZtRobotIniFileUtils::GetIntValue(c.key, file.c_str(), -3), c.expected)
            << (c.key ? c.key : "(null)");

    // Only the first '/' separates: the entry keeps the rest.
    EXPECT_EQ(ZtRobotIniFileUtils::GetStringValue("Net/a/b", file.c_str(), "d"), "slash entry");
    // Spaces around '=' are trimmed. A missing entry with a null default gives an empty string.
    EXPECT_EQ(ZtRobotIniFileUtils::GetStringValue("Net/Host", file.c_str(), nullptr), "127.0.0.1");
    EXPECT_EQ(ZtRobotIniFileUtils::GetStringValue("Net/none", file.c_str(), nullptr), "");
    EXPECT_EQ(ZtRobotIniFileUtils::GetStringValue("bad", file.c_str(), "fallback"), "fallback");

    EXPECT_FLOAT_EQ(ZtRobotIniFileUtils::GetFloatValue("Net/ratio", file.c_str(), 1.0f), 2.5f);
    // Unlike the integer getter, the float getter turns the non-numeric "abc" into 0.0 instead of
    // returning the default.
    EXPECT_FLOAT_EQ(ZtRobotIniFileUtils::GetFloatValue("Net/word", file.c_str(), 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(ZtRobotIniFileUtils::GetFloatValue("Net/none", file.c_str(), 1.5f), 1.5f);
    EXPECT_FALSE(ZtRobotIniFileUtils::GetBoolValue("Net/flag", file.c_str(), true));
    // "0" reads as false and 8088 as true; a missing entry gives the default.
    EXPECT_TRUE(ZtRobotIniFileUtils::GetBoolValue("Net/Port", file.c_str(), false));
    EXPECT_TRUE(ZtRobotIniFileUtils::GetBoolValue("Net/none", file.c_str(), true));
    EXPECT_EQ(ZtRobotIniFileUtils::GetShortValue("Net/Port", file.c_str(), 0), 8088);
    EXPECT_EQ(ZtRobotIniFileUtils::GetShortValue("Net/none", file.c_str(), -2), -2);
}

TEST_F(IniUtils, ShortValuesKeepTheLowSixteenBitsAndStringsAreCut)
{
    const std::string file = Path("values.ini");
    ASSERT_EQ(ZtRobotIniFileUtils::SetIntValue("S/big", file.c_str(), 70000), 0);
    // Only the low 16 bits are kept. 70000 is 0x11170, and 0x1170 is 4464.
    EXPECT_EQ(ZtRobotIniFileUtils::GetShortValue("S/big", file.c_str(), 0),
              static_cast<int16>(70000 & 0xFFFF));
    const std::string longValue(400, 'v');
    ASSERT_EQ(ZtRobotIniFileUtils::SetStringValue("S/long", file.c_str(), longValue.c_str()), 0);
    // 400 characters are written, but only 255 come back.
    EXPECT_EQ(ZtRobotIniFileUtils::GetStringValue("S/long", file.c_str(), nullptr), std::string(255, 'v'));
}

TEST_F(IniUtils, WritesCreateSectionsAndKeepTheRestOfTheFile)
{
    const std::string file = Path("settings.ini");
    WriteText("settings.ini", "; keep me\n[Net]\nPort=1\nOther=x\n");

    // Names match regardless of case, so "net/port" overwrites the existing Port rather than
    // adding a new entry. The Flags section does not exist yet and is created.
    EXPECT_EQ(ZtRobotIniFileUtils::SetIntValue("net/port", file.c_str(), -42), 0);
    EXPECT_EQ(ZtRobotIniFileUtils::SetBoolValue("Flags/on", file.c_str(), true), 0);
    EXPECT_EQ(ZtRobotIniFileUtils::SetStringValue("Flags\\name", file.c_str(), "hello world"), 0);
    EXPECT_EQ(ZtRobotIniFileUtils::GetIntValue("Net/Port", file.c_str(), 0), -42);
    EXPECT_TRUE(ZtRobotIniFileUtils::GetBoolValue("Flags/on", file.c_str(), false));
    EXPECT_EQ(ZtRobotIniFileUtils::GetStringValue("flags/NAME", file.c_str(), nullptr), "hello world");
    EXPECT_EQ(ZtRobotIniFileUtils::GetStringValue("Net/Other", file.c_str(), nullptr), "x");
    // Lines the writes did not touch, comments included, stay in the file.
    EXPECT_NE(ReadText("settings.ini").find("; keep me"), std::string::npos);

    struct BadWrite
    {
        const char* key;
        const char* value;
    };
    // A key or value containing a line break, or a key containing ']', could close a section
    // header or start new lines, so each is refused. So are a missing separator, an empty entry
    // and null arguments.
    const BadWrite bad[] = {
        {"NoSeparator", "1"},
        {"Net/", "1"},
        {nullptr, "1"},
        {"Net/x", nullptr},
        // Line breaks would plant extra entries or sections in the file.
        {"Net/x", "1\n[Evil]\nk=v"},
        {"Net/x\ny", "1"},
        {"Net]x/y", "1"},
    };
    const std::string before = ReadText("settings.ini");
    for (const BadWrite& b : bad)
        EXPECT_EQ(ZtRobotIniFileUtils::SetStringValue(b.key, file.c_str(), b.value), -1)
            << (b.key ? b.key : "(null)");
    EXPECT_EQ(ZtRobotIniFileUtils::SetIntValue("NoSeparator", file.c_str(), 1), -1);
    // Every rejected write leaves the file byte-for-byte unchanged.
    EXPECT_EQ(ReadText("settings.ini"), before);

    // A missing folder is not created, so the write fails.
    EXPECT_EQ(ZtRobotIniFileUtils::SetIntValue("A/b", Path("no/such/dir/x.ini").c_str(), 1), -1);
}
