// Value groups and the archive: byte layouts, loading them back, damaged and truncated input.
#include "archive/ZtRobotArchiveImpl.h"
#include "data/ZtRobotDataValueGroupImpl.h"
#include "file/ZtRobotDiskFile.h"
#include "file/ZtRobotMemFile.h"

#include <ZtRobotTestSupport/TestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Byte streams compared whole against the stored layouts below.
typedef std::vector<uint8> Bytes;

// Runs a storing pass over a paged memory file and returns the bytes written.
Bytes Store(const std::function<bool(IZtRobotArchive*)>& write)
{
    // A paged file that starts empty and grows with each write.
    CZtRobotMemFile* file = new CZtRobotMemFile();
    EXPECT_TRUE(file->Create(16));
    CZtRobotArchive* archive = new CZtRobotArchive();
    EXPECT_TRUE(archive->Attach(file, true));
    EXPECT_TRUE(archive->IsStoring());
    EXPECT_TRUE(write(archive));
    archive->Release();
    int64 size = 0;
    // The first call, with no buffer, only reports the size, so the copy can be sized exactly.
    file->GetData(nullptr, &size);
    Bytes bytes(static_cast<size_t>(size));
    file->GetData(bytes.data(), &size);
    file->Release();
    return bytes;
}

// Runs a loading pass over a read-only memory file attached to bytes.
bool Load(Bytes bytes, const std::function<bool(IZtRobotArchive*)>& read)
{
    if (bytes.empty())
        bytes.push_back(0); // attaching needs a buffer; a lone byte is never a whole record
    CZtRobotMemFile* file = new CZtRobotMemFile();
    EXPECT_TRUE(file->Attach(bytes.data(), static_cast<int64>(bytes.size()), false));
    CZtRobotArchive* archive = new CZtRobotArchive();
    EXPECT_TRUE(archive->Attach(file, false));
    const bool ok = read(archive);
    archive->Release();
    file->Release();
    return ok;
}

// The concrete type is needed for Serialize, which the interface pointer does not offer here.
CZtRobotDataValueGroup* NewGroup()
{
    IZtRobotDataValueGroup* group = nullptr;
    EXPECT_TRUE(ZtCreateRobotValueDataGroup(&group));
    return dynamic_cast<CZtRobotDataValueGroup*>(group);
}

void Append(Bytes& bytes, std::initializer_list<int> values)
{
    for (int v : values)
        bytes.push_back(static_cast<uint8>(v));
}

// The group {a: int 7, b: string "x"} as stored.
Bytes SampleGroupBytes()
{
    // Layout, numbers little-endian: a group version byte and an int32 value count, then per value
    // an int32 name length that counts the terminator, the name, and a value record of version
    // byte, int32 type code, int32 byte count and the bytes. The type code is 4 for the int and 10
    // for the string.
    Bytes bytes;
    Append(bytes, {0x01, 2, 0, 0, 0});
    Append(bytes, {2, 0, 0, 0, 'a', 0});
    Append(bytes, {0x01, 4, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0});
    Append(bytes, {2, 0, 0, 0, 'b', 0});
    Append(bytes, {0x01, 10, 0, 0, 0, 2, 0, 0, 0, 0x78, 0});
    return bytes;
}

TEST(ValueGroupRecord, StoresTheDocumentedBytes)
{
    CZtRobotDataValueGroup* group = NewGroup();
    ASSERT_EQ(group->SetInt("a", 7), 0);
    ASSERT_EQ(group->SetString("b", "x"), 0);
    // The group's Serialize writes the whole record through the archive, so the exact bytes can be
    // checked.
    EXPECT_EQ(Store([&](IZtRobotArchive* a) { return group->Serialize(a); }), SampleGroupBytes());
    group->Release();
}

