/*
 * Checks two parts of the kernel object base. For reference counting, a new IZtUnknown starts with
 * one reference, AddRef returns the count before it adds, Release returns the count after it
 * drops, and the object is deleted exactly once, when Release reaches zero, even with threads
 * racing. For the class registry, each ZT_REG_CLASS pushes its SZtRuntimeClass record onto the
 * head of a list that ends in CZtRobotObject's own record, and CreateObjectFromGUID looks up an
 * exact identifier there and calls that record's creator.
 */
#include <ZtRobotKernel/ZtRobotObject.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Bumps the caller's counter from its destructor, so a test can see exactly when, and how many
// times, Release deleted it.
struct Counted : IZtUnknown
{
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    ~Counted() override { ++*destroyed; }
    int* destroyed;
};

TEST(RefCount, AddRefReturnsCountBeforeAndReleaseCountAfter)
{
    int destroyed = 0;
    Counted* object = new Counted(&destroyed);
    // The count starts at 1, so the two AddRefs return 1 and 2 and leave 3; the releases then
    // return 2, 1 and 0, and only the last one deletes.
    EXPECT_EQ(1u, object->AddRef());
    EXPECT_EQ(2u, object->AddRef());
    EXPECT_EQ(2u, object->Release());
    EXPECT_EQ(1u, object->Release());
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(1, destroyed);
}

TEST(RefCount, ConcurrentReferencesDeleteExactlyOnce)
{
    int destroyed = 0;
    Counted* object = new Counted(&destroyed);
    constexpr int Threads = 4;
    constexpr int Rounds = 10000;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        // Each worker gets its own reference before it starts and drops it as its last act, so no
        // worker can bring the count to zero while another still runs; the main thread's first
        // reference outlives them all.
        object->AddRef();
        workers.emplace_back([object] {
            for (int i = 0; i < Rounds; ++i) {
                object->AddRef();
                object->Release();
            }
            object->Release();
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(0, destroyed);
    // Only the reference from construction is left after the joins, so this Release must return 0
    // and be the single deletion.
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(1, destroyed);
}

// Client classes as they register themselves.
struct Made : CZtRobotObject
{
    explicit Made(int which) : which(which) {}
    SZtRuntimeClass* GetRuntimeClass() override;
    int which;
};

CZtRobotObject* MakeFirst()
{
    return new Made(1);
}
CZtRobotObject* MakeSecond()
{
    return new Made(2);
}
CZtRobotObject* MakeOther()
{
    return new Made(3);
}

SZtRuntimeClass g_firstClass = {"6B29FC40-CA47-1067-B31D-00DD010662DA", &MakeFirst, nullptr, nullptr};
SZtRuntimeClass g_secondClass = {"6B29FC40-CA47-1067-B31D-00DD010662DA", &MakeSecond, nullptr, nullptr};
SZtRuntimeClass g_otherClass = {"0F8FAD5B-D9CB-469F-A165-70867728950E", &MakeOther, nullptr, nullptr};
SZtRuntimeClass g_noCreatorClass = {"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", nullptr, nullptr, nullptr};
// Statics in one file are built in the order they are defined, so the head-pushing registry ends
// up linked as NoCreator, Second, First, Other, then whatever was registered before.
ZT_REG_CLASS g_registerOther(&g_otherClass);
ZT_REG_CLASS g_registerFirst(&g_firstClass);
ZT_REG_CLASS g_registerSecond(&g_secondClass); // later registration of the same identifier
ZT_REG_CLASS g_registerNoCreator(&g_noCreatorClass);

SZtRuntimeClass* Made::GetRuntimeClass()
{
    return which == 3 ? &g_otherClass : &g_secondClass;
}

int MadeWhich(const char* identifier)
{
    // The static_cast below is only valid because every creator registered in this file returns a
    // Made; a null result maps to 0.
    CZtRobotObject* object = CZtRobotObject::CreateObjectFromGUID(identifier);
    if (object == nullptr)
        return 0;
    const int which = static_cast<Made*>(object)->which;
    delete object;
    return which;
}

TEST(CreateObjectFromGUID, FindsTheRegisteredCreator)
{
    struct Case
    {
        const char* identifier;
        int expected; // 0: no object
    };
    // One identifier is registered twice. The lookup stops at the first match from the head, which
    // is the later g_secondClass, so the result is 2.
    const Case cases[] = {
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", 3},
        {"6B29FC40-CA47-1067-B31D-00DD010662DA", 2}, // the later registration wins
        {"00000000-0000-0000-0000-000000000000", 0}, // base record: no creator
        {"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", 0}, // registered without a creator
        {"0f8fad5b-d9cb-469f-a165-70867728950e", 0}, // case matters
        {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", 0},
        {"0F8FAD5B-D9CB-469F-A165-70867728950", 0}, // a prefix is not a match
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, MadeWhich(c.identifier)) << (c.identifier ? c.identifier : "(null)");
}

TEST(CreateObjectFromGUID, BaseRecordIsTheLastInTheRegistry)
{
    EXPECT_STREQ("00000000-0000-0000-0000-000000000000", CZtRobotObject::classCZtRobotObject.identifier);
    EXPECT_EQ(nullptr, CZtRobotObject::classCZtRobotObject.creator);
    EXPECT_EQ(nullptr, CZtRobotObject::classCZtRobotObject.next);
    // Registration pushes at the head: the newest record links to the one before it.
    EXPECT_EQ(&g_secondClass, g_noCreatorClass.next);
    // The duplicate identifiers are two separate records, both kept in the list; registering again
    // does not replace the older one.
    EXPECT_EQ(&g_firstClass, g_secondClass.next);
}

} // namespace
