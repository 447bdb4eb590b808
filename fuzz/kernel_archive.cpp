// Arbitrary bytes loaded through the archive over a read-only memory file. The first byte
// picks what is read: a value group record, a data value record, counted strings, or the
// tables followed by object records. Whatever loads must store and load back the same.
#include "archive/ZtRobotArchiveImpl.h"
#include "data/ZtRobotDataValueGroupImpl.h"
#include "file/ZtRobotMemFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bounds the work one input can ask for.
constexpr int kMaxStrings = 256;
// Caps LoadObjects at 64 records per input, so a stream made of many tiny records still ends
// quickly.
constexpr int kMaxObjects = 64;

// A client class holding a value group, so object records carry real payloads.
class CFuzzRecord : public CZtRobotObject, public IZtUnknown, public IZtRobotSerialize
{
  public:
    // The runtime class record's second field is the factory Make; the registrar object below
    // hands this record to ZT_REG_CLASS during static initialisation, before any input runs.
    static SZtRuntimeClass classCFuzzRecord;
    static CZtRobotObject* Make() { return new CFuzzRecord(); }

    // Each CFuzzRecord owns exactly one reference to its group, taken here and dropped in the
    // destructor.
    CFuzzRecord() { ZtCreateRobotValueDataGroup(&m_group); }
    ~CFuzzRecord() override { m_group->Release(); }
    SZtRuntimeClass* GetRuntimeClass() override { return &classCFuzzRecord; }
    bool Serialize(IZtRobotArchive* archive) override
    {
        // The record's payload in the archive is exactly a value group record, because storing and
        // loading go straight to the group's own Serialize.
        return dynamic_cast<IZtRobotSerialize*>(m_group)->Serialize(archive);
    }

  private:
    IZtRobotDataValueGroup* m_group = nullptr;
};
SZtRuntimeClass CFuzzRecord::classCFuzzRecord = {"9e4b7c1a-3f2d-4e8b-a5c6-1d0f2e3a4b5c", &CFuzzRecord::Make,
                                                 nullptr, nullptr};
ZT_REG_CLASS g_registerFuzzRecord(&CFuzzRecord::classCFuzzRecord);

