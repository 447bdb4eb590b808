// Disk files and memory files: paged and attached modes, seeking, the sticky end-of-file.
#include "file/ZtRobotDiskFile.h"
#include "file/ZtRobotMemFile.h"

#include <ZtRobotKernel/ZtRobotRef.h>

#include <ZtRobotTestSupport/TestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// On failure records a non-fatal test failure and returns null; callers take ownership through
// CZtRobotRef.
IZtRobotMemFile* NewMemFile()
{
    IZtRobotMemFile* file = nullptr;
    EXPECT_TRUE(ZtCreateRobotMemFile(&file));
    return file;
}

// Asks for the size with a null destination, then copies into a buffer of exactly that size.
std::vector<uint8> Contents(IZtRobotMemFile* file)
{
    int64 size = 0;
    EXPECT_TRUE(file->GetData(nullptr, &size));
    std::vector<uint8> bytes(static_cast<size_t>(size));
    int64 capacity = size;
    EXPECT_TRUE(file->GetData(bytes.data(), &capacity));
    // GetData writes the file's full size back into capacity.
    EXPECT_EQ(capacity, size);
    return bytes;
}

// Each test starts with an open paged file holding the ten bytes 0 to 9.
class PagedMemFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        file.Reset(NewMemFile());
        // Create's argument must be positive, as RefusesBadArguments shows.
        ASSERT_TRUE(file->Create(4));
        const uint8 bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        ASSERT_TRUE(file->Write(bytes, 10));
    }
    CZtRobotRef<IZtRobotMemFile> file;
};