TEST(ValueGroupRecord, LoadsBackInOrder)
{
    CZtRobotDataValueGroup* group = NewGroup();
    ASSERT_TRUE(Load(SampleGroupBytes(), [&](IZtRobotArchive* a) { return group->Serialize(a); }));
    std::vector<SZtRobotValueInfo> list;
    // GetValueList returns the entries in the order they were first set, as the record stores
    // them.
    ASSERT_EQ(group->GetValueList(list), 2u);
    EXPECT_EQ(list[0].name, "a");
    EXPECT_EQ(list[0].type, uint32(ZtRobotValueInt));
    EXPECT_EQ(list[1].name, "b");
    uint32 error = 1;
    EXPECT_EQ(group->GetInt("a", &error), 7);
    EXPECT_EQ(error, 0u);
    EXPECT_STREQ(group->GetString("b", &error), "x");

    // Loading again keeps the values already present and adds nothing twice.
    ASSERT_EQ(group->SetInt("a", 8), 0);
    // The stored a: 7 does not overwrite the 8 already there, and the count stays 2.
    ASSERT_TRUE(Load(SampleGroupBytes(), [&](IZtRobotArchive* a) { return group->Serialize(a); }));
    EXPECT_EQ(group->GetInt("a", nullptr), 8);
    list.clear();
    EXPECT_EQ(group->GetValueList(list), 2u);
    group->Release();
}

TEST(ValueGroupRecord, EveryTypeRoundTrips)
{
    CZtRobotDataValueGroup* group = NewGroup();
    const uint8 block[3] = {1, 2, 3};
    // A null block of length 0 is still a named value and must survive the round trip.
    group->SetBlock("block", block, 3);
    group->SetBlock("emptyblock", nullptr, 0);
    group->SetString("string", "text");
    // A value with the empty name can be set and is stored like any other.
    group->SetString("", "unnamed");
    group->SetULonglong("ull", 1ULL << 63);
    group->SetLonglong("ll", -(1LL << 40));
    group->SetDouble("double", 0.125);
    group->SetFloat("float", -2.5f);
    group->SetUint("uint", 0xDEADBEEF);
    group->SetInt("int", -1);
    group->SetUShort("ushort", 65000);
    group->SetShort("short", -32000);
    group->SetUChar("uchar", 250);
    group->SetChar("char", 'q');
    group->SetBool("bool", true);
    const Bytes bytes = Store([&](IZtRobotArchive* a) { return group->Serialize(a); });

    CZtRobotDataValueGroup* loaded = NewGroup();
    ASSERT_TRUE(Load(bytes, [&](IZtRobotArchive* a) { return loaded->Serialize(a); }));
    std::vector<SZtRobotValueInfo> expected, actual;
    group->GetValueList(expected);
    loaded->GetValueList(actual);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(actual[i].name, expected[i].name);
        EXPECT_EQ(actual[i].type, expected[i].type);
        IZtRobotDataValue* a = nullptr;
        IZtRobotDataValue* b = nullptr;
        if (expected[i].name.empty())
            continue; // empty names cannot be fetched by name
        ASSERT_EQ(group->GetValue(expected[i].name.c_str(), &a), 0);
        ASSERT_EQ(loaded->GetValue(expected[i].name.c_str(), &b), 0);
        EXPECT_STREQ(a->ToString(nullptr), b->ToString(nullptr));
        a->Release();
        b->Release();
    }
    // Loaded values are made directly, so they never go back to the pool.
    EXPECT_EQ(Store([&](IZtRobotArchive* a) { return loaded->Serialize(a); }), bytes);
    uint32 length = 0;
    // The block's bytes come back with their length; the value list check above already covered
    // its type.
    EXPECT_EQ(loaded->GetBlock("block", &length, nullptr)[2], 3);
    EXPECT_EQ(length, 3u);
    uint32 error = 7;
    // An empty block gives a non-null pointer, no error and length 0 rather than a missing value.
    EXPECT_NE(loaded->GetBlock("emptyblock", &length, &error), nullptr);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(length, 0u);
    loaded->Release();
    group->Release();
}

TEST(ValueGroupRecord, DamagedRecordsFail)
{
    struct SDamage
    {
        const char* label;
        size_t offset;
        uint8 value;
    };
    // Offsets follow the layout of SampleGroupBytes: 0 is the group version, 8 the top byte of the
    // name length, 11 the value version, 12 the type code, 16 and 19 the low and top bytes of the
    // int's byte count, 40 the string's terminator. Putting 0x80 or 0x7F in the top byte of a
    // count makes it negative or far larger than the file.
    const SDamage damages[] = {
        {"group version 0", 0, 0},
        {"group version 2", 0, 2},
        {"value version 0", 11, 0},
        {"value version 255", 11, 255},
        {"negative value count", 19, 0x80},
        {"int record of 5 bytes", 16, 5},
        {"unknown type code", 12, 14},
        {"string without terminator", 40, 'y'},
        {"name count beyond the file", 8, 0x7F},
        {"value count of 2^31 - 1", 19, 0x7F},
    };
    for (const SDamage& damage : damages) {
        SCOPED_TRACE(damage.label);
        Bytes bytes = SampleGroupBytes();
        // Each case changes one byte of a fresh copy, so the cases never add up.
        bytes[damage.offset] = damage.value;
        CZtRobotDataValueGroup* group = NewGroup();
        EXPECT_FALSE(Load(bytes, [&](IZtRobotArchive* a) { return group->Serialize(a); }));
        group->Release();
    }
}

