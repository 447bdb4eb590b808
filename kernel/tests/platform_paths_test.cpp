// Paths through the seam as a user's folders have them: names in other scripts (passed as
// UTF-8, whatever the system's ANSI code page is) and paths longer than Windows' old limit of
// 260 characters. Every file function takes them, and a lookup creates nothing.
#include "ZtPlatformFiles.h"
#include "ZtPlatformProfile.h"

#include <ZtRobotTestSupport/TestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Lists a folder through ListFolder and returns the entry names sorted, so expectations need not
// follow the listing's order; a failed listing is recorded as a failure naming the folder.
// std::string compares bytes as unsigned char, so a name whose first byte is above 0x7F sorts
// after plain ASCII names, as the expected lists show.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<ZtPlatform::FolderEntry> entries;
    EXPECT_TRUE(ZtPlatform::ListFolder(folder.c_str(), entries)) << folder;
    std::vector<std::string> names;
    for (const ZtPlatform::FolderEntry& entry : entries)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlatformPaths, UnicodeAndLongPathsWorkInEveryFileFunction)
{
    ZtRobotTestSupport::CZtTempDir temp("zt-paths");
    ASSERT_FALSE(temp.Path().empty());
    // Grows the path by 51 characters ("/" plus 50 letters) until it reaches 330: a 20-character
    // temporary path takes seven steps to 377, so the folder and everything below it pass 260
    // characters.
    std::string deep = temp.Path();
    while (deep.size() < 330)
        deep += "/" + std::string(50, 'l');
    const struct
    {
        const char* what;
        std::string folder;
    } cases[] = {
        {"Chinese and Greek", temp.Path() + "/dir-\xE6\xB5\x8B\xE8\xAF\x95-\xCE\xB5"},
        {"longer than 260 characters", deep + "/\xCE\xB5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Creates the case folder and its "sub" in one call with mode 0700. The listing a few
        // steps later must hold exactly "one" and "sub", so the writability check in between may
        // leave nothing behind.
        ASSERT_TRUE(ZtPlatform::MakeDirectories(c.folder + "/sub", 0700));
        EXPECT_EQ(ZtPlatform::GetPathKind(c.folder.c_str()), ZtPlatform::PathKind::Folder);
        EXPECT_TRUE(ZtPlatform::MakeDirectory((c.folder + "/one").c_str()));
        // Asking whether a folder takes files leaves nothing in it.
        EXPECT_TRUE(ZtPlatform::IsWritableFolder(c.folder.c_str()));
        EXPECT_EQ(Names(c.folder), (std::vector<std::string>{"one", "sub"}));

        const std::string file = c.folder + "/\xE6\x96\x87\xE4\xBB\xB6.txt";
        ASSERT_TRUE(ZtPlatform::ReplaceFileAtomically(file, "first", 0600));
        // Writes "second!" over the existing file. Its seven bytes are checked three ways: by
        // content, by reported size, and by an 8-byte fread that must return 7, so anything left
        // from the first write would show.
        ASSERT_TRUE(ZtPlatform::ReplaceFileAtomically(file, "second!", 0600)) << "an existing file replaced";
        std::string content;
        EXPECT_TRUE(ZtPlatform::ReadWholeFile(file, 1024, content));
        EXPECT_EQ(content, "second!");
        uint64_t size = 0;
        EXPECT_EQ(ZtPlatform::GetFileStatus(file.c_str(), size), ZtPlatform::FileStatus::Regular);
        EXPECT_EQ(size, 7u);
        EXPECT_TRUE(ZtPlatform::GetFileSize(file.c_str(), size));
        std::FILE* opened = ZtPlatform::OpenFile(file.c_str(), "rb");
        ASSERT_NE(opened, nullptr);
        char bytes[8] = {};
        EXPECT_EQ(std::fread(bytes, 1, sizeof(bytes), opened), 7u);
        std::fclose(opened);
        EXPECT_EQ(Names(c.folder), (std::vector<std::string>{"one", "sub", "\xE6\x96\x87\xE4\xBB\xB6.txt"}));
        {
            ZtPlatform::FileLock lock(c.folder + "/lock");
            EXPECT_TRUE(lock.IsLocked());
        }

        const std::string profile = c.folder + "/Profile.ini";
        ASSERT_TRUE(ZtPlatform::WriteProfileString("NetWork", "Server", "127.0.0.1", profile.c_str()));
        char value[32];
        ZtPlatform::GetProfileString("NetWork", "Server", "", value, sizeof(value), profile.c_str());
        EXPECT_STREQ(value, "127.0.0.1");
        EXPECT_EQ(ZtPlatform::CheckProfile(profile.c_str()), ZtPlatform::FileReadResult::Read);
    }
}

} // namespace
