/*
 * Keeps named, typed values: m_entries preserves insertion order, and m_index maps each name to
 * its entry in m_entries for lookup. The group owns one reference to each stored value and
 * releases it when the value is replaced or removed, on RemoveAll, and on destruction. Typed
 * setters build values through the shared pool and hand them to Store. Typed getters find a value
 * by name and delegate the conversion and error report to it. Serialize writes a version byte, a
 * count, and a name and value record per entry; loading makes values directly and adds them
 * alongside any entries already present.
 */
#include "data/ZtRobotDataValueGroupImpl.h"

#include "archive/ZtRobotArchiveIo.h"

#include <cstring>
#include <limits>

namespace {

// Format version of a value group record.
constexpr uint8 kGroupRecordVersion = 1;

bool IsNamed(const char* name)
{
    // Null and "" both count as unnamed.
    return name != nullptr && *name != '\0';
}

} // namespace

CZtRobotDataValueGroup::CZtRobotDataValueGroup(CZtRobotDataValuePool* pool) : m_pool(pool)
{
    // The group keeps the pool alive for as long as it may make values.
    if (m_pool != nullptr)
        m_pool->AddRef();
}

CZtRobotDataValueGroup::~CZtRobotDataValueGroup()
{
    // Values are released before the pool reference.
    RemoveAll();
    if (m_pool != nullptr)
        m_pool->Release();
}

IZtRobotDataValue* CZtRobotDataValueGroup::Find(const char* name)
{
    // Find accepts an empty name, and so do the typed setters and getters; the calls that use
    // IsNamed refuse it.
    if (name == nullptr)
        return nullptr;
    const auto found = m_index.find(name);
    return found != m_index.end() ? found->second->second : nullptr;
}

void CZtRobotDataValueGroup::Store(const std::string& name, IZtRobotDataValue* value)
{
    // Store takes over the caller's reference to value. Replacing a name keeps the entry's place
    // in the order and releases the old value only after the new one is in.
    const auto found = m_index.find(name);
    if (found != m_index.end()) {
        IZtRobotDataValue* old = found->second->second;
        found->second->second = value;
        old->Release();
        return;
    }
    // New names go to the end, so GetValueList and Serialize list them in the order they were
    // first set.
    m_entries.emplace_back(name, value);
    m_index.emplace(name, std::prev(m_entries.end()));
}

int CZtRobotDataValueGroup::MakeAndStore(const char* name, uint32 type, const void* data, uint32 length)
{
    if (name == nullptr || m_pool == nullptr)
        return -1;
    // Null data is accepted only with a zero length.
    if (data == nullptr && length != 0)
        return -1;
    IZtRobotDataValue* value = nullptr;
    const SZtRobotDataValueParams params = {data, length, nullptr, type};
    // If the pool cannot make the value, the group is left unchanged.
    if (m_pool->MakeValue(params, &value) != 0)
        return -1;
    Store(name, value);
    return 0;
}

int CZtRobotDataValueGroup::SetBlock(const char* name, const void* data, uint32 length)
{
    return MakeAndStore(name, ZtRobotValueBlock, data, length);
}

int CZtRobotDataValueGroup::SetString(const char* name, const char* text)
{
    if (text == nullptr)
        return -1;
    // The terminator is stored too: "ab" becomes a 3-byte value.
    const size_t length = std::strlen(text) + 1;
    // A string whose length does not fit in 32 bits is refused.
    if (length > std::numeric_limits<uint32>::max())
        return -1;
    return MakeAndStore(name, ZtRobotValueString, text, static_cast<uint32>(length));
}

int CZtRobotDataValueGroup::SetULonglong(const char* name, unsigned long long data)
{
    return MakeAndStore(name, ZtRobotValueULonglong, &data, sizeof data);
}
int CZtRobotDataValueGroup::SetLonglong(const char* name, long long data)
{
    return MakeAndStore(name, ZtRobotValueLonglong, &data, sizeof data);
}
int CZtRobotDataValueGroup::SetDouble(const char* name, double data)
{
    return MakeAndStore(name, ZtRobotValueDouble, &data, sizeof data);
}
int CZtRobotDataValueGroup::SetFloat(const char* name, float data)
{
    return MakeAndStore(name, ZtRobotValueFloat, &data, sizeof data);
}
int CZtRobotDataValueGroup::SetUint(const char* name, unsigned int data)
{
    return MakeAndStore(name, ZtRobotValueUint, &data, sizeof data);
}
int CZtRobotDataValueGroup::SetInt(const char* name, int data)
{
    return MakeAndStore(name, ZtRobotValueInt, &data, sizeof data);
}
int CZtRobotDataValueGroup::SetUShort(const char* name, unsigned short data)
{
    return MakeAndStore(name, ZtRobotValueUShort, &data, sizeof data);
}
int CZtRobotDataValueGroup::SetShort(const char* name, short data)
{
    return MakeAndStore(name, ZtRobotValueShort, &data, sizeof data);
}
int CZtRobotDataValueGroup::SetUChar(const char* name, unsigned char data)
{
    return MakeAndStore(name, ZtRobotValueUChar, &data, sizeof data);
}
int CZtRobotDataValueGroup::SetChar(const char* name, char data)
{
    return MakeAndStore(name, ZtRobotValueChar, &data, sizeof data);
}
int CZtRobotDataValueGroup::SetBool(const char* name, bool data)
{
    // A bool is stored as one byte, 0 or 1, not as sizeof(bool) bytes.
    const uint8 byte = data ? 1 : 0;
    return MakeAndStore(name, ZtRobotValueBool, &byte, 1);
}