TEST_F(PagedMemFile, WritesSpreadOverPagesAndComeBackInOrder)
{
    EXPECT_EQ(file->GetSize(), 10);
    EXPECT_EQ(Contents(file.Get()), (std::vector<uint8>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // A smaller destination receives the first bytes but still learns the full size.
    uint8 head[3] = {};
    // Smaller than the file's 10 bytes; GetData copies only three and then reports 10.
    int64 capacity = 3;
    ASSERT_TRUE(file->GetData(head, &capacity));
    EXPECT_EQ(capacity, 10);
    EXPECT_EQ(head[2], 2);
}

TEST_F(PagedMemFile, OverwriteInPlaceKeepsSize)
{
    // Origin 0 counts from the start; 0 means the seek succeeded.
    ASSERT_EQ(file->Seek(2, 0), 0);
    const uint8 marker = 0xFF;
    ASSERT_TRUE(file->Write(&marker, 1));
    EXPECT_EQ(file->GetSize(), 10);
    EXPECT_EQ(Contents(file.Get()), (std::vector<uint8>{0, 1, 0xFF, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(PagedMemFile, SeekBeyondEndGrowsOnlyOnWrite)
{
    ASSERT_EQ(file->Seek(20, 0), 0);
    EXPECT_EQ(file->GetSize(), 10);
    const uint8 marker = 0xAB;
    ASSERT_TRUE(file->Write(&marker, 1));
    // Position 20 plus the one byte written gives 21.
    EXPECT_EQ(file->GetSize(), 21);
    const std::vector<uint8> bytes = Contents(file.Get());
    ASSERT_EQ(bytes.size(), 21u);
    EXPECT_EQ(bytes[20], 0xAB);
    EXPECT_EQ(bytes[15], 0); // the gap is zero-filled
}

TEST_F(PagedMemFile, SeekOriginsAndLimits)
{
    EXPECT_EQ(file->Seek(-3, 2), 0); // 3 before the end
    const uint8 marker = 0xEE;
    ASSERT_TRUE(file->Write(&marker, 1));
    EXPECT_EQ(Contents(file.Get())[7], 0xEE);
    // After the write at 7 the position is 8, and -1 from the current position brings it back to
    // 7; overwriting there keeps the size at 10.
    EXPECT_EQ(file->Seek(-1, 1), 0); // back onto the byte just written
    ASSERT_TRUE(file->Write(&marker, 1));
    EXPECT_EQ(file->GetSize(), 10);
    // 11 before the end of a 10-byte file would be -1, so the seek is refused with -2.
    EXPECT_EQ(file->Seek(-11, 2), -2);
    EXPECT_EQ(file->Seek(INT64_MAX, 1), -2); // overflow, not a wrapped position
}

TEST_F(PagedMemFile, ClosedFileRefusesWorkAndCanBeCreatedAgain)
{
    EXPECT_FALSE(file->Create(8)); // still open
    EXPECT_TRUE(file->Close());
    // A closed file gives -1, where an out-of-range seek on an open file gives -2.
    EXPECT_EQ(file->Seek(0, 0), -1);
    EXPECT_EQ(file->GetPosition(), -1);
    const uint8 byte = 1;
    EXPECT_FALSE(file->Write(&byte, 1));
    // Creating again after Close starts empty.
    EXPECT_TRUE(file->Create(8));
    EXPECT_EQ(file->GetSize(), 0);
}

TEST(MemFileAttached, ReadOnlyReadsToItsEndAndRefusesWrites)
{
    auto file = CZtRobotRef<IZtRobotMemFile>::Adopt(NewMemFile());
    uint8 buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(file->Attach(buffer, 8, false));
    uint8 out[5] = {};
    EXPECT_EQ(file->Read(out, 5), 5);
    EXPECT_EQ(out[4], 5);
    EXPECT_EQ(file->GetPosition(), 5);
    // Only three bytes were left after position 5.
    EXPECT_EQ(file->Read(out, 5), 3);
    EXPECT_EQ(out[2], 8);
    // At the end a memory file returns 0, where the disk file below returns -1 once it has reached
    // its end.
    EXPECT_EQ(file->Read(out, 5), 0);
    EXPECT_EQ(file->GetSize(), 8);
    EXPECT_FALSE(file->Write(out, 1));
    // One past the 8-byte buffer is refused with -2, while seeking to exactly 8 is allowed.
    EXPECT_EQ(file->Seek(9, 0), -2);
    EXPECT_EQ(file->Seek(8, 0), 0);
    EXPECT_EQ(file->Seek(2, 0), 0);
    EXPECT_EQ(file->Read(out, 1), 1);
    EXPECT_EQ(out[0], 3);
}

TEST(MemFileAttached, WritableNeverWritesPastTheBuffer)
{
    auto file = CZtRobotRef<IZtRobotMemFile>::Adopt(NewMemFile());
    uint8 buffer[4] = {};
    ASSERT_TRUE(file->Attach(buffer, 4, true));
    const uint8 bytes[5] = {9, 8, 7, 6, 5};
    // Five bytes do not fit four; the write is refused whole and buffer[0] shows nothing was
    // copied.
    EXPECT_FALSE(file->Write(bytes, 5));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_TRUE(file->Write(bytes, 4));
    EXPECT_EQ(buffer[3], 6);
    EXPECT_EQ(file->GetSize(), 4);
    uint8 out[1];
    EXPECT_EQ(file->Read(out, 1), 0); // writable files do not read
}

TEST(MemFileAttached, RefusesBadArguments)
{
    auto file = CZtRobotRef<IZtRobotMemFile>::Adopt(NewMemFile());
    uint8 buffer[4] = {};
    EXPECT_FALSE(file->Create(0));
    EXPECT_FALSE(file->Create(-4));
    EXPECT_FALSE(file->Attach(nullptr, 4, false));
    EXPECT_FALSE(file->Attach(buffer, 0, false));
    EXPECT_FALSE(file->Attach(buffer, -1, false));
    // A memory file cannot be opened by name.
    EXPECT_FALSE(file->Open("whatever", false));
    ASSERT_TRUE(file->Attach(buffer, 4, false));
    uint8 other[4] = {};
    // A second Attach is refused while one buffer is attached.
    EXPECT_FALSE(file->Attach(other, 4, false));
    // A null capacity pointer is refused.
    EXPECT_FALSE(file->GetData(buffer, nullptr));
}

class DiskFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.Path().empty());
        folder = temp.Path();
        ASSERT_TRUE(ZtCreateRobotFile(file.Put()));
    }
    // Joins the name onto the temporary folder.
    std::string PathOf(const char* name) const { return (folder / name).string(); }

    // Declared before file, and members are destroyed in reverse order.
    ZtRobotTestSupport::CZtTempDir temp{"zt_file_test"};
    std::filesystem::path folder;
    CZtRobotRef<IZtRobotFile> file; // released before the folder goes
};

TEST_F(DiskFile, WritesThenReadsBack)
{
    const std::string path = PathOf("data.bin");
    ASSERT_TRUE(file->Open(path.c_str(), true));
    EXPECT_FALSE(file->Open(path.c_str(), true)); // already open
    ASSERT_TRUE(file->Write("abcdef", 6));
    EXPECT_EQ(file->GetPosition(), 6);
    EXPECT_EQ(file->GetSize(), 0); // a disk file does not report its size
    EXPECT_TRUE(file->Close());
    // Closing a file that is already closed reports failure.
    EXPECT_FALSE(file->Close());

    ASSERT_TRUE(file->Open(path.c_str(), false));
    char out[8] = {};
    EXPECT_EQ(file->Read(out, 4), 4);
    EXPECT_EQ(std::string(out, 4), "abcd");
    EXPECT_EQ(file->Seek(-1, 2), 0); // origins are honoured
    EXPECT_EQ(file->Read(out, 1), 1);
    EXPECT_EQ(out[0], 'f');
    // Position 1 from the start, then 2 from there, lands on 3, which holds 'd'.
    EXPECT_EQ(file->Seek(1, 0), 0);
    EXPECT_EQ(file->Seek(2, 1), 0);
    EXPECT_EQ(file->Read(out, 1), 1);
    EXPECT_EQ(out[0], 'd');
    EXPECT_FALSE(file->Write("x", 1)); // opened for reading: the failure is reported at once
}

TEST_F(DiskFile, EndOfFileIsStickyUntilReopened)
{
    const std::string path = PathOf("short.bin");
    std::ofstream(path, std::ios::binary) << "xyz";
    ASSERT_TRUE(file->Open(path.c_str(), false));
    char out[8] = {};
    // Asking for 8 from a 3-byte file returns 3 and reaches the end.
    EXPECT_EQ(file->Read(out, 8), 3); // runs into the end
    // From here reads, seeks, position and writes all fail until the file is closed and opened
    // again.
    EXPECT_EQ(file->Read(out, 1), -1);
    EXPECT_EQ(file->Seek(0, 0), -1);
    EXPECT_EQ(file->GetPosition(), -1);
    EXPECT_FALSE(file->Write("a", 1));
    ASSERT_TRUE(file->Close());
    ASSERT_TRUE(file->Open(path.c_str(), false));
    EXPECT_EQ(file->Read(out, 3), 3);
    EXPECT_EQ(std::string(out, 3), "xyz");
}

TEST_F(DiskFile, NamesInAnyScriptAreUtf8)
{
    // Chinese and Greek: outside every Windows ANSI code page at once.
    const std::string path = temp.Path() + "/data-\xE6\xB5\x8B\xE8\xAF\x95-\xCE\xB5.bin";
    ASSERT_TRUE(file->Open(path.c_str(), true));
    ASSERT_TRUE(file->Write("ok", 2));
    ASSERT_TRUE(file->Close());
    // u8path reads the string as UTF-8, so the check looks up the same name the file was opened
    // with.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(path)));
    ASSERT_TRUE(file->Open(path.c_str(), false));
    char out[2] = {};
    EXPECT_EQ(file->Read(out, 2), 2);
}

TEST_F(DiskFile, OpeningAMissingFileFails)
{
    const std::string path = PathOf("missing.bin");
    EXPECT_FALSE(file->Open(path.c_str(), false));
    // The failed open leaves the file unopened, so Read gives -1.
    EXPECT_EQ(file->Read(nullptr, 0), -1);
    // A null path is refused.
    EXPECT_FALSE(file->Open(nullptr, true));
    ASSERT_TRUE(file->Open(path.c_str(), true)); // a good open clears the failure
    EXPECT_TRUE(file->Write("q", 1));
}

} // namespace
