/*
 * Tests shared memory areas made through ZtCreateRobotShareMemory and held through CZtRobotRef. It
 * covers the bounds of Read and Write, creating an area versus opening one by name, and two
 * processes seeing the same bytes. It also covers the rule that a name stays while any object
 * holds its area and goes with the last one. An existing area is joined only when it belongs to
 * this user and is private to it: on POSIX by the owner and mode of its file under /dev/shm, on
 * Windows by the mapping's owner and access list. Areas for these checks are made directly with
 * shm_open or CreateFileMappingA. A refusal prints a line beginning "Error File Map " to stdout,
 * which tests capture and check. One test runs this program again, filtered to ShareMemoryChild,
 * to act as the second process.
 */
#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotKernel/ZtRobotShareMemory.h>

#include "ZtPlatform.h"
#include "ZtPlatformSharedMemory.h"

#include <ZtRobotTestSupport/ChildProcess.h>
#include <ZtRobotTestSupport/TestSupport.h>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>
#include <sstream>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using MemoryPtr = CZtRobotRef<IZtRobotShareMemory>;
// The pointer starts non-null, so the expectation fails unless the call sets it on both paths:
// non-null when it reports success and nullptr when it reports failure.
MemoryPtr MakeMemory(const std::string& name, uint32 size, bool create)
{
    IZtRobotShareMemory* memory = reinterpret_cast<IZtRobotShareMemory*>(0x1);
    const bool made = ZtCreateRobotShareMemory(name.c_str(), size, create, &memory);
    EXPECT_EQ(made, memory != nullptr);
    return MemoryPtr::Adopt(memory);
}

// Names unique to this run, so parallel runs never share an area.
std::string UniqueName(const char* what)
{
    // The static is initialised once per process, so every name in this run shares one prefix and
    // differs only in the part appended.
    static const std::string run = ZtRobotTestSupport::UniqueName("zt-shm-test");
    return run + "-" + what;
}

#ifndef _WIN32

// The file behind an area's name, where this system keeps them.
std::string AreaFile(const std::string& name)
{
    // shm_open names start with a slash and appear under /dev/shm without it; names given to the
    // library have no slash, and CZtForeignArea adds one.
    return "/dev/shm/" + name;
}

bool AreaExists(const std::string& name)
{
    struct stat info = {};
    return stat(AreaFile(name).c_str(), &info) == 0;
}

// Reads the area's file directly; if the file is missing or shorter than count, the rest of the
// returned string stays '\0'.
std::string AreaBytes(const std::string& name, size_t count)
{
    std::ifstream in(AreaFile(name), std::ios::binary);
    std::string bytes(count, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(count));
    return bytes;
}

// An area made without this library, as another program or user would leave it; its name
// is removed when the object goes.
class CZtForeignArea
{
  public:
    CZtForeignArea(const std::string& name, const std::string& text, mode_t mode, uid_t owner)
        : m_objectName("/" + name)
    {
        // O_EXCL makes the call fail on an existing name instead of taking it over. The mode is
        // set later with fchmod, which the umask does not narrow, unlike the mode passed here.
        const int fd = shm_open(m_objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        // Sizing comes first so the text is written at offset 0 of a 4096-byte object. Ownership
        // is handed over only when it differs from the effective user, which needs root, and
        // m_made is true only when every step succeeded.
        m_made = ftruncate(fd, 4096) == 0 &&
                 write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                 (owner == geteuid() || fchown(fd, owner, owner) == 0) && fchmod(fd, mode) == 0;
        close(fd);
    }
    ~CZtForeignArea() { shm_unlink(m_objectName.c_str()); }
    CZtForeignArea(const CZtForeignArea&) = delete;
    CZtForeignArea& operator=(const CZtForeignArea&) = delete;
    bool IsMade() const { return m_made; }

  private:
    std::string m_objectName;
    bool m_made = false;
};

// Both ways of reaching an existing area must refuse it, say so, and leave it as it was.
void ExpectRefused(const std::string& name, const std::string& bytes)
{
    // Both paths are tried: create=true on an existing name must not quietly join, and
    // create=false must not either.
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "create" : "open");
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(MakeMemory(name, 64, create));
        const std::string printed = ::testing::internal::GetCapturedStdout();
        // rfind with position 0 looks for a match only at the start, so this checks that the
        // output begins with the prefix.
        EXPECT_EQ(printed.rfind("Error File Map ", 0), 0u) << printed;
    }
    EXPECT_TRUE(AreaExists(name)) << "another owner's name was removed";
    EXPECT_EQ(AreaBytes(name, bytes.size()), bytes);
}