TEST(ValueGroupRecord, EveryTruncationFails)
{
    const Bytes whole = SampleGroupBytes();
    // Every prefix shorter than the record must fail, including cut 0, which Load turns into one
    // zero byte.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        CZtRobotDataValueGroup* group = NewGroup();
        EXPECT_FALSE(Load(Bytes(whole.begin(), whole.begin() + cut),
                          [&](IZtRobotArchive* a) { return group->Serialize(a); }));
        group->Release();
    }
}

TEST(CountedString, EmptyAndNonEmpty)
{
    // The count includes the terminator, but the empty string is stored as a bare zero count with
    // no terminator.
    EXPECT_EQ(Store([](IZtRobotArchive* a) { return a->WriteString(""); }), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Store([](IZtRobotArchive* a) { return a->WriteString("hi"); }),
              (Bytes{3, 0, 0, 0, 'h', 'i', 0}));

    EXPECT_TRUE(Load(Bytes{0, 0, 0, 0}, [](IZtRobotArchive* a) {
        int length = -1;
        uint32 error = 9;
        const char* text = a->ReadString(&length, &error);
        // Reading a zero count gives a null text, length 0 and no error.
        return text == nullptr && length == 0 && error == 0;
    }));
    // A count larger than the file fails at once instead of allocating it.
    EXPECT_TRUE(Load(Bytes{0, 0, 0, 0x80, 'a'}, [](IZtRobotArchive* a) {
        uint32 error = 0;
        // The error comes back with every bit set.
        return a->ReadString(nullptr, &error) == nullptr && error == 0xFFFFFFFFu;
    }));
    // Missing terminator: the caller still gets a terminated string.
    EXPECT_TRUE(Load(Bytes{2, 0, 0, 0, 'o', 'k'}, [](IZtRobotArchive* a) {
        const char* text = a->ReadString(nullptr, nullptr);
        return text != nullptr && std::string(text) == "ok";
    }));
}

// A client class the archive can re-create by identifier.
class CTestPose : public CZtRobotObject, public IZtUnknown, public IZtRobotSerialize
{
  public:
    // The class record the archive looks up by identifier to re-create a CTestPose while loading.
    static SZtRuntimeClass classCTestPose;
    static CZtRobotObject* Make() { return new CTestPose(); }

    SZtRuntimeClass* GetRuntimeClass() override { return &classCTestPose; }
    // One byte in each direction, so each record's payload is just the angle.
    bool Serialize(IZtRobotArchive* archive) override
    {
        if (archive->IsStoring())
            return archive->Write(&angle, 1);
        return archive->Read(&angle, 1) == 1;
    }

    uint8 angle = 0;
};
SZtRuntimeClass CTestPose::classCTestPose = {"5a3c1e2b-8d4f-4c6a-9b7e-0f1d2c3b4a59", &CTestPose::Make,
                                             nullptr, nullptr};
// Registration at load makes the class known to any archive before the tests run.
ZT_REG_CLASS g_registerTestPose(&CTestPose::classCTestPose);

// The identifier's length and bytes appear in the expected table bytes.
const std::string kPoseId = CTestPose::classCTestPose.identifier;