// Every entry's name, type and text, in order.
std::vector<std::string> Describe(IZtRobotDataValueGroup* group)
{
    // Builds one line per entry as name/type, plus /text when the named value can be fetched. For
    // example, an entry "a" of type 3 whose text is "7" gives "a/3/7", and an unnamed entry of
    // type 3 gives just "/3". The vectors are compared in order, so a reloaded group must list its
    // entries in the same order.
    std::vector<SZtRobotValueInfo> list;
    group->GetValueList(list);
    std::vector<std::string> lines;
    for (const SZtRobotValueInfo& info : list) {
        std::string line = info.name + "/" + std::to_string(info.type);
        if (!info.name.empty()) {
            IZtRobotDataValue* value = nullptr;
            // A result of 0 means the value was found; it comes back holding a reference, which is
            // released after its text is read.
            if (group->GetValue(info.name.c_str(), &value) == 0) {
                uint32 length = 0;
                line += "/" + std::string(value->ToString(&length));
                value->Release();
            }
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<uint8_t> StoreToMemory(IZtRobotSerialize* object)
{
    CZtRobotMemFile* file = new CZtRobotMemFile();
    file->Create(64);
    CZtRobotArchive* archive = new CZtRobotArchive();
    // Attached with true, where LoadingArchive passes false; Serialize then writes the object into
    // the memory file.
    archive->Attach(file, true);
    // Anything that loaded must also store, so a failed store aborts.
    if (!object->Serialize(archive))
        abort();
    archive->Release();
    int64 size = 0;
    // The first call, with a null buffer, only asks for the size; the second copies that many
    // bytes into the vector.
    file->GetData(nullptr, &size);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file->GetData(bytes.data(), &size);
    file->Release();
    return bytes;
}

CZtRobotArchive* LoadingArchive(CZtRobotMemFile* file, std::vector<uint8_t>& bytes)
{
    // An empty payload has nothing to attach, so it gives nullptr, as does a failed Attach. The
    // caller still owns and releases the file either way. The file reads the vector's own buffer,
    // so the vector must outlive the archive.
    if (bytes.empty() || !file->Attach(bytes.data(), static_cast<int64>(bytes.size()), false))
        return nullptr;
    CZtRobotArchive* archive = new CZtRobotArchive();
    archive->Attach(file, false);
    return archive;
}

// Runs a round trip: load the group, store it, load the stored bytes into a fresh group, and
// require both to Describe the same. A failed first load just cleans up.
void LoadGroup(std::vector<uint8_t>& bytes)
{
    IZtRobotDataValueGroup* group = nullptr;
    ZtCreateRobotValueDataGroup(&group);
    CZtRobotMemFile* file = new CZtRobotMemFile();
    if (CZtRobotArchive* archive = LoadingArchive(file, bytes)) {
        IZtRobotSerialize* serializable = dynamic_cast<IZtRobotSerialize*>(group);
        if (serializable->Serialize(archive)) {
            std::vector<uint8_t> stored = StoreToMemory(serializable);
            IZtRobotDataValueGroup* again = nullptr;
            ZtCreateRobotValueDataGroup(&again);
            CZtRobotMemFile* second = new CZtRobotMemFile();
            CZtRobotArchive* reader = LoadingArchive(second, stored);
            // A null reader means the stored bytes were empty or could not be attached, and that
            // counts as a failed round trip.
            if (reader == nullptr || !dynamic_cast<IZtRobotSerialize*>(again)->Serialize(reader) ||
                Describe(again) != Describe(group))
                abort();
            reader->Release();
            second->Release();
            again->Release();
        }
        archive->Release();
    }
    file->Release();
    group->Release();
}

void LoadValue(std::vector<uint8_t>& bytes)
{
    CZtRobotMemFile* file = new CZtRobotMemFile();
    if (CZtRobotArchive* archive = LoadingArchive(file, bytes)) {
        CZtRobotDataValue* value = new CZtRobotDataValue();
        if (value->Serialize(archive)) {
            uint32 length = 0;
            uint32 error = 0;
            const std::string text = value->ToString(&length);
            // For example, the text "12" must report a length of 3 or 0.
            if (length != 0 && length != text.size() + 1)
                abort();
            // These getters run whatever the value's type. Their error codes are ignored; only a
            // crash or a sanitizer report counts.
            value->GetString(&length, &error);
            value->GetBlock(&length, &error);
            value->GetULonglong(&error);
            IZtRobotDataValue* copy = value->Clone();
            if (copy == nullptr || copy->GetType() != value->GetType() || text != copy->ToString(nullptr))
                abort();
            copy->Release();
        }
        value->Release();
        archive->Release();
    }
    file->Release();
}

void LoadStrings(std::vector<uint8_t>& bytes)
{
    CZtRobotMemFile* file = new CZtRobotMemFile();
    if (CZtRobotArchive* archive = LoadingArchive(file, bytes)) {
        for (int i = 0; i < kMaxStrings; ++i) {
            int length = 0;
            uint32 error = 0;
            // At the check, the length is cast to uint32, so a negative length such as -1 becomes
            // 4294967295 and never triggers the abort.
            const char* text = archive->ReadString(&length, &error);
            if (error != 0)
                break;
            // The text always ends within the bytes read plus the terminator the archive adds.
            if (text != nullptr && std::strlen(text) > static_cast<size_t>(static_cast<uint32>(length)))
                abort();
        }
        archive->Release();
    }
    file->Release();
}

void LoadObjects(std::vector<uint8_t>& bytes)
{
    CZtRobotMemFile* file = new CZtRobotMemFile();
    if (CZtRobotArchive* archive = LoadingArchive(file, bytes)) {
        // No object is read unless the tables load first.
        if (archive->ReadTables()) {
            for (int i = 0; i < kMaxObjects; ++i) {
                CZtRobotObject* object = nullptr;
                if (!archive->ReadObject(&object))
                    break;
                // Each object that comes back is released through IZtUnknown whenever it has that
                // interface.
                if (IZtUnknown* counted = dynamic_cast<IZtUnknown*>(object))
                    counted->Release();
            }
        }
        archive->Release();
    }
    file->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The payload is everything after the selector byte. It is not const because the loaders
    // attach memory files to its buffer.
    std::vector<uint8_t> payload(data + 1, data + size);
    // For example, a first byte of 6 gives 6 % 4 = 2, which picks LoadStrings; bytes 3 and 7 both
    // pick LoadObjects.
    switch (data[0] % 4) {
    case 0:
        LoadGroup(payload);
        break;
    case 1:
        LoadValue(payload);
        break;
    case 2:
        LoadStrings(payload);
        break;
    default:
        LoadObjects(payload);
        break;
    }
    return 0;
}