// The user a test running as root hands areas to: nobody.
constexpr uid_t kOtherUid = 65534;
#endif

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
    // With a 16-byte area, an access passes only when offset + length is at most 15: {1, 14} ends
    // at 15 and passes, {1, 15} reaches 16 and fails, and {15, 0} passes while {16, 0} fails.
    // Negative lengths fail.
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
        // Write and Read must agree on every row, so both share the same bounds rule.
        EXPECT_EQ(memory->Write(c.offset, data, c.length), c.result);
        EXPECT_EQ(memory->Read(c.offset, data, c.length), c.result);
    }
    // A null buffer is refused even when the range is valid.
    EXPECT_EQ(memory->Write(0, nullptr, 1), -1);
    EXPECT_EQ(memory->Read(0, nullptr, 1), -1);

    const uint8 text[] = "0123456789abcde";
    ASSERT_EQ(memory->Write(0, text, 15), 0);
    // Write and Read stop at byte 14, so the last byte is written through the raw pointer and
    // checked the same way.
    memory->GetPointer(15)[0] = 'Z'; // the last byte is reachable only this way
    uint8 back[16] = {};
    ASSERT_EQ(memory->Read(0, back, 15), 0);
    EXPECT_EQ(std::memcmp(back, text, 15), 0);
    EXPECT_EQ(memory->GetPointer(0)[15], 'Z');
}

// The other half of TwoProcessesSeeTheSameBytes, run by that test in a process of its own
// (this program again): it checks the parent's bytes and answers beside them.
constexpr char kChildAreaVariable[] = "ZTROBOT_SHM_TEST_AREA";
// sizeof counts the terminating zero, 12 bytes, so the child's memcmp also checks that the string
// ends where the parent's does.
const uint8 kParentBytes[] = "from parent";

TEST(ShareMemoryChild, AnswersInTheArea)
{
    // In a normal run the variable is unset and this half skips; only the process started by
    // TwoProcessesSeeTheSameBytes has it set.
    const char* name = std::getenv(kChildAreaVariable);
    if (name == nullptr || *name == '\0')
        GTEST_SKIP() << "the other half of ShareMemory.TwoProcessesSeeTheSameBytes, run by it";
    MemoryPtr view = MakeMemory(name, 4096, false);
    ASSERT_TRUE(view);
    uint8 seen[sizeof(kParentBytes)] = {};
    // Offsets 100 for the parent's text and 2000 for the reply are fixed on both sides of the
    // exchange.
    ASSERT_EQ(view->Read(100, seen, sizeof(seen)), 0);
    ASSERT_EQ(std::memcmp(seen, kParentBytes, sizeof(kParentBytes)), 0);
    const uint8 reply[] = "from child";
    ASSERT_EQ(view->Write(2000, reply, sizeof(reply)), 0);
}