int CZtRobotDataValueGroup::SetValue(const char* name, IZtRobotDataValue* value)
{
    if (!IsNamed(name) || value == nullptr)
        return -1;
    // The extra reference comes first: if value is already stored under this name, Store releases
    // that same object, and this reference keeps it alive.
    value->AddRef();
    Store(name, value);
    return 0;
}

int CZtRobotDataValueGroup::GetValue(const char* name, IZtRobotDataValue** value)
{
    if (!IsNamed(name) || value == nullptr)
        return -1;
    IZtRobotDataValue* found = Find(name);
    if (found == nullptr)
        return -1;
    // The caller receives a reference of its own and must release it.
    found->AddRef();
    *value = found;
    return 0;
}

bool CZtRobotDataValueGroup::HasValue(const char* name)
{
    return IsNamed(name) && Find(name) != nullptr;
}

int CZtRobotDataValueGroup::RemoveValue(const char* name)
{
    if (!IsNamed(name))
        return -1;
    const auto found = m_index.find(name);
    if (found == m_index.end())
        return -1;
    // The pointer is read first because erasing the entry destroys the pair that held it; the
    // value is released last.
    IZtRobotDataValue* value = found->second->second;
    m_entries.erase(found->second);
    m_index.erase(found);
    value->Release();
    return 0;
}

int CZtRobotDataValueGroup::RemoveAll()
{
    // The entries are swapped out first, so the group is already empty while the releases run.
    EntryList entries;
    entries.swap(m_entries);
    m_index.clear();
    for (auto& entry : entries)
        entry.second->Release();
    return 0;
}

uint32 CZtRobotDataValueGroup::GetValueList(std::vector<SZtRobotValueInfo>& list)
{
    // Entries are appended to what list already holds, and the count returned covers the whole
    // list: two items already present plus three entries return 5.
    for (const auto& entry : m_entries)
        list.push_back({entry.first, entry.second->GetType()});
    return static_cast<uint32>(list.size());
}

uint32 CZtRobotDataValueGroup::GetValueType(const char* name)
{
    IZtRobotDataValue* value = Find(name);
    // A missing name gives ZtRobotValueNone.
    return value != nullptr ? value->GetType() : uint32(ZtRobotValueNone);
}

template <class T, class Getter> T CZtRobotDataValueGroup::Get(const char* name, uint32* error, Getter getter)
{
    IZtRobotDataValue* value = Find(name);
    // A missing name reports ZtRobotValueTypeMismatch and returns a zero value or null; for a name
    // that exists, the value's own getter sets error.
    if (value == nullptr) {
        if (error != nullptr)
            *error = ZtRobotValueTypeMismatch;
        return T{};
    }
    return getter(value);
}