TEST(ObjectRecord, SecondWriteIsAReference)
{
    CTestPose* pose = new CTestPose();
    pose->angle = 90;
    Bytes objects;
    const Bytes tables = Store([&](IZtRobotArchive* tableArchive) {
        objects = Store([&](IZtRobotArchive* a) { return a->WriteObject(pose) && a->WriteObject(pose); });
        // Object records were written through another archive; make its tables here.
        CZtRobotArchive* again = dynamic_cast<CZtRobotArchive*>(tableArchive);
        return again->WriteObject(pose) && again->WriteTables();
    });
    // The first write is a five-byte new-object record ending with the angle 90; the second write
    // of the same object is only the four-byte reference.
    EXPECT_EQ(objects, (Bytes{1, 1, 0, 0, 90, 1, 0, 0, 0}));

    // The table archive's own record for pose comes first, then the tables.
    Bytes expectedTables = {1, 1, 0, 0, 90}; // the object record written above
    Append(expectedTables, {1, 0, static_cast<int>(kPoseId.size()), 0, 0, 0});
    expectedTables.insert(expectedTables.end(), kPoseId.begin(), kPoseId.end());
    Append(expectedTables, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(tables, expectedTables);
    // Writing a null object returns false yet still leaves a single zero byte.
    EXPECT_EQ(Store([](IZtRobotArchive* a) { return !a->WriteObject(nullptr); }), (Bytes{0}));
    pose->Release();
}

// Tables first, then the records: what a reader needs.
Bytes PoseFile()
{
    CTestPose* first = new CTestPose();
    first->angle = 10;
    CTestPose* second = new CTestPose();
    second->angle = 20;
    const Bytes records = Store([&](IZtRobotArchive* a) {
        return a->WriteObject(first) && a->WriteObject(second) && a->WriteObject(first);
    });
    Bytes tables = Store([&](IZtRobotArchive* a) {
        return a->WriteObject(first) && a->WriteObject(second) && a->WriteTables();
    });
    first->Release();
    second->Release();
    // The second Store wrote its own records before its tables; keep only the tables.
    tables.erase(tables.begin(), tables.begin() + 10);
    tables.insert(tables.end(), records.begin(), records.end());
    return tables;
}

bool ReadPoses(IZtRobotArchive* archive, std::vector<uint8>* angles)
{
    // The tables must be read before any object, as the records refer to classes and objects
    // through them.
    if (!archive->ReadTables())
        return false;
    CZtRobotObject* objects[3] = {};
    bool ok = true;
    for (CZtRobotObject*& object : objects)
        ok = ok && archive->ReadObject(&object);
    if (ok) {
        // The third record is a reference, so it must give back the first object itself, not a
        // copy.
        ok = objects[0] == objects[2] && objects[0] != objects[1];
        for (CZtRobotObject* object : objects)
            angles->push_back(dynamic_cast<CTestPose*>(object)->angle);
    }
    // Each slot is released, both for objects[0] and for the same pointer in objects[2], so every
    // read, reference or not, hands the caller its own reference.
    for (CZtRobotObject* object : objects) {
        if (object != nullptr)
            dynamic_cast<IZtUnknown*>(object)->Release();
    }
    return ok;
}

TEST(ObjectRecord, ReadsBackThroughTheTables)
{
    std::vector<uint8> angles;
    ASSERT_TRUE(Load(PoseFile(), [&](IZtRobotArchive* a) { return ReadPoses(a, &angles); }));
    EXPECT_EQ(angles, (std::vector<uint8>{10, 20, 10}));

    // The archive keeps what it made alive, so a reference read after the caller let go
    // of the first copy still finds the object.
    ASSERT_TRUE(Load(PoseFile(), [](IZtRobotArchive* a) {
        CZtRobotObject* objects[3] = {};
        if (!a->ReadTables())
            return false;
        // Each new object is released right after it is read, but the loop stops at the reference
        // to the first object, which must still be alive, and that one is released once
        // afterwards.
        for (CZtRobotObject*& object : objects) {
            if (!a->ReadObject(&object))
                return false;
            if (object == objects[0] && &object != &objects[0])
                break;
            dynamic_cast<IZtUnknown*>(object)->Release();
        }
        const bool same = dynamic_cast<CTestPose*>(objects[2])->angle == 10;
        dynamic_cast<IZtUnknown*>(objects[2])->Release();
        return same;
    }));
}

TEST(ObjectRecord, EveryTruncationFails)
{
    const Bytes whole = PoseFile();
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<uint8> angles;
        EXPECT_FALSE(Load(Bytes(whole.begin(), whole.begin() + cut),
                          [&](IZtRobotArchive* a) { return ReadPoses(a, &angles); }));
    }
}