TEST(ShareMemory, TwoProcessesSeeTheSameBytes)
{
    const std::string name = UniqueName("two");
    MemoryPtr memory = MakeMemory(name, 4096, true);
    ASSERT_TRUE(memory);
    ASSERT_EQ(memory->Write(100, kParentBytes, sizeof(kParentBytes)), 0);

    // The child inherits the variable when it starts. It is cleared right after, so that when this
    // process reaches ShareMemoryChild in its own run, that test skips.
    ASSERT_TRUE(ZtRobotTestSupport::SetEnv(kChildAreaVariable, name.c_str()));
    ZtRobotTestSupport::CZtChildProcess child(ZtPlatform::ExecutablePath(),
                                              {"--gtest_filter=ShareMemoryChild.*", "--gtest_brief=1"});
    ZtRobotTestSupport::SetEnv(kChildAreaVariable, nullptr);
    ASSERT_TRUE(child.Started());
    const std::string childOutput = child.RestOfOutput();
    ASSERT_EQ(child.Wait(10000), 0) << childOutput;
    // The child wrote "from child" with its terminator at offset 2000 of the same area; the parent
    // reads it through its own mapping after the child has exited with 0.
    EXPECT_STREQ(reinterpret_cast<const char*>(memory->GetPointer(2000)), "from child");
}

TEST(ShareMemory, OpeningAndNaming)
{
    const std::string name = UniqueName("open");
    {
        ::testing::internal::CaptureStdout();
        // Opening a name that no area has fails and prints the error line.
        EXPECT_FALSE(MakeMemory(name, 64, false));
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.rfind("Error File Map ", 0), 0u) << printed;
    }
    {
        MemoryPtr creator = MakeMemory(name, 64, true);
        ASSERT_TRUE(creator);
#ifndef _WIN32
        struct stat info = {};
        ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &info), 0);
        // The area's file gets mode 0600 whatever the umask.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif

        MemoryPtr same = MakeMemory(name, 64, true);
        ASSERT_TRUE(same) << "creating an existing area opens it";
        EXPECT_TRUE(MakeMemory(name, 32, false)) << "a smaller view of an area is fine";
#ifdef _WIN32
        // A Windows area comes in whole pages: a view within its last page cannot fault.
        EXPECT_FALSE(MakeMemory(name, 4097, false)) << "a view past the end would fault";
#else
        // The area is 64 bytes, so a 65-byte view is refused while the 32-byte view above is
        // allowed.
        EXPECT_FALSE(MakeMemory(name, 65, false)) << "a view past the end would fault";
#endif
        const uint8 byte = 42;
        ASSERT_EQ(creator->Write(10, &byte, 1), 0);
        // A byte written through one object appears at once through the other, so both map the
        // same memory.
        EXPECT_EQ(same->GetPointer(10)[0], 42);
    }
    // The scope above released every object holding the area, so its name is gone and opening
    // fails.
    EXPECT_FALSE(MakeMemory(name, 64, false)) << "the creator's name goes with it";

    for (const char* bad : {"", "a/b"})
        EXPECT_FALSE(MakeMemory(bad, 64, true)) << bad;
    // A 300-character name is refused, as are a size of 0, a null name and a null out-pointer.
    EXPECT_FALSE(MakeMemory(std::string(300, 'x'), 64, true));
    EXPECT_FALSE(MakeMemory(UniqueName("zero"), 0, true));
    IZtRobotShareMemory* memory = nullptr;
    EXPECT_FALSE(ZtCreateRobotShareMemory(nullptr, 64, true, &memory));
    EXPECT_FALSE(ZtCreateRobotShareMemory("x", 64, true, nullptr));
}

TEST(ShareMemory, NameStaysWhileAnyObjectHoldsTheArea)
{
    const std::string name = UniqueName("held");
    MemoryPtr creator = MakeMemory(name, 64, true);
    ASSERT_TRUE(creator);
    MemoryPtr joiner = MakeMemory(name, 64, false);
    ASSERT_TRUE(joiner);
    const uint8 mark[] = "kept";
    ASSERT_EQ(creator->Write(0, mark, sizeof(mark)), 0);
#ifndef _WIN32
    // The first five bytes of the file are "kept" and its terminator, so the area carries no
    // header in front of the data.
    EXPECT_EQ(AreaBytes(name, sizeof(mark)), std::string("kept", sizeof(mark)))
        << "the area is the bytes alone";
#endif
    // After the creator lets go, only the joiner holds the area.
    creator.Reset();

    MemoryPtr late = MakeMemory(name, 64, false);
    ASSERT_TRUE(late) << "the creator left, but the joiner still holds the area";
    EXPECT_STREQ(reinterpret_cast<const char*>(late->GetPointer(0)), "kept");
    joiner.Reset();
#ifndef _WIN32
    // The joiner has gone, but late still holds the area, so the name remains.
    EXPECT_TRUE(AreaExists(name));
#endif
    late.Reset();
#ifndef _WIN32
    EXPECT_FALSE(AreaExists(name)) << "the last holder removes the name";
#endif

    MemoryPtr fresh = MakeMemory(name, 64, true);
    ASSERT_TRUE(fresh);
    // Checks that a new area with the same name does not bring back the old bytes.
    EXPECT_EQ(fresh->GetPointer(0)[0], 0) << "a new area starts zero-filled";
}

