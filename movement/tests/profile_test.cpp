// Profile.ini: the INI reader and writer behind it, the settings with their defaults,
// the 15-character server limit and the motor filter.

#include "LinkTestSupport.h"

#include <ZtRobotTestSupport/ChildProcess.h>
#include <ZtRobotTestSupport/TestSupport.h>

#include "profile/ZtRobotMovementProfile.h"

#include "ZtPlatform.h"
#include "ZtPlatformFiles.h"
#include "ZtPlatformProfile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace LinkTest;

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PrivateProfile, ReadsLikeThePlatformProfileFunctions)
{
    ZtRobotTestSupport::CZtTempDir folder;
    const std::string path = folder.File("test.ini");
    WriteText(path, "\xEF\xBB\xBF; comment\r\n"
                    "[NetWork]\r\n"
                    "  Server = 127.0.0.1  \r\n"
                    "Port=9000abc\r\n"
                    "[global]\n"
                    "EnableMotorInfo=-12\n"
                    "Empty=\n"
                    "Words=none\n"
                    "Quoted=\"a b\"\n");
    char buffer[16];
    const struct
    {
        const char* section;
        const char* key;
        const char* expected;
    } strings[] = {
        {"network", "SERVER", "127.0.0.1"}, {"Global", "Quoted", "a b"},   {"Global", "Empty", ""},
        {"Global", "Missing", "dflt"},      {"Nowhere", "Server", "dflt"},
    };
    for (const auto& c : strings) {
        ZtPlatform::GetProfileString(c.section, c.key, "dflt", buffer, sizeof(buffer), path.c_str());
        EXPECT_STREQ(buffer, c.expected) << c.section << "/" << c.key;
    }
    EXPECT_EQ(ZtPlatform::GetProfileString("Global", "Words", "", buffer, 3, path.c_str()), 2u);
    EXPECT_STREQ(buffer, "no");

    EXPECT_EQ(ZtPlatform::GetProfileInt("NetWork", "Port", 1, path.c_str()), 9000);
    EXPECT_EQ(ZtPlatform::GetProfileInt("Global", "EnableMotorInfo", 1, path.c_str()), -12);
    EXPECT_EQ(ZtPlatform::GetProfileInt("Global", "Words", 77, path.c_str()), 77);
    EXPECT_EQ(ZtPlatform::GetProfileInt("Global", "Missing", 78, path.c_str()), 78);
    EXPECT_EQ(ZtPlatform::GetProfileInt("Global", "Port", 79, folder.File("absent.ini").c_str()), 79);
}