TEST(ObjectRecord, DamagedRecordsFail)
{
    struct SCase
    {
        const char* label;
        Bytes bytes;
    };
    // Each case starts with class tables and then one object record; only the damage named by its
    // label keeps it from loading.
    Bytes unknownClass = {1, 0, 4, 0, 0, 0, 'n', 'o', 'p', 'e', 1, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0,   0,   1,   1,   0, 0, 5};
    Bytes badClassIndex = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 1, 0, 0, 5};
    Bytes indexBeyondTable = {0, 0, 0, 0, 1, 1, 0, 0, 5};
    Bytes referenceBeforeObject = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    const SCase cases[] = {
        {"unknown class", unknownClass},
        {"class index out of range", badClassIndex},
        {"object index beyond the table", indexBeyondTable},
        {"reference to an object never read", referenceBeforeObject},
        {"identifier length beyond the file", {1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'x'}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(Load(c.bytes, [](IZtRobotArchive* a) {
            CZtRobotObject* object = nullptr;
            return a->ReadTables() && a->ReadObject(&object);
        }));
    }
    // The same object announced as new twice.
    Bytes twice = {1, 0, static_cast<uint8>(kPoseId.size()), 0, 0, 0};
    twice.insert(twice.end(), kPoseId.begin(), kPoseId.end());
    Append(twice, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 5, 1, 1, 0, 0, 6});
    EXPECT_FALSE(Load(twice, [](IZtRobotArchive* a) {
        CZtRobotObject* first = nullptr;
        CZtRobotObject* second = nullptr;
        const bool ok = a->ReadTables() && a->ReadObject(&first) && !a->ReadObject(&second);
        // The first object is released whether or not the second read failed.
        if (first != nullptr)
            dynamic_cast<IZtUnknown*>(first)->Release();
        return !ok;
    }));
}

TEST(Archive, NeedsAFileAndKeepsTheFirstOne)
{
    CZtRobotArchive* archive = new CZtRobotArchive();
    uint8 byte = 0;
    // Before a file is attached the archive is neither storing nor loading, and every read and
    // write fails.
    EXPECT_FALSE(archive->IsStoring());
    EXPECT_FALSE(archive->IsLoading());
    EXPECT_FALSE(archive->Write(&byte, 1));
    EXPECT_EQ(archive->Read(&byte, 1), -1);
    EXPECT_FALSE(archive->WriteObject(nullptr));
    EXPECT_FALSE(archive->Attach(nullptr, true));

    CZtRobotMemFile* first = new CZtRobotMemFile();
    CZtRobotMemFile* second = new CZtRobotMemFile();
    ASSERT_TRUE(first->Create(8));
    ASSERT_TRUE(second->Create(8));
    ASSERT_TRUE(archive->Attach(first, true));
    // A second attach is refused while one file is attached, and the first file keeps the
    // direction it was given.
    EXPECT_FALSE(archive->Attach(second, false));
    EXPECT_TRUE(archive->IsStoring());
    ASSERT_TRUE(archive->Write(&byte, 1));
    EXPECT_EQ(first->GetSize(), 1);
    EXPECT_EQ(second->GetSize(), 0);
    // Detaching leaves the file open and the archive in neither direction.
    archive->Detach();
    EXPECT_FALSE(archive->IsStoring());
    archive->Release();
    first->Release();
    second->Release();
}

class ArchiveOnDisk : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.Path().empty());
        folder = temp.Path();
        path = folder + "/record.bin";
    }
    // Runs one pass over the disk file in the given direction.
    bool Pass(bool storing, const std::function<bool(IZtRobotArchive*)>& work)
    {
        CZtRobotFile* file = new CZtRobotFile();
        CZtRobotArchive* archive = new CZtRobotArchive();
        // Each step runs only if the one before it worked, but the archive is still flushed and
        // released and the file closed either way.
        bool ok = file->Open(path.c_str(), storing) && archive->Attach(file, storing) && work(archive);
        archive->Flush();
        archive->Release();
        // A failed close fails the pass, even if the work itself succeeded.
        ok = file->Close() && ok;
        file->Release();
        return ok;
    }

    ZtRobotTestSupport::CZtTempDir temp{"zt_archive_test"};
    std::string folder;
    std::string path;
};