#ifdef _WIN32
namespace {

// A mapping made without this library, as another program leaves one, with the descriptor
// given in SDDL. Its name goes with the object.
class CZtForeignMapping
{
  public:
    // A null sddl makes the mapping with default security; otherwise the text is converted into a
    // descriptor first. The text is copied into a view that is unmapped at once, and the handle
    // stays open so the mapping lives as long as this object.
    CZtForeignMapping(const std::string& name, const char* sddl, const std::string& text)
    {
        SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
        if (sddl != nullptr && !ConvertStringSecurityDescriptorToSecurityDescriptorA(
                                   sddl, SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr))
            return;
        m_mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, sddl != nullptr ? &attributes : nullptr,
                                       PAGE_READWRITE, 0, 4096, name.c_str());
        // The converted descriptor was allocated by the conversion call and is no longer needed
        // once the mapping exists.
        if (attributes.lpSecurityDescriptor != nullptr)
            LocalFree(attributes.lpSecurityDescriptor);
        // A view size of 0 maps the whole 4096-byte mapping.
        void* view = m_mapping != nullptr ? MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0) : nullptr;
        if (view == nullptr)
            return;
        std::memcpy(view, text.data(), text.size());
        UnmapViewOfFile(view);
        m_made = true;
    }
    ~CZtForeignMapping()
    {
        if (m_mapping != nullptr)
            CloseHandle(m_mapping);
    }
    CZtForeignMapping(const CZtForeignMapping&) = delete;
    CZtForeignMapping& operator=(const CZtForeignMapping&) = delete;
    bool IsMade() const { return m_made; }
    // The owner ("O:...") and access list ("D:...") Windows gave the mapping, in SDDL.
    std::string Descriptor() const
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        char* text = nullptr;
        std::string result;
        const SECURITY_INFORMATION which = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
        // The result stays empty if the descriptor cannot be read or converted; the owner and
        // access list go into the text, and the group and system list do not.
        if (GetSecurityInfo(m_mapping, SE_KERNEL_OBJECT, which, nullptr, nullptr, nullptr, nullptr,
                            &descriptor) == ERROR_SUCCESS &&
            ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, which, &text,
                                                                 nullptr)) {
            result = text;
            LocalFree(text);
        }
        LocalFree(descriptor);
        return result;
    }

  private:
    HANDLE m_mapping = nullptr;
    bool m_made = false;
};

// This process's user, as an SDDL string.
std::string UserSid()
{
    HANDLE token = nullptr;
    std::string result;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return result;
    DWORD length = 0;
    // The first call, with no buffer, only reports how many bytes the owner information needs; a
    // length of 0 means the query failed and no SID is read.
    GetTokenInformation(token, TokenUser, nullptr, 0, &length);
    std::string buffer(length, '\0');
    char* text = nullptr;
    if (length > 0 && GetTokenInformation(token, TokenUser, &buffer[0], length, &length) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(&buffer[0])->User.Sid, &text)) {
        result = text;
        LocalFree(text);
    }
    CloseHandle(token);
    return result;
}