bool CZtRobotDataValueGroup::GetBool(const char* name, uint32* error)
{
    return Get<bool>(name, error, [error](IZtRobotDataValue* v) { return v->GetBool(error); });
}
char CZtRobotDataValueGroup::GetChar(const char* name, uint32* error)
{
    return Get<char>(name, error, [error](IZtRobotDataValue* v) { return v->GetChar(error); });
}
unsigned char CZtRobotDataValueGroup::GetUChar(const char* name, uint32* error)
{
    return Get<unsigned char>(name, error, [error](IZtRobotDataValue* v) { return v->GetUChar(error); });
}
short CZtRobotDataValueGroup::GetShort(const char* name, uint32* error)
{
    return Get<short>(name, error, [error](IZtRobotDataValue* v) { return v->GetShort(error); });
}
unsigned short CZtRobotDataValueGroup::GetUShort(const char* name, uint32* error)
{
    return Get<unsigned short>(name, error, [error](IZtRobotDataValue* v) { return v->GetUShort(error); });
}
int CZtRobotDataValueGroup::GetInt(const char* name, uint32* error)
{
    return Get<int>(name, error, [error](IZtRobotDataValue* v) { return v->GetInt(error); });
}
unsigned int CZtRobotDataValueGroup::GetUint(const char* name, uint32* error)
{
    return Get<unsigned int>(name, error, [error](IZtRobotDataValue* v) { return v->GetUint(error); });
}
float CZtRobotDataValueGroup::GetFloat(const char* name, uint32* error)
{
    return Get<float>(name, error, [error](IZtRobotDataValue* v) { return v->GetFloat(error); });
}
double CZtRobotDataValueGroup::GetDouble(const char* name, uint32* error)
{
    return Get<double>(name, error, [error](IZtRobotDataValue* v) { return v->GetDouble(error); });
}
long long CZtRobotDataValueGroup::GetLonglong(const char* name, uint32* error)
{
    return Get<long long>(name, error, [error](IZtRobotDataValue* v) { return v->GetLonglong(error); });
}
unsigned long long CZtRobotDataValueGroup::GetULonglong(const char* name, uint32* error)
{
    return Get<unsigned long long>(name, error,
                                   [error](IZtRobotDataValue* v) { return v->GetULonglong(error); });
}
const char* CZtRobotDataValueGroup::GetString(const char* name, uint32* error)
{
    // No length is asked for here; GetBlock passes its length pointer through.
    return Get<const char*>(name, error,
                            [error](IZtRobotDataValue* v) { return v->GetString(nullptr, error); });
}
const uint8* CZtRobotDataValueGroup::GetBlock(const char* name, uint32* length, uint32* error)
{
    return Get<const uint8*>(name, error,
                             [length, error](IZtRobotDataValue* v) { return v->GetBlock(length, error); });
}

void CZtRobotDataValueGroup::CopyFrom(IZtRobotDataValueGroup* other)
{
    // Only another group of this class can be copied; for any other source this group is left as
    // it was, not even cleared.
    CZtRobotDataValueGroup* source = dynamic_cast<CZtRobotDataValueGroup*>(other);
    // Copying a group onto itself would empty it first.
    if (source == nullptr || source == this)
        return;
    RemoveAll();
    for (const auto& entry : source->m_entries) {
        // An entry whose Clone returns null is skipped, so the copy lacks that name.
        if (IZtRobotDataValue* copy = entry.second->Clone())
            Store(entry.first, copy);
    }
}

IZtRobotDataValueGroup* CZtRobotDataValueGroup::Clone()
{
    // The copy shares this group's pool.
    CZtRobotDataValueGroup* copy = new CZtRobotDataValueGroup(m_pool);
    copy->CopyFrom(this);
    return copy;
}

bool CZtRobotDataValueGroup::Serialize(IZtRobotArchive* archive)
{
    if (archive == nullptr)
        return false;
    if (archive->IsStoring()) {
        // Record: version byte 1, a 32-bit entry count, then for each entry its name string and
        // the value's own record.
        if (!ZtRobotArchiveIo::WriteU8(archive, kGroupRecordVersion) ||
            !ZtRobotArchiveIo::WriteU32(archive, static_cast<uint32>(m_entries.size())))
            return false;
        for (const auto& entry : m_entries) {
            // A value that is not IZtRobotSerialize stops the write partway, after the earlier
            // entries have already been written.
            IZtRobotSerialize* value = dynamic_cast<IZtRobotSerialize*>(entry.second);
            if (value == nullptr || !archive->WriteString(entry.first.c_str()) || !value->Serialize(archive))
                return false;
        }
        return true;
    }
    if (!archive->IsLoading())
        return false;
    uint8 version = 0;
    uint32 count = 0;
    // Only version 1 is accepted.
    if (!ZtRobotArchiveIo::ReadU8(archive, &version) || version != kGroupRecordVersion ||
        !ZtRobotArchiveIo::ReadU32(archive, &count))
        return false;
    for (uint32 i = 0; i < count; ++i) {
        uint32 error = 0;
        const char* text = archive->ReadString(nullptr, &error);
        if (error != 0)
            return false;
        // A name written as empty reads back as null and is stored as "".
        const std::string name = text != nullptr ? text : "";
        // Read values are made directly, not from the pool.
        CZtRobotDataValue* value = new CZtRobotDataValue();
        if (!value->Serialize(archive)) {
            value->Release();
            return false;
        }
        // A name already present, whether from before the load or earlier in this record, keeps
        // its value; the new value is read in full first, so the archive stays in step with the
        // next entry, and then dropped.
        if (m_index.count(name) != 0)
            value->Release();
        else
            Store(name, value);
    }
    return true;
}

bool ZtCreateRobotValueDataGroup(IZtRobotDataValueGroup** group)
{
    CZtRobotDataValuePool* pool = CZtRobotDataValuePool::Instance();
    // Fails when there is no pool instance or no out-pointer.
    if (pool == nullptr || group == nullptr)
        return false;
    *group = new CZtRobotDataValueGroup(pool);
    return true;
}