TEST_F(ArchiveOnDisk, GroupRoundTrips)
{
    CZtRobotDataValueGroup* group = NewGroup();
    ASSERT_EQ(group->SetInt("a", 7), 0);
    ASSERT_EQ(group->SetString("b", "x"), 0);
    ASSERT_TRUE(Pass(true, [&](IZtRobotArchive* a) { return group->Serialize(a); }));
    EXPECT_EQ(std::filesystem::file_size(path), SampleGroupBytes().size());
    CZtRobotDataValueGroup* loaded = NewGroup();
    ASSERT_TRUE(Pass(false, [&](IZtRobotArchive* a) { return loaded->Serialize(a); }));
    EXPECT_EQ(loaded->GetInt("a", nullptr), 7);
    EXPECT_STREQ(loaded->GetString("b", nullptr), "x");
    loaded->Release();
    group->Release();
}

TEST_F(ArchiveOnDisk, OversizedCountFails)
{
    {
        // Value version 1, type code 11 and a byte count of 0x7F000000 with just three bytes after
        // it.
        const char record[] = {1, 11, 0, 0, 0, 0, 0, 0, 0x7F, 1, 2, 3};
        std::ofstream(path, std::ios::binary).write(record, sizeof record);
    }
    CZtRobotDataValue* value = new CZtRobotDataValue();
    // A bare value, not a group, so the oversized count is the first thing the read meets.
    EXPECT_FALSE(Pass(false, [&](IZtRobotArchive* a) { return value->Serialize(a); }));
    value->Release();
}

TEST(ValueGroup, SettersGettersAndCopies)
{
    CZtRobotDataValueGroup* group = NewGroup();
    ASSERT_EQ(group->SetInt("first", 1), 0);
    ASSERT_EQ(group->SetInt("second", 2), 0);
    // Setting an existing name replaces its value in place, so "first" stays at the head of the
    // list.
    ASSERT_EQ(group->SetInt("first", 3), 0); // keeps its place
    std::vector<SZtRobotValueInfo> list;
    ASSERT_EQ(group->GetValueList(list), 2u);
    EXPECT_EQ(list[0].name, "first");
    EXPECT_EQ(group->GetInt("first", nullptr), 3);

    uint32 error = 0;
    EXPECT_EQ(group->GetInt("missing", &error), 0);
    // A missing name reports the same error as a wrong type.
    EXPECT_EQ(error, ZtRobotValueTypeMismatch);
    EXPECT_EQ(group->GetDouble("first", &error), 0.0);
    EXPECT_EQ(error, ZtRobotValueTypeMismatch);
    EXPECT_EQ(group->GetValueType("missing"), 0u);
    EXPECT_EQ(group->SetInt(nullptr, 1), -1);
    EXPECT_EQ(group->SetString("s", nullptr), -1);
    // The empty name is refused here, as are null names and null values.
    EXPECT_EQ(group->SetValue("", nullptr), -1);
    EXPECT_FALSE(group->HasValue(nullptr));
    EXPECT_FALSE(group->HasValue(""));
    EXPECT_EQ(group->RemoveValue("missing"), -1);

    IZtRobotDataValue* value = nullptr;
    ASSERT_EQ(ZtCreateRobotStringData("shared", &value), 0);
    ASSERT_EQ(group->SetValue("third", value), 0);
    value->Release(); // the group keeps its own reference
    EXPECT_STREQ(group->GetString("third", nullptr), "shared");

    // The clone holds its own entries: removing from the group afterwards leaves the copy whole.
    IZtRobotDataValueGroup* copy = group->Clone();
    group->CopyFrom(group); // copying onto itself changes nothing
    ASSERT_EQ(group->RemoveValue("first"), 0);
    EXPECT_FALSE(group->HasValue("first"));
    EXPECT_EQ(copy->GetInt("first", nullptr), 3);
    list.clear();
    EXPECT_EQ(copy->GetValueList(list), 3u);
    EXPECT_EQ(list[2].name, "third");
    EXPECT_EQ(group->RemoveAll(), 0);
    list.clear();
    EXPECT_EQ(group->GetValueList(list), 0u);
    // The value set from outside is still readable in the copy after the group let go of
    // everything.
    EXPECT_STREQ(copy->GetString("third", nullptr), "shared");
    copy->Release();
    group->Release();
}

} // namespace
