/*
 * Tests the ZtRobotRegUtils value store and its auto-start entries. Values written with SetRegVal
 * come back from GetRegVal with their kind, a failed read leaves the caller's buffer untouched,
 * concurrent writers to different names lose none, and an auto-start entry is created, matched
 * exactly and removed. Before each test the fixture points HOME at a fresh temporary folder, so on
 * POSIX the store and the desktop files land under it, and the POSIX-only blocks check their file
 * modes and contents. A key is passed as a root path plus a subkey that starts with a backslash.
 */
#include <ZtRobotKernel/ZtRobotRegUtils.h>

#include <ZtRobotTestSupport/TestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace ZtRobotRegUtils;

namespace {

// The store and the auto-start folder live under a temporary home, never the user's. On
// Windows they are the current user's registry hive (the test runs in a Wine prefix of its
// own), and there are no files to look at.
class RegUtils : public ::testing::Test
{
  protected:
    // XDG_CONFIG_HOME is cleared as well because the store is expected under HOME/.config; a value
    // left over from the environment could point the configuration folder somewhere else.
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        m_home = m_temp.Path();
        ZtRobotTestSupport::SetEnv("HOME", m_home.c_str());
        ZtRobotTestSupport::SetEnv("XDG_CONFIG_HOME", nullptr);
    }

#ifndef _WIN32
    // Returns only the permission bits (masked with 0777) so they compare directly with values
    // such as 0600; a status error fails the expectation and names the path.
    unsigned Mode(const std::string& path) const
    {
        std::error_code error;
        const fs::perms perms = fs::status(path, error).permissions();
        EXPECT_FALSE(error) << path;
        return static_cast<unsigned>(perms) & 0777;
    }
#endif

    // Each test gets its own fixture and so its own temporary folder, and values stored by one
    // test never reach another.
    ZtRobotTestSupport::CZtTempDir m_temp{"zt-reg-test"};
    std::string m_home;
};

} // namespace