// The descriptor Windows gives an object made with default security, in SDDL: the token's
// owner and its default access list. (Wine gives such an object no descriptor at all,
// which Windows never does, so the test writes out what Windows would give.)
std::string DefaultSecurity()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::string();
    std::string result;
    DWORD length = 0;
    GetTokenInformation(token, TokenOwner, nullptr, 0, &length);
    std::string owner(length, '\0');
    char* text = nullptr;
    if (length > 0 && GetTokenInformation(token, TokenOwner, &owner[0], length, &length) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_OWNER*>(&owner[0])->Owner, &text)) {
        result = std::string("O:") + text + "D:";
        LocalFree(text);
    }
    length = 0;
    GetTokenInformation(token, TokenDefaultDacl, nullptr, 0, &length);
    std::string dacl(length, '\0');
    const PACL list = length > 0 && GetTokenInformation(token, TokenDefaultDacl, &dacl[0], length, &length)
                          ? reinterpret_cast<TOKEN_DEFAULT_DACL*>(&dacl[0])->DefaultDacl
                          : nullptr;
    CloseHandle(token);
    // Any entry that is not access-allowed, or whose SID cannot be converted, makes the whole
    // result empty, as does a missing default list, so the caller's ASSERT stops the test instead
    // of comparing against a partial descriptor.
    for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(list, i, &entry) || static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE ||
            !ConvertSidToStringSidA(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, &text))
            return std::string();
        char mask[16];
        std::snprintf(mask, sizeof(mask), "0x%08lx",
                      static_cast<unsigned long>(static_cast<ACCESS_ALLOWED_ACE*>(entry)->Mask));
        result += std::string("(A;;") + mask + ";;;" + text + ")";
        LocalFree(text);
    }
    return list != nullptr ? result : std::string();
}

} // namespace

// Windows programs name their mappings in the system's namespaces: "Local\" (the
// session's) and "Global\" (the machine's) are names; any other backslash is not.
TEST(ShareMemoryWindows, NamespacePrefixesAreNamesOtherBackslashesAreNot)
{
    for (const char* prefix : {"Local\\", "Global\\"}) {
        SCOPED_TRACE(prefix);
        const std::string name = prefix + UniqueName("prefixed");
        MemoryPtr creator = MakeMemory(name, 64, true);
        ASSERT_TRUE(creator);
        MemoryPtr joiner = MakeMemory(name, 64, false);
        ASSERT_TRUE(joiner);
        const uint8 byte = 7;
        ASSERT_EQ(creator->Write(3, &byte, 1), 0);
        EXPECT_EQ(joiner->GetPointer(3)[0], 7);
    }
    // "Local\x" and "x" are one mapping: the session's namespace is the default.
    const std::string plain = UniqueName("session");
    MemoryPtr unprefixed = MakeMemory(plain, 64, true);
    ASSERT_TRUE(unprefixed);
    // The unprefixed name and the same name under "Local\\" reach one mapping.
    EXPECT_TRUE(MakeMemory("Local\\" + plain, 64, false));

    const std::string own = UniqueName("bad");
    // Refused names: a backslash anywhere other than right after exactly "Local" or "Global", the
    // prefix in lower case, a leading backslash, a prefix with nothing after it, and a slash after
    // the prefix. They are checked at the platform layer, which reports BadName without printing.
    const std::vector<std::string> badNames = {"a\\" + own,     "Local\\a\\" + own, "Session\\1\\" + own,
                                               "local\\" + own, "\\" + own,         "Local\\",
                                               "Global\\",      "Local\\a/" + own};
    for (const std::string& bad : badNames) {
        ZtPlatform::SharedMemoryView view;
        EXPECT_EQ(ZtPlatform::OpenSharedMemory(bad.c_str(), 64, true, view, nullptr),
                  ZtPlatform::SharedMemoryResult::BadName)
            << bad;
    }
}

