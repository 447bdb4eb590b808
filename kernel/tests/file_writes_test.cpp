// Writes that replace a whole file (INI values, the settings store): an existing file that
// cannot be read is never replaced, the file keeps its mode and owner, and a symbolic link
// is written through to its target.
#include <ZtRobotKernel/ZtRobotIniFileUtils.h>
#include <ZtRobotKernel/ZtRobotRegUtils.h>
#include <ZtRobotTestSupport/TestSupport.h>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ZtRobotTestSupport::CZtTempDir;

namespace {

// The user a test running as root hands its files to, or becomes: nobody.
constexpr unsigned kOtherUid = 65534;
constexpr unsigned kOtherGid = 65534;
// Exit status of a child that could not become the other user.
constexpr int kCannotSwitch = 125;

const char kKeptText[] = "[Keep]\nA=1\nB=2\n";

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

#ifndef _WIN32
struct stat StatOf(const std::string& path)
{
    struct stat info = {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

#endif

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs body as a user that the test's files deny: as root in a child process that becomes
// nobody (root itself passes every permission check); otherwise right here, since mode
// bits bind their own owner too. Returns body's result, or kCannotSwitch.
int RunAsDeniedUser(const std::function<int()>& body)
{
#ifdef _WIN32
    // A read-only file binds its owner too.
    return body();
#else
    if (geteuid() != 0)
        return body();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return kCannotSwitch;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kOtherGid) != 0 || setuid(kOtherUid) != 0)
            _exit(kCannotSwitch);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return kCannotSwitch;
    return WEXITSTATUS(status);
#endif
}

// A temporary folder that anyone may write, without the sticky bit: the case where a
// rename could replace another user's file.
class FileWrites : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
#ifndef _WIN32
        ASSERT_EQ(chmod(m_dir.Path().c_str(), 0777), 0);
#endif
    }
    std::string File(const std::string& name) const
    {
        return m_dir.File(name);
    }

    CZtTempDir m_dir;
};

} // namespace

TEST_F(FileWrites, IniWriteToSomethingElseThanAFileFails)
{
    const std::string folder = File("folder.ini");
    ASSERT_TRUE(fs::create_directory(folder));
    EXPECT_EQ(ZtRobotIniFileUtils::SetIntValue("Sec/Key", folder.c_str(), 5), -1);
    EXPECT_TRUE(fs::is_directory(folder));
#ifndef _WIN32
    // A FIFO must not hold the caller waiting for a writer.
    const std::string fifo = File("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ZtRobotIniFileUtils::SetIntValue("Sec/Key", fifo.c_str(), 5), -1);
    EXPECT_EQ(ZtRobotIniFileUtils::GetIntValue("Sec/Key", fifo.c_str(), -7), -7);
    EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
#endif
}

TEST_F(FileWrites, IniWriteToAFileItMayOnlyReadFailsAndChangesNothing)
{
    const std::string file = File("readonly.ini");
    WriteText(file, kKeptText);
    // On Windows: the read-only attribute.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const int result = RunAsDeniedUser([&] {
        const bool readable = ZtRobotIniFileUtils::GetIntValue("Keep/A", file.c_str(), -7) == 1;
        const bool refused = ZtRobotIniFileUtils::SetIntValue("Sec/Key", file.c_str(), 5) == -1;
        return readable && refused ? 0 : 1;
    });
    if (result == kCannotSwitch)
        GTEST_SKIP() << "cannot run as user " << kOtherUid << " to be denied writing (root bypasses modes)";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadText(file), kKeptText);
    EXPECT_EQ(FolderNames(m_dir.Path()), std::vector<std::string>{"readonly.ini"})
        << "a temporary file stayed";
#ifndef _WIN32
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0444u);
#endif
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

