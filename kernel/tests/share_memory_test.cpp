#include <ZtRobotKernel/ZtRobotShareMemory.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct MemoryDeleter
{
    void operator()(IZtRobotShareMemory* memory) const
    {
        if (memory != nullptr)
            memory->Release();
    }
};
using MemoryPtr = std::unique_ptr<IZtRobotShareMemory, MemoryDeleter>;

MemoryPtr MakeMemory(const std::string& name, uint32 size, bool create)
{
    IZtRobotShareMemory* memory = reinterpret_cast<IZtRobotShareMemory*>(0x1);
    const bool made = ZtCreateRobotShareMemory(name.c_str(), size, create, &memory);
    EXPECT_EQ(made, memory != nullptr);
    return MemoryPtr(memory);
}

// Names unique to this process, so parallel runs never share an area.
std::string UniqueName(const char* what)
{
    return std::string("zt-shm-test-") + std::to_string(getpid()) + "-" + what;
}

} // namespace

TEST(ShareMemory, RangeStopsShortOfTheLastByteWithoutOverflow)
{
    MemoryPtr memory = MakeMemory(UniqueName("range"), 16, true);
    ASSERT_TRUE(memory);
    uint8 data[32] = {};
    struct Case
    {
        uint32 offset;
        int32 length;
        int result;
    };
    const Case cases[] = {
        {0, 15, 0},
        {0, 16, -1},
        {1, 15, -1},
        {1, 14, 0},
        {15, 0, 0},
        {14, 1, 0},
        {0, 0, 0},
        {0, -1, -1},
        {16, 0, -1},
        {0xFFFFFFFFu, 2, -1}, // offset + length wraps in 32 bits
        {0xFFFFFFF0u, 0x7FFFFFFF, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " length " << c.length);
        EXPECT_EQ(memory->Write(c.offset, data, c.length), c.result);
        EXPECT_EQ(memory->Read(c.offset, data, c.length), c.result);
    }
    EXPECT_EQ(memory->Write(0, nullptr, 1), -1);
    EXPECT_EQ(memory->Read(0, nullptr, 1), -1);

    const uint8 text[] = "0123456789abcde";
    ASSERT_EQ(memory->Write(0, text, 15), 0);
    memory->GetPointer(15)[0] = 'Z'; // the last byte is reachable only this way
    uint8 back[16] = {};
    ASSERT_EQ(memory->Read(0, back, 15), 0);
    EXPECT_EQ(std::memcmp(back, text, 15), 0);
    EXPECT_EQ(memory->GetPointer(0)[15], 'Z');
}

TEST(ShareMemory, TwoProcessesSeeTheSameBytes)
{
    const std::string name = UniqueName("two");
    MemoryPtr memory = MakeMemory(name, 4096, true);
    ASSERT_TRUE(memory);
    const uint8 hello[] = "from parent";
    ASSERT_EQ(memory->Write(100, hello, sizeof(hello)), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        IZtRobotShareMemory* view = nullptr;
        if (!ZtCreateRobotShareMemory(name.c_str(), 4096, false, &view))
            _exit(2);
        uint8 seen[sizeof(hello)] = {};
        if (view->Read(100, seen, sizeof(seen)) != 0 || std::memcmp(seen, hello, sizeof(hello)) != 0)
            _exit(3);
        const uint8 reply[] = "from child";
        const int written = view->Write(2000, reply, sizeof(reply));
        view->Release();
        _exit(written == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_STREQ(reinterpret_cast<const char*>(memory->GetPointer(2000)), "from child");
}

TEST(ShareMemory, OpeningAndNaming)
{
    const std::string name = UniqueName("open");
    {
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(MakeMemory(name, 64, false));
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.rfind("Error File Map ", 0), 0u) << printed;
    }
    {
        MemoryPtr creator = MakeMemory(name, 64, true);
        ASSERT_TRUE(creator);
        struct stat info = {};
        ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        MemoryPtr same = MakeMemory(name, 64, true);
        ASSERT_TRUE(same) << "creating an existing area opens it";
        EXPECT_TRUE(MakeMemory(name, 32, false)) << "a smaller view of an area is fine";
        EXPECT_FALSE(MakeMemory(name, 65, false)) << "a view past the end would fault";
        const uint8 byte = 42;
        ASSERT_EQ(creator->Write(10, &byte, 1), 0);
        EXPECT_EQ(same->GetPointer(10)[0], 42);
    }
    EXPECT_FALSE(MakeMemory(name, 64, false)) << "the creator's name goes with it";

    for (const char* bad : {"", "a/b"})
        EXPECT_FALSE(MakeMemory(bad, 64, true)) << bad;
    EXPECT_FALSE(MakeMemory(std::string(300, 'x'), 64, true));
    EXPECT_FALSE(MakeMemory(UniqueName("zero"), 0, true));
    IZtRobotShareMemory* memory = nullptr;
    EXPECT_FALSE(ZtCreateRobotShareMemory(nullptr, 64, true, &memory));
    EXPECT_FALSE(ZtCreateRobotShareMemory("x", 64, true, nullptr));
}