// A mapping another program of this user made with default security is joined; one made
// open to everyone, or owned by someone else, is refused and left as it was.
TEST(ShareMemoryWindows, JoinsThisUsersDefaultMappingsOnly)
{
    const std::string user = UserSid();
    ASSERT_FALSE(user.empty());
    {
        const std::string name = "Local\\" + UniqueName("default");
        const std::string defaults = DefaultSecurity();
        ASSERT_FALSE(defaults.empty());
        // The mapping is made with the default descriptor written out explicitly, so the join does
        // not depend on what the system gives an object made with no descriptor.
        const CZtForeignMapping theirs(name, defaults.c_str(), "made with default security");
        ASSERT_TRUE(theirs.IsMade());
        MemoryPtr joined = MakeMemory(name, 64, false);
        ASSERT_TRUE(joined) << "mapping " << theirs.Descriptor() << ", user " << user;
        EXPECT_STREQ(reinterpret_cast<const char*>(joined->GetPointer(0)), "made with default security");
        EXPECT_TRUE(MakeMemory(name, 64, true)) << "creating an existing area joins it";
    }
    struct Case
    {
        const char* label;
        std::string sddl;
    };
    // P protects the list from inheritance, GA and GR grant all and read access, and WD and BU are
    // Everyone and the built-in Users group. NO_ACCESS_CONTROL is a null list, which lets anyone
    // in.
    const Case refused[] = {
        {"open to everyone", "D:P(A;;GA;;;" + user + ")(A;;GA;;;WD)"},
        {"open to the users", "D:P(A;;GA;;;" + user + ")(A;;GR;;;BU)"},
        {"no access list", "D:NO_ACCESS_CONTROL"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        const std::string name = "Local\\" + UniqueName("wide");
        const CZtForeignMapping theirs(name, c.sddl.c_str(), "their text");
        ASSERT_TRUE(theirs.IsMade());
        for (const bool create : {true, false}) {
            ::testing::internal::CaptureStdout();
            EXPECT_FALSE(MakeMemory(name, 64, create)) << (create ? "create" : "open");
            const std::string printed = ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(printed.rfind("Error File Map 5", 0), 0u) << printed; // ERROR_ACCESS_DENIED
        }
    }

    // Another owner: Windows lets a program name an owner other than itself only with a
    // privilege, so where it refuses there is nothing to check.
    const std::string name = "Local\\" + UniqueName("owned");
    // The mapping names SY, the local system account, as its owner and still grants this user full
    // access, so only ownership can make it refused.
    const CZtForeignMapping theirs(name, ("O:SYD:P(A;;GA;;;SY)(A;;GA;;;" + user + ")").c_str(), "system's");
    // The skip also covers a system that makes the mapping but sets its owner to someone other
    // than SY.
    if (!theirs.IsMade() || theirs.Descriptor().rfind("O:SY", 0) != 0)
        GTEST_SKIP() << "this system does not let a program give a mapping another owner";
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(MakeMemory(name, 64, false));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Error File Map 5", 0), 0u) << printed;
}
#endif

#ifdef _WIN32
TEST(ShareMemory, PosixModesOwnersAndHolders)
{
    GTEST_SKIP() << "the modes and owners of an area's file and the holds that keep its name are "
                    "POSIX; a Windows file mapping is kept private by its access list and lives "
                    "while any process has a handle to it";
}
#else
TEST(ShareMemory, ExistingAreaIsJoinedOnlyWhenPrivateToThisUser)
{
    struct Case
    {
        const char* label;
        mode_t mode;
    };
    // Each mode grants something to the group or to others; 0602 opens writing to others while
    // leaving the group closed.
    const Case widened[] = {
        {"readable by the group", 0640}, {"open to the group", 0660},       {"readable by all", 0644},
        {"writable by all", 0666},       {"writable by others only", 0602},
    };
    for (const Case& c : widened) {
        SCOPED_TRACE(c.label);
        const std::string name = UniqueName("wide");
        MemoryPtr holder = MakeMemory(name, 64, true);
        ASSERT_TRUE(holder);
        const uint8 mark[] = "holder's";
        ASSERT_EQ(holder->Write(0, mark, sizeof(mark)), 0);
        // Changing the mode of the file under /dev/shm changes the shared memory object itself,
        // which is what the library checks when it opens the name.
        ASSERT_EQ(chmod(AreaFile(name).c_str(), c.mode), 0);
        // The area is 64 bytes but 128 are read; AreaBytes fills the rest with zeros, and
        // ExpectRefused compares the same count.
        const std::string before = AreaBytes(name, 128);
        ExpectRefused(name, before);
        ASSERT_EQ(chmod(AreaFile(name).c_str(), 0600), 0);
        // Once the mode is 0600 again the same held area is joined, so the refusal came from the
        // mode alone and not from the area being in use.
        EXPECT_TRUE(MakeMemory(name, 64, false)) << "private again, it is joined";
    }
}

TEST(ShareMemory, AnotherUsersAreaIsNeverJoined)
{
    // Handing a file to another user needs root.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make an area that belongs to another user";
    for (const mode_t mode : {mode_t(0666), mode_t(0600)}) {
        SCOPED_TRACE(::testing::Message() << "mode " << std::oct << mode);
        const std::string name = UniqueName("theirs");
        // 0666 is open to all and 0600 is private to its owner; both are refused, so ownership is
        // checked apart from the mode.
        const CZtForeignArea theirs(name, "their secret text", mode, kOtherUid);
        ASSERT_TRUE(theirs.IsMade());
        ExpectRefused(name, "their secret text");
    }
}

TEST(ShareMemory, NameStaysWhileAnotherProcessHoldsTheArea)
{
    const std::string name = UniqueName("process");
    MemoryPtr creator = MakeMemory(name, 4096, true);
    ASSERT_TRUE(creator);
    const uint8 hello[] = "from creator";
    ASSERT_EQ(creator->Write(0, hello, sizeof(hello)), 0);

    // The pipes make a handshake: the child opens the area and sends one byte, then waits while
    // the parent releases the creator and checks that the name survived, and then the parent's
    // byte lets the child go on.
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each side closes the pipe ends it does not use, so a read sees end of file when the
        // other side exits; the parent's read at the handshake then returns 0 if the child dies
        // before signalling.
        close(toChild[1]);
        close(toParent[0]);
        IZtRobotShareMemory* view = nullptr;
        if (!ZtCreateRobotShareMemory(name.c_str(), 4096, false, &view))
            _exit(2);
        char signal = 'r';
        if (write(toParent[1], &signal, 1) != 1 || read(toChild[0], &signal, 1) != 1)
            _exit(3);
        // The creator has released its object by now.
        IZtRobotShareMemory* again = nullptr;
        if (!ZtCreateRobotShareMemory(name.c_str(), 4096, false, &again))
            _exit(4);
        if (std::strcmp(reinterpret_cast<const char*>(again->GetPointer(0)), "from creator") != 0)
            _exit(5);
        view->Release();
        again->Release();
        IZtRobotShareMemory* gone = nullptr;
        // After the child releases both its objects, it is the last holder, so opening the name
        // again must fail for the child to exit with 0.
        _exit(ZtCreateRobotShareMemory(name.c_str(), 4096, false, &gone) ? 6 : 0);
    }
    close(toChild[0]);
    close(toParent[1]);
    char signal = 0;
    ASSERT_EQ(read(toParent[0], &signal, 1), 1) << "the child could not open the area";
    creator.Reset();
    EXPECT_TRUE(AreaExists(name)) << "the name went with the creator";
    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(toChild[1]);
    close(toParent[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // The child's own releases, not the parent's, remove the name.
    EXPECT_FALSE(AreaExists(name)) << "the last holder, in the child, removes the name";
}

TEST(ShareMemory, AHolderThatEndsWithoutReleasingGivesUpItsHold)
{
    const std::string name = UniqueName("ended");
    MemoryPtr creator = MakeMemory(name, 64, true);
    ASSERT_TRUE(creator);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        IZtRobotShareMemory* view = nullptr;
        // Ends holding the area, as a crash would.
        _exit(ZtCreateRobotShareMemory(name.c_str(), 64, false, &view) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    creator.Reset();
    EXPECT_FALSE(AreaExists(name)) << "the ended child's hold kept the name";
}
#endif