TEST(PrivateProfile, WritesKeepOtherLinesAndReplaceTheFileWhole)
{
    ZtRobotTestSupport::CZtTempDir folder;
    const std::string path = folder.File("w.ini");
    WriteText(path, "; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
    ASSERT_TRUE(ZtPlatform::WriteProfileString("a", "X", "10", path.c_str()));
    ASSERT_TRUE(ZtPlatform::WriteProfileString("A", "z", "3", path.c_str()));
    ASSERT_TRUE(ZtPlatform::WriteProfileString("C", "w", "4", path.c_str()));
    ASSERT_TRUE(ZtPlatform::WriteProfileString("B", "y", nullptr, path.c_str()));
    EXPECT_EQ(ReadText(path), "; keep me\n[A]\nX=10\nz=3\n\n[B]\n[C]\nw=4\n");
    ASSERT_TRUE(ZtPlatform::WriteProfileString("B", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(ReadText(path), "; keep me\n[A]\nX=10\nz=3\n\n[C]\nw=4\n");

    const std::string fresh = folder.File("new.ini");
    ASSERT_TRUE(ZtPlatform::WriteProfileString("S", "k", "v", fresh.c_str()));
    EXPECT_EQ(ReadText(fresh), "[S]\nk=v\n");
    EXPECT_FALSE(ZtPlatform::WriteProfileString("S", "k", "v", folder.File("no/such/dir.ini").c_str()));
}

// Profile.ini beside this test program, always pointing at the loopback address; the
// shipped loopback profile is put back afterwards.
class ProfileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        path = ZtRobotMovementProfile::DefaultProfilePath();
        original = ReadText(path);
    }
    void TearDown() override { WriteText(path, original); }

    std::string path;
    std::string original;
};

TEST_F(ProfileTest, ReadsServerPortAndMotorFilterBesideTheExecutable)
{
    WriteText(path, "[NetWork]\nServer=127.0.0.1\nPort=9000\n"
                    "[Global]\nEnableMotorInfo=1\nMotorCount=2\n"
                    "[Motor0]\nGroupId=1\nMotorId=8\n[Motor1]\nGroupId=3\nMotorId=2\n");
    ZtRobotMovementProfile::Read();
    const auto& settings = ZtRobotMovementProfile::Settings();
    EXPECT_STREQ(settings.Server, "127.0.0.1");
    EXPECT_EQ(settings.Port, 9000u);
    EXPECT_EQ(settings.EnableMotorInfo, 1);
    const struct
    {
        int32 group;
        int32 motor;
        bool supported;
    } cases[] = {{1, 8, true}, {0, 0, true}, {0, 200, true}, {3, 2, true}, {2, 8, false}, {1, 2, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ZtRobotMovementProfile::IsSupported(c.group, c.motor), c.supported)
            << c.group << "/" << c.motor;

    // A second start appends the same pairs again and still filters the same way.
    const size_t pairs = settings.Motors.size();
    ZtRobotMovementProfile::Read();
    EXPECT_EQ(settings.Motors.size(), pairs + 2);
    EXPECT_FALSE(ZtRobotMovementProfile::IsSupported(2, 8));

    // No listed units (count 0 or negative): only the controller gets through.
    for (const char* count : {"0", "-3"}) {
        ZtRobotTestSupport::CZtTempDir folder;
        const std::string other = folder.File("Profile.ini");
        WriteText(other,
                  std::string("[NetWork]\nServer=127.0.0.1\n[Global]\nEnableMotorInfo=1\nMotorCount=") +
                      count + "\n");
        const size_t before = settings.Motors.size();
        ZtRobotMovementProfile::ReadFrom(other.c_str());
        EXPECT_EQ(settings.Motors.size(), before) << count;
        EXPECT_TRUE(ZtRobotMovementProfile::IsSupported(0, 1));
    }

    // Switched off: everything passes.
    WriteText(path, "[NetWork]\nServer=127.0.0.1\n[Global]\nEnableMotorInfo=0\n");
    ZtRobotMovementProfile::Read();
    EXPECT_TRUE(ZtRobotMovementProfile::IsSupported(2, 8));
}

// Beside the program first, then the user's configuration folder, then the system's.
TEST(ProfileSearch, BesideTheProgramThenTheUsersThenTheSystems)
{
#ifdef _WIN32
    // The user's local application data (%LOCALAPPDATA%), where the installer puts it; the
    // folder is the system's known folder, not a variable a test could point elsewhere.
    const std::string local = ZtPlatform::UserDataDir();
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(ZtRobotMovementProfile::ProfileSearchPaths(),
              (std::vector<std::string>{ZtRobotMovementProfile::DefaultProfilePath(),
                                        local + "\\ZentorRobot\\Profile.ini"}));
#else
    ZtRobotTestSupport::CZtTempDir folder;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old != nullptr ? old : "";
    ZtRobotTestSupport::SetEnv("XDG_CONFIG_HOME", folder.Path().c_str());
    const std::vector<std::string> paths = ZtRobotMovementProfile::ProfileSearchPaths();
    const std::string user = folder.Path() + "/ZentorRobot/Profile.ini";
    EXPECT_EQ(paths, (std::vector<std::string>{ZtRobotMovementProfile::DefaultProfilePath(), user,
                                               "/etc/ztrobot/Profile.ini"}));
    // The test program has its own Profile.ini beside it, which wins over the user's.
    ASSERT_TRUE(std::filesystem::create_directories(folder.Path() + "/ZentorRobot"));
    WriteText(user, "[NetWork]\nServer=127.0.0.1\nPort=9001\n");
    EXPECT_EQ(ZtRobotMovementProfile::FindProfile(), ZtRobotMovementProfile::DefaultProfilePath());
    ZtRobotTestSupport::SetEnv("XDG_CONFIG_HOME", old != nullptr ? saved.c_str() : nullptr);
#endif
}

// The child of AnInstalledProgramMakesTheUsersProfileOnItsFirstStart: this program copied
// into an installation's layout, printing the profile it finds.
constexpr char kFindChildVariable[] = "ZTROBOT_PROFILE_TEST_FIND";

TEST(ProfileSearchChild, PrintsTheProfileFound)
{
    if (std::getenv(kFindChildVariable) == nullptr)
        GTEST_SKIP()
            << "the child of ProfileSearch.AnInstalledProgramMakesTheUsersProfileOnItsFirstStart, run by it";
    std::printf("profile: %s\n", ZtRobotMovementProfile::FindProfile().c_str());
}

// An installed program (bin/, with the installation's template in share/ZtRobot/ and no
// Profile.ini beside it) that finds no profile anywhere makes the user's from the template
// on its first start, for the user alone, and later starts read that one as the user left it.
TEST(ProfileSearch, AnInstalledProgramMakesTheUsersProfileOnItsFirstStart)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "the user's folder is the system's known folder, which a test cannot point elsewhere; the "
           "installer check shows it on Windows";
#else
    if (std::filesystem::exists("/etc/ztrobot/Profile.ini"))
        GTEST_SKIP() << "this machine has a system profile, which an installed program finds first";
    ZtRobotTestSupport::CZtTempDir folder;
    const std::string bin = folder.Path() + "/bin";
    const std::string program = bin + "/profile_child";
    const std::string templateText =
        "; the installation's template\n[NetWork]\nServer=127.0.0.1\nPort=9002\n";
    ASSERT_TRUE(std::filesystem::create_directories(bin));
    ASSERT_TRUE(std::filesystem::create_directories(folder.Path() + "/share/ZtRobot"));
    std::filesystem::copy_file(ZtPlatform::ExecutablePath(), program);
    WriteText(folder.Path() + "/share/ZtRobot/Profile.ini", templateText);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old != nullptr ? old : "";
    ZtRobotTestSupport::SetEnv("XDG_CONFIG_HOME", (folder.Path() + "/config").c_str());
    ZtRobotTestSupport::SetEnv(kFindChildVariable, "1");
    const std::string user = folder.Path() + "/config/ZentorRobot/Profile.ini";
    const std::string output = folder.Path() + "/output.txt";
    const std::vector<std::string> run = {program, "--gtest_filter=ProfileSearchChild.*"};

    EXPECT_EQ(ZtRobotTestSupport::RunProgram(run, output), 0) << ReadText(output);
    EXPECT_NE(ReadText(output).find("profile: " + user + "\n"), std::string::npos) << ReadText(output);
    EXPECT_EQ(ReadText(user), templateText);
    EXPECT_EQ(std::filesystem::status(user).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The user's edit stays: the template is only for a user who has none.
    WriteText(user, "[NetWork]\nServer=127.0.0.1\nPort=9003\n");
    EXPECT_EQ(ZtRobotTestSupport::RunProgram(run, output), 0) << ReadText(output);
    EXPECT_NE(ReadText(output).find("profile: " + user + "\n"), std::string::npos) << ReadText(output);
    EXPECT_EQ(ReadText(user), "[NetWork]\nServer=127.0.0.1\nPort=9003\n");

    ZtRobotTestSupport::SetEnv(kFindChildVariable, nullptr);
    ZtRobotTestSupport::SetEnv("XDG_CONFIG_HOME", old != nullptr ? saved.c_str() : nullptr);
#endif
}

TEST_F(ProfileTest, MissingKeysGiveDefaults)
{
    ZtRobotTestSupport::CZtTempDir folder;
    const std::string noServer = folder.File("Profile.ini");
    WriteText(noServer, "[NetWork]\nPort=9000\n");
    ZtRobotMovementProfile::ReadFrom(noServer.c_str());
    const auto& settings = ZtRobotMovementProfile::Settings();
    EXPECT_STREQ(settings.Server, ZtRobotMovementProfile::kDefaultServer);
    EXPECT_EQ(settings.Port, 9000u);
    EXPECT_EQ(settings.Refusal, "");

    ZtRobotMovementProfile::ReadFrom(folder.File("absent.ini").c_str());
    EXPECT_EQ(settings.Port, ZtRobotMovementProfile::kDefaultPort);
    EXPECT_EQ(settings.EnableMotorInfo, 0);
}

// A profile the caller names is the caller's word on where the controller is: without
// [NetWork] Server and Port (a file of another kind, one with the keys missing) or when it is not
// there, it is refused, never taken for the built-in address.
TEST_F(ProfileTest, ANamedProfileMustNameTheController)
{
    ZtRobotTestSupport::CZtTempDir folder;
    const struct
    {
        const char* what;
        const char* content; // null: no file
        const char* refusalHas;
    } cases[] = {
        {"a CSV file", "time,a1,a2\n0,10,20\n", "no [NetWork] section with Server and Port"},
        {"no Port", "[NetWork]\nServer=127.0.0.1\n", "no [NetWork] section with Server and Port"},
        {"no Server", "[NetWork]\nPort=9000\n", "no [NetWork] section with Server and Port"},
        {"an empty file", "", "no [NetWork] section with Server and Port"},
        {"no file", nullptr, "not there"},
    };
    const auto& settings = ZtRobotMovementProfile::Settings();
    for (const auto& c : cases) {
        const std::string path = folder.File(std::string(c.what).replace(1, 1, "_") + ".ini");
        if (c.content != nullptr)
            WriteText(path, c.content);
        ZtRobotMovementProfile::ReadFrom(path.c_str(), true);
        EXPECT_STREQ(settings.Server, "") << c.what;
        EXPECT_EQ(settings.Port, 0u) << c.what;
        EXPECT_NE(settings.Refusal.find(c.refusalHas), std::string::npos)
            << c.what << ": " << settings.Refusal;
    }
    const std::string good = folder.File("good.ini");
    WriteText(good, "[NetWork]\nServer=127.0.0.1\nPort=9004\n");
    ZtRobotMovementProfile::ReadFrom(good.c_str(), true);
    EXPECT_EQ(settings.Refusal, "");
    EXPECT_EQ(settings.Port, 9004u);
}

// Both values are checked whole: one that is not exactly one host's address and a port of
// 1..65535 is refused with its text, never cut or read up to its first non-digit.
TEST_F(ProfileTest, ServerAndPortAreCheckedWhole)
{
    struct Case
    {
        const char* network;
        const char* server; // what is kept; "" when refused
        uint32 port;
        const char* refusalHas;
    };
    const Case cases[] = {
        {"Server=127.0.0.1\nPort=1", "127.0.0.1", 1, ""},
        {"Server=127.1.2.3\nPort=65535", "127.1.2.3", 65535, ""},
        {"Server=127.100.100.1001\nPort=8088", "", 0, "Server=\"127.100.100.1001\""},
        {"Server=255.255.255.2551\nPort=8088", "", 0, "Server=\"255.255.255.2551\""},
        {"Server=127.000.000.0011234\nPort=8088", "", 0, "Server="},
        {"Server=0.0.0.0\nPort=8088", "", 0, "Server=\"0.0.0.0\""},
        {"Server=255.255.255.255\nPort=8088", "", 0, "one host"},
        {"Server=239.1.1.1\nPort=8088", "", 0, "one host"},
        {"Server=127.0.0.1\nPort=70000", "", 0, "Port=\"70000\""},
        {"Server=127.0.0.1\nPort=-1", "", 0, "Port=\"-1\""},
        {"Server=127.0.0.1\nPort=8x", "", 0, "Port=\"8x\""},
        {"Server=127.0.0.1\nPort=0", "", 0, "1 to 65535"},
        {"Server=127.0.0.1\nPort=", "", 0, "Port=\"\""},
        {"Server=127.0.0.1\nPort=+80", "", 0, "Port=\"+80\""},
        {"Server=127.0.0.1\nPort=0x50", "", 0, "Port=\"0x50\""},
        // A comment behind blanks is the reader's; one that runs into the value is not.
        {"Server=127.0.0.1\nPort=5000 ; the lab's controller", "127.0.0.1", 5000, ""},
        {"Server=127.0.0.2\t# bench 2\nPort=5001\t", "127.0.0.2", 5001, ""},
        {"Server=127.0.0.1\nPort=5000;x", "", 0, "Port=\"5000;x\""},
        {"Server=127.0.0.1\nPort= ; no port", "", 0, "Port=\"\""},
    };
    const auto& settings = ZtRobotMovementProfile::Settings();
    for (const Case& c : cases) {
        WriteText(path, std::string("[NetWork]\n") + c.network + "\n");
        ZtRobotMovementProfile::Read();
        EXPECT_STREQ(settings.Server, c.server) << c.network;
        EXPECT_EQ(settings.Port, c.port) << c.network;
        if (*c.refusalHas == '\0')
            EXPECT_EQ(settings.Refusal, "") << c.network;
        else
            EXPECT_NE(settings.Refusal.find(c.refusalHas), std::string::npos) << settings.Refusal;
    }
}

// The text as UTF-16 with its byte-order mark (the characters here are all below U+0100 or
// given as pairs of bytes already).
std::string Utf16(const std::string& latin, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : latin) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

// Every form an editor saves a profile in is read (Notepad's "Unicode" is UTF-16 LE), and a
// rewrite keeps that form; a file that is there but cannot be read or decoded is refused,
// never taken for one without an address.
TEST_F(ProfileTest, ReadsEveryEncodingAndRefusesWhatCannotBeDecoded)
{
    const std::string text = "; \xB2\xE2\xCA\xD4\r\n[NetWork]\r\nServer=127.0.0.1\r\nPort=9002\r\n";
    const std::string plain = "[NetWork]\r\nServer=127.0.0.1\r\nPort=9002\r\n";
    const struct
    {
        const char* form;
        std::string content;
        bool readable;
    } cases[] = {
        {"UTF-8", "; \xE6\xB5\x8B\xE8\xAF\x95\n" + plain, true},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + plain, true},
        {"ANSI code page", text, true},
        {"UTF-16 LE", Utf16(plain, false), true},
        {"UTF-16 BE", Utf16(plain, true), true},
        {"UTF-16 LE, a Chinese comment", Utf16(plain, false) + std::string(";\0\x4B\x6D\r\0\n\0", 8), true},
        {"UTF-16 without its mark", Utf16(plain, false).substr(2), false},
        {"UTF-16 of odd length", Utf16(plain, false) + "x", false},
        {"UTF-16 with a lone surrogate", Utf16(plain, false) + std::string("\x00\xD8", 2), false},
    };
    ZtRobotTestSupport::CZtTempDir folder;
    const std::string file = folder.File("Profile.ini");
    const auto& settings = ZtRobotMovementProfile::Settings();
    for (const auto& c : cases) {
        WriteText(file, c.content);
        ZtRobotMovementProfile::ReadFrom(file.c_str());
        if (c.readable) {
            EXPECT_STREQ(settings.Server, "127.0.0.1") << c.form;
            EXPECT_EQ(settings.Port, 9002u) << c.form;
            EXPECT_EQ(settings.Refusal, "") << c.form;
            ASSERT_TRUE(ZtPlatform::WriteProfileString("NetWork", "Port", "9003", file.c_str())) << c.form;
            const std::string rewritten = ReadText(file);
            EXPECT_EQ(rewritten.substr(0, 2), c.content.substr(0, 2)) << c.form << ": the form is kept";
            ZtRobotMovementProfile::ReadFrom(file.c_str());
            EXPECT_EQ(settings.Port, 9003u) << c.form;
        } else {
            EXPECT_STREQ(settings.Server, "") << c.form;
            EXPECT_EQ(settings.Port, 0u) << c.form;
            EXPECT_NE(settings.Refusal.find("cannot be read"), std::string::npos) << c.form;
            EXPECT_FALSE(ZtPlatform::WriteProfileString("NetWork", "Port", "9003", file.c_str())) << c.form;
            EXPECT_EQ(ReadText(file), c.content) << c.form << ": left as it was";
        }
    }
    // Something that is not a file, and no path at all (the program's folder unknown).
    const std::string notAFile = folder.File("folder.ini");
    ASSERT_TRUE(std::filesystem::create_directory(notAFile));
    for (const std::string& refused : {notAFile, std::string()}) {
        ZtRobotMovementProfile::ReadFrom(refused.c_str());
        EXPECT_STREQ(settings.Server, "") << refused;
        EXPECT_EQ(settings.Port, 0u) << refused;
        EXPECT_FALSE(settings.Refusal.empty()) << refused;
    }
}

} // namespace