#ifdef _WIN32
TEST_F(FileWrites, PosixModesOwnersAndLinks)
{
    GTEST_SKIP() << "write-only files, modes, owners, symbolic links and sticky folders are POSIX; "
                    "the settings store is the registry on Windows";
}
#else
TEST_F(FileWrites, IniWriteToAFileItCannotReadFailsAndChangesNothing)
{
    const std::string file = File("locked.ini");
    WriteText(file, kKeptText);
    ASSERT_EQ(chmod(file.c_str(), 0200), 0);
    const struct stat before = StatOf(file);

    const int result = RunAsDeniedUser([&] {
        // Reads give the default; writes must not rebuild the file from nothing.
        const bool readDefault = ZtRobotIniFileUtils::GetIntValue("Keep/A", file.c_str(), -7) == -7;
        const bool refused = ZtRobotIniFileUtils::SetIntValue("Sec/Key", file.c_str(), 5) == -1;
        return readDefault && refused ? 0 : 1;
    });
    if (result == kCannotSwitch)
        GTEST_SKIP() << "cannot run as user " << kOtherUid << " to be denied the file (root bypasses modes)";
    EXPECT_EQ(result, 0) << "the write was reported as done";

    const struct stat after = StatOf(file);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode & 07777, 0200u);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(ReadText(file), kKeptText);
    EXPECT_EQ(FolderNames(m_dir.Path()), std::vector<std::string>{"locked.ini"}) << "a temporary file stayed";
}

TEST_F(FileWrites, SettingsStoreWriteFailsWhenTheStoreCannotBeRead)
{
    // The store lives under the configuration folder; every level open to the other user.
    const std::string config = File("config");
    const std::string folder = config + "/VaRARavov";
    const std::string store = folder + "/Registry";
    ASSERT_TRUE(ZtRobotTestSupport::SetEnv("XDG_CONFIG_HOME", config.c_str()));
    uint32 number = 42;
    ASSERT_TRUE(ZtRobotRegUtils::SetRegVal("Vendor\\App", nullptr, "Kept", ZT_REG_KEY_DWORD, &number, 4));
    const std::string kept = ReadText(store);
    ASSERT_EQ(chmod(config.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(store.c_str(), 0200), 0);
    // The other user takes a lock file of its own; this one would be refused to it first.
    std::remove((store + ".lock").c_str());

    const int result = RunAsDeniedUser([&] {
        uint32 other = 7;
        return ZtRobotRegUtils::SetRegVal("Vendor\\App", nullptr, "New", ZT_REG_KEY_DWORD, &other, 4) ? 1 : 0;
    });
    ZtRobotTestSupport::SetEnv("XDG_CONFIG_HOME", nullptr);
    if (result == kCannotSwitch)
        GTEST_SKIP() << "cannot run as user " << kOtherUid << " to be denied the store (root bypasses modes)";
    EXPECT_EQ(result, 0) << "the write was reported as done";
    ASSERT_EQ(chmod(store.c_str(), 0600), 0);
    EXPECT_EQ(ReadText(store), kept);
}

TEST_F(FileWrites, IniWriteKeepsTheModeOfTheFile)
{
    struct Case
    {
        const char* name;
        unsigned mode; // 0: no file before the write
        unsigned expected;
    };
    const Case cases[] = {
        {"new.ini", 0, 0644},       {"private.ini", 0600, 0600}, {"group.ini", 0640, 0640},
        {"shared.ini", 0664, 0664}, {"odd.ini", 0604, 0604},     {"open.ini", 0666, 0666},
    };
    // A tight creation mask must not narrow a new file, nor widen or narrow an old one.
    const mode_t mask = umask(077);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = File(c.name);
        if (c.mode != 0) {
            WriteText(file, kKeptText);
            ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        }
        EXPECT_EQ(ZtRobotIniFileUtils::SetIntValue("Sec/Key", file.c_str(), 5), 0);
        EXPECT_EQ(StatOf(file).st_mode & 07777, c.expected);
        EXPECT_EQ(ZtRobotIniFileUtils::GetIntValue("Sec/Key", file.c_str(), 0), 5);
        if (c.mode != 0) {
            EXPECT_EQ(ZtRobotIniFileUtils::GetIntValue("Keep/B", file.c_str(), 0), 2);
        }
    }
    umask(mask);
}