TEST_F(RegUtils, ValuesRoundTripWithTheirKind)
{
    uint32 number = 0xDEADBEEF;
    uint64 wide = 0x0123456789ABCDEFull;
    // The text holds a backslash, a tab, a newline, % and =, and the bytes hold 0, 0xFF and
    // control characters; a store kept as text has to carry all of them unchanged. sizeof(text)
    // counts the terminating zero.
    char text[] = "C:\\Program Files\\app\tline\nwith % and = signs";
    uint8 bytes[] = {0, 1, 0xFF, '\n', '\t', '%'};
    ASSERT_TRUE(SetRegVal("Vendor\\App", "\\Settings", "Number", ZT_REG_KEY_DWORD, &number, sizeof(number)));
    ASSERT_TRUE(SetRegVal("Vendor\\App", "\\Settings", "Wide", ZT_REG_KEY_QWORD, &wide, sizeof(wide)));
    ASSERT_TRUE(SetRegVal("Vendor\\App", "\\Settings", "Text", ZT_REG_KEY_STRING, text, sizeof(text)));
    ASSERT_TRUE(
        SetRegVal("Vendor\\App", "\\Settings", "Bytes\tName", ZT_REG_KEY_BINARY, bytes, sizeof(bytes)));
    // A null subkey with an empty name stores the key's unnamed value using the second 32-bit
    // kind; it is read back with an empty subkey, a null name and ZT_REG_KEY_DWORD.
    ASSERT_TRUE(SetRegVal("Vendor\\App", nullptr, "", ZT_REG_KEY_DWORD_ALT, &number, sizeof(number)));

#ifndef _WIN32
    // The store file must be 0600 and its folder 0700.
    const std::string store = m_home + "/.config/VaRARavov/Registry";
    EXPECT_EQ(Mode(store), 0600u);
    EXPECT_EQ(Mode(m_home + "/.config/VaRARavov"), 0700u);
#endif

    uint32 numberBack = 0;
    EXPECT_TRUE(
        GetRegVal("Vendor\\App", "\\Settings", "Number", ZT_REG_KEY_DWORD, &numberBack, sizeof(numberBack)));
    EXPECT_EQ(numberBack, number);
    numberBack = 0;
    // Both 32-bit kinds are one stored kind; key paths and names ignore case.
    EXPECT_TRUE(GetRegVal("VENDOR\\app\\settings", "", "number", ZT_REG_KEY_DWORD_ALT, &numberBack, 4));
    EXPECT_EQ(numberBack, number);
    uint64 wideBack = 0;
    EXPECT_TRUE(
        GetRegVal("Vendor\\App", "\\Settings", "Wide", ZT_REG_KEY_QWORD, &wideBack, sizeof(wideBack)));
    EXPECT_EQ(wideBack, wide);
    char textBack[sizeof(text)] = {};
    EXPECT_TRUE(
        GetRegVal("Vendor\\App", "\\Settings", "Text", ZT_REG_KEY_STRING, textBack, sizeof(textBack)));
    EXPECT_STREQ(textBack, text);
    uint8 bytesBack[sizeof(bytes)] = {};
    EXPECT_TRUE(GetRegVal("Vendor\\App", "\\Settings", "Bytes\tName", ZT_REG_KEY_BINARY, bytesBack,
                          sizeof(bytesBack)));
    EXPECT_EQ(std::memcmp(bytesBack, bytes, sizeof(bytes)), 0);
    numberBack = 0;
    EXPECT_TRUE(GetRegVal("Vendor\\App", "", nullptr, ZT_REG_KEY_DWORD, &numberBack, 4));

    // Overwriting keeps one value and may change its kind.
    uint32 second = 7;
    // "NUMBER" overwrites "Number" rather than adding a second value, because names ignore case.
    ASSERT_TRUE(SetRegVal("Vendor\\App", "\\Settings", "NUMBER", ZT_REG_KEY_DWORD, &second, 4));
    EXPECT_TRUE(GetRegVal("Vendor\\App", "\\Settings", "Number", ZT_REG_KEY_DWORD, &numberBack, 4));
    EXPECT_EQ(numberBack, 7u);
}

TEST_F(RegUtils, ReadsFailWithoutTouchingTheBuffer)
{
    uint32 number = 5;
    ASSERT_TRUE(SetRegVal("Vendor", "\\App", "Number", ZT_REG_KEY_DWORD, &number, sizeof(number)));
    char text[] = "a longer text";
    ASSERT_TRUE(SetRegVal("Vendor", "\\App", "Text", ZT_REG_KEY_STRING, text, sizeof(text)));

    struct Case
    {
        const char* key;
        const char* name;
        EZtRegKeyType kind;
        uint32 size;
    };
    // The third row fails on size: "a longer text" is stored as 14 bytes with its terminator, and
    // the buffer offered is 4. Kind 5 is outside the known kinds and is refused both here and by
    // SetRegVal below.
    const Case cases[] = {
        {"\\App", "Number", ZT_REG_KEY_STRING, 16}, // stored as a number
        {"\\App", "Number", ZT_REG_KEY_QWORD, 16},
        {"\\App", "Text", ZT_REG_KEY_STRING, 4}, // larger than the buffer
        {"\\App", "Missing", ZT_REG_KEY_DWORD, 16},
        {"\\Other", "Number", ZT_REG_KEY_DWORD, 16},
        {"\\App", "Number", static_cast<EZtRegKeyType>(5), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8 buffer[16];
        // Every byte is preset to 0xEE, so any partial copy made before a read fails shows up in
        // the loop that follows.
        std::memset(buffer, 0xEE, sizeof(buffer));
        EXPECT_FALSE(GetRegVal("Vendor", c.key, c.name, c.kind, buffer, c.size));
        for (uint8 b : buffer)
            ASSERT_EQ(b, 0xEE);
    }
    EXPECT_FALSE(SetRegVal("Vendor", "", "x", static_cast<EZtRegKeyType>(5), &number, 4));
}

TEST_F(RegUtils, ThreadsWritingDifferentValuesLoseNone)
{
    constexpr int kThreads = 4;
    constexpr uint32 kValuesPerThread = 10;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // Thread t writes ten names v<t>_<i> with value t*100 + i, so thread 2 writes v2_3 = 203.
        // All 40 must read back afterwards, which catches a writer that saves the store from a
        // copy taken before another thread's write.
        writers.emplace_back([t] {
            for (uint32 i = 0; i < kValuesPerThread; ++i) {
                uint32 value = static_cast<uint32>(t) * 100 + i;
                const std::string name = "v" + std::to_string(t) + "_" + std::to_string(i);
                SetRegVal("Vendor", "\\Many", name.c_str(), ZT_REG_KEY_DWORD, &value, 4);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    for (int t = 0; t < kThreads; ++t) {
        for (uint32 i = 0; i < kValuesPerThread; ++i) {
            uint32 value = 0;
            const std::string name = "v" + std::to_string(t) + "_" + std::to_string(i);
            ASSERT_TRUE(GetRegVal("Vendor", "\\Many", name.c_str(), ZT_REG_KEY_DWORD, &value, 4)) << name;
            EXPECT_EQ(value, static_cast<uint32>(t) * 100 + i);
        }
    }
}

TEST_F(RegUtils, AutoStartEntryIsADesktopFileComparedByteForByte)
{
    // The command includes an argument, so the exact-match checks below can drop it.
    const char* command = "/opt/robot/bin/ZtRobotHandControl --minimised";
    EXPECT_FALSE(IsEnableAutoRun("HandControl", command));
    ASSERT_TRUE(EnableAutoRun("HandControl", command, true));

#ifndef _WIN32
    const std::string desktop = m_home + "/.config/autostart/HandControl.desktop";
    EXPECT_EQ(Mode(desktop), 0600u);
    std::ifstream in(desktop);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file must carry the desktop-entry header and an Exec line holding the command unchanged
    // on a line of its own.
    EXPECT_NE(content.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(content.find(std::string("\nExec=") + command + "\n"), std::string::npos);
#endif

    EXPECT_TRUE(IsEnableAutoRun("HandControl", command));
    // Matching is byte for byte on the whole command: a change of case or a missing argument is
    // not a match, and neither is another entry name.
    EXPECT_FALSE(IsEnableAutoRun("HandControl", "/OPT/robot/bin/ZtRobotHandControl --minimised"));
    EXPECT_FALSE(IsEnableAutoRun("HandControl", "/opt/robot/bin/ZtRobotHandControl"));
    EXPECT_FALSE(IsEnableAutoRun("Other", command));

    EXPECT_TRUE(EnableAutoRun("HandControl", command, false));
    EXPECT_FALSE(IsEnableAutoRun("HandControl", command));
#ifndef _WIN32
    EXPECT_FALSE(fs::exists(desktop));
#endif
    // Disabling when no entry exists reports failure.
    EXPECT_FALSE(EnableAutoRun("HandControl", command, false)) << "nothing left to delete";

    // Names are file names and commands single lines.
    for (const char* badName : {"", ".", "..", "../../.bashrc", "a/b"})
        EXPECT_FALSE(EnableAutoRun(badName, command, true)) << badName;
    // A newline would start a second Exec line in the desktop file, so the command is refused.
    EXPECT_FALSE(EnableAutoRun("Injected", "true\nExec=evil", true));
    EXPECT_FALSE(EnableAutoRun(nullptr, command, true));
    EXPECT_FALSE(EnableAutoRun("x", nullptr, true));
    EXPECT_FALSE(IsEnableAutoRun(nullptr, command));
}