TEST_F(FileWrites, IniWriteKeepsTheOwnerWhereItMay)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may leave a file it rewrites to another user";
    const std::string file = File("theirs.ini");
    WriteText(file, kKeptText);
    ASSERT_EQ(chown(file.c_str(), kOtherUid, kOtherGid), 0);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(ZtRobotIniFileUtils::SetIntValue("Sec/Key", file.c_str(), 5), 0);
    const struct stat after = StatOf(file);
    EXPECT_EQ(after.st_uid, kOtherUid);
    EXPECT_EQ(after.st_gid, kOtherGid);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(ZtRobotIniFileUtils::GetIntValue("Keep/A", file.c_str(), 0), 1);
}

TEST_F(FileWrites, IniWriteGoesThroughSymbolicLinks)
{
    ASSERT_TRUE(fs::create_directory(File("sub")));
    struct Case
    {
        const char* label;
        std::vector<std::pair<std::string, std::string>> links; // name, what it points at
        std::string target;                                     // the file written
        bool targetExists;
    };
    const Case cases[] = {
        {"relative", {{"rel.ini", "real1.ini"}}, "real1.ini", true},
        {"absolute", {{"abs.ini", File("real2.ini")}}, "real2.ini", true},
        {"into a subfolder", {{"down.ini", "sub/real3.ini"}}, "sub/real3.ini", true},
        {"from a subfolder", {{"sub/up.ini", "../real4.ini"}}, "real4.ini", true},
        {"chain", {{"outer.ini", "inner.ini"}, {"inner.ini", "sub/real5.ini"}}, "sub/real5.ini", true},
        {"dangling", {{"dangling.ini", "made.ini"}}, "made.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string target = File(c.target);
        if (c.targetExists) {
            WriteText(target, kKeptText);
            ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        }
        for (const auto& link : c.links)
            ASSERT_EQ(symlink(link.second.c_str(), File(link.first).c_str()), 0);
        const std::string written = File(c.links.front().first);

        EXPECT_EQ(ZtRobotIniFileUtils::SetIntValue("Sec/Key", written.c_str(), 5), 0);
        for (const auto& link : c.links) {
            ASSERT_TRUE(S_ISLNK(StatOf(File(link.first)).st_mode)) << link.first << " was replaced";
            EXPECT_EQ(fs::read_symlink(File(link.first)).string(), link.second);
        }
        ASSERT_TRUE(S_ISREG(StatOf(target).st_mode));
        EXPECT_EQ(StatOf(target).st_mode & 07777, c.targetExists ? 0640u : 0644u);
        EXPECT_EQ(ZtRobotIniFileUtils::GetIntValue("Sec/Key", target.c_str(), 0), 5);
        if (c.targetExists) {
            EXPECT_EQ(ZtRobotIniFileUtils::GetIntValue("Keep/B", target.c_str(), 0), 2);
        }
    }

    ASSERT_EQ(symlink("loop2.ini", File("loop1.ini").c_str()), 0);
    ASSERT_EQ(symlink("loop1.ini", File("loop2.ini").c_str()), 0);
    EXPECT_EQ(ZtRobotIniFileUtils::SetIntValue("Sec/Key", File("loop1.ini").c_str(), 5), -1);
    EXPECT_TRUE(S_ISLNK(StatOf(File("loop1.ini")).st_mode));
}

// In a sticky folder that anyone may write, another user's link is not followed, as the
// system itself refuses on open: it could aim the shared name at the writer's own files.
TEST_F(FileWrites, IniWriteDoesNotFollowAnotherUsersLinkInASharedStickyFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may make a link that belongs to another user";
    const std::string shared = File("shared");
    const std::string victim = File("victim.ini");
    const std::string link = shared + "/settings.ini";
    ASSERT_TRUE(fs::create_directory(shared));
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    WriteText(victim, kKeptText);
    ASSERT_EQ(symlink("../victim.ini", link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), kOtherUid, kOtherGid), 0);

    EXPECT_EQ(ZtRobotIniFileUtils::SetIntValue("Sec/Key", link.c_str(), 5), -1);
    EXPECT_EQ(ReadText(victim), kKeptText);
    EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));

    // The same link made by the folder's owner is followed.
    ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
    EXPECT_EQ(ZtRobotIniFileUtils::SetIntValue("Sec/Key", link.c_str(), 5), 0);
    EXPECT_EQ(ZtRobotIniFileUtils::GetIntValue("Sec/Key", victim.c_str(), 0), 5);
}
#endif
