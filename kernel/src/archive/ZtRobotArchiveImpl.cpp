/*
 * Writes and reads objects through one attached file, giving each distinct object a 16-bit index
 * and each class identifier a 16-bit index, so that an object written twice is stored once in full
 * and afterwards only as a back-reference. WriteObject builds the object and class tables as it
 * goes, and WriteTables then emits them. A loading archive must run ReadTables before any
 * ReadObject, because ReadObject only accepts indices the tables have already entered. Strings are
 * a 32-bit count that includes the terminator, followed by their bytes. References taken on
 * recorded objects and on the file are released in the destructor.
 */
#include "archive/ZtRobotArchiveImpl.h"

#include "archive/ZtRobotArchiveIo.h"

#include <cstring>
#include <limits>

namespace {

// Object and class indices are 16-bit on file, and so are the tables' counts.
constexpr size_t kMaxTableEntries = std::numeric_limits<uint16>::max();

// The object's address is meaningless to a reader; writing zeros keeps heap addresses
// out of the file.
constexpr uint64 kTableAddressPlaceholder = 0;

} // namespace

CZtRobotArchive::~CZtRobotArchive()
{
    // Drops the reference HoldObject took for each entry; entries still null (listed by ReadTables
    // but never read) are passed as null, and the cast leaves them untouched.
    for (SObjectEntry& entry : m_objects)
        DropObject(entry.object);
    Detach();
}

void CZtRobotArchive::HoldObject(CZtRobotObject* object)
{
    // Objects that are not IZtUnknown are recorded without a reference, so their lifetime stays
    // with the caller.
    if (IZtUnknown* counted = dynamic_cast<IZtUnknown*>(object))
        counted->AddRef();
}

void CZtRobotArchive::DropObject(CZtRobotObject* object)
{
    if (IZtUnknown* counted = dynamic_cast<IZtUnknown*>(object))
        counted->Release();
}

bool CZtRobotArchive::Attach(IZtRobotFile* file, bool storing)
{
    // Only one file at a time: a second Attach before Detach fails and leaves the first file
    // attached.
    if (file == nullptr || m_file != nullptr)
        return false;
    // The archive keeps its own reference, released in Detach.
    file->AddRef();
    m_file = file;
    m_storing = storing;
    return true;
}

bool CZtRobotArchive::Write(const void* data, int64 count)
{
    // With no file attached, Write reports failure and Read returns -1.
    return m_file != nullptr && m_file->Write(data, count);
}

int64 CZtRobotArchive::Read(void* data, int64 count)
{
    return m_file != nullptr ? m_file->Read(data, count) : -1;
}

void CZtRobotArchive::Flush()
{
    if (m_file != nullptr)
        m_file->Flush();
}

void CZtRobotArchive::Detach()
{
    if (m_file != nullptr) {
        m_file->Release();
        m_file = nullptr;
    }
}

bool CZtRobotArchive::WriteString(const char* text)
{
    // Null and "" both go out as a zero count, so a reader cannot tell them apart; ReadString
    // returns null for either.
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length == 0)
        return ZtRobotArchiveIo::WriteU32(this, 0);
    // The count includes the terminator, so length + 1 must fit in 32 bits; "abc" is written as
    // count 4 followed by 'a', 'b', 'c', 0.
    if (length >= std::numeric_limits<uint32>::max())
        return false;
    const uint32 count = static_cast<uint32>(length + 1);
    return ZtRobotArchiveIo::WriteU32(this, count) && Write(text, count);
}

const char* CZtRobotArchive::ReadString(int* length, uint32* error)
{
    uint32 count = 0;
    bool ok = ZtRobotArchiveIo::ReadU32(this, &count);
    // The length reported is that count, terminator included: 4 for "abc", and 0 when the count
    // itself could not be read.
    if (length != nullptr)
        *length = ok ? static_cast<int>(count) : 0;
    const char* result = nullptr;
    if (ok && count != 0) {
        // For the kernel's own files, ReadBytes refuses a count larger than what the file still
        // holds, before allocating anything.
        ok = ZtRobotArchiveIo::ReadBytes(this, count, m_scratch);
        if (ok) {
            // A damaged file may lack the terminator; the caller still gets a C string.
            m_scratch.push_back(0);
            // The text lives in m_scratch, so it stays valid only until the next ReadString on
            // this archive.
            result = reinterpret_cast<const char*>(m_scratch.data());
        }
    }
    if (error != nullptr)
        *error = ok ? 0 : 0xFFFFFFFFu;
    return result;
}

bool CZtRobotArchive::WriteObject(CZtRobotObject* object)
{
    if (m_file == nullptr)
        return false;
    // A null object writes a single 0 byte and returns false; ReadObject likewise returns false
    // when it reads that byte.
    if (!ZtRobotArchiveIo::WriteU8(this, object != nullptr ? 1 : 0) || object == nullptr)
        return false;

    const auto written = m_objectIndex.find(object);
    const bool isNew = written == m_objectIndex.end();
    // An object seen before keeps its index; a new one takes the next free position.
    size_t index = isNew ? m_objects.size() : written->second;
    if (isNew) {
        SZtRuntimeClass* runtimeClass = object->GetRuntimeClass();
        // kMaxTableEntries is 65535, so indices run from 0 to 65534 and both they and the table
        // counts fit the 16-bit fields.
        if (runtimeClass == nullptr || runtimeClass->identifier == nullptr ||
            m_objects.size() >= kMaxTableEntries)
            return false;
        const std::string identifier = runtimeClass->identifier;
        auto known = m_classIndex.find(identifier);
        if (known == m_classIndex.end()) {
            if (m_classes.size() >= kMaxTableEntries)
                return false;
            // Class indices are handed out in order of first use.
            known = m_classIndex.emplace(identifier, m_classes.size()).first;
            m_classes.push_back(identifier);
        }
        // The reference keeps the address in m_objectIndex from being reused by another object
        // while the table still names it.
        HoldObject(object);
        m_objects.push_back({object, static_cast<uint16>(known->second)});
        m_objectIndex.emplace(object, index);
    }
    // Each record is: presence byte 1, new-flag byte, 16-bit index, and then, for a new object
    // only, the object's own Serialize output; a repeat of index 3 is the four bytes 01 00 03 00.
    if (!ZtRobotArchiveIo::WriteU8(this, isNew ? 1 : 0) ||
        !ZtRobotArchiveIo::WriteU16(this, static_cast<uint16>(index)))
        return false;
    if (!isNew)
        return true;
    // An object that is not IZtRobotSerialize fails here, after its header and table entry have
    // already been made.
    IZtRobotSerialize* serializable = dynamic_cast<IZtRobotSerialize*>(object);
    return serializable != nullptr && serializable->Serialize(this);
}

bool CZtRobotArchive::ReadObject(CZtRobotObject** out)
{
    if (m_file == nullptr || out == nullptr)
        return false;
    uint8 present = 0;
    uint8 isNew = 0;
    uint16 index = 0;
    if (!ZtRobotArchiveIo::ReadU8(this, &present) || present == 0)
        return false;
    if (!ZtRobotArchiveIo::ReadU8(this, &isNew) || !ZtRobotArchiveIo::ReadU16(this, &index))
        return false;
    // The index comes from the file, so it is checked against the entries ReadTables created.
    if (index >= m_objects.size())
        return false;
    SObjectEntry& entry = m_objects[index];

    if (isNew == 0) {
        if (entry.object == nullptr)
            return false;
        // A back-reference gives the caller a reference of its own to the object already made.
        HoldObject(entry.object);
        *out = entry.object;
        return true;
    }
    // A record that announces an object the archive already made is damaged.
    if (entry.object != nullptr)
        return false;

    // A class index beyond the class table falls back to an empty identifier instead of reading
    // past m_classes.
    const char* identifier = entry.classIndex < m_classes.size() ? m_classes[entry.classIndex].c_str() : "";
    CZtRobotObject* object = CZtRobotObject::CreateObjectFromGUID(identifier);
    *out = object;
    IZtRobotSerialize* serializable = dynamic_cast<IZtRobotSerialize*>(object);
    // The object reads its body straight after the header, mirroring the order WriteObject used.
    if (serializable != nullptr && serializable->Serialize(this)) {
        // The caller owns the creation reference; the table keeps one of its own.
        HoldObject(object);
        // Only a fully read object enters the table, so a later back-reference to one that failed
        // is refused by the null check above.
        m_objects[index].object = object;
        m_objectIndex.emplace(object, index);
        return true;
    }
    // On failure the creation reference is released (or a non-counted object is deleted), and the
    // caller receives null.
    if (object != nullptr) {
        if (IZtUnknown* counted = dynamic_cast<IZtUnknown*>(object))
            counted->Release();
        else
            delete object;
    }
    *out = nullptr;
    return false;
}

bool CZtRobotArchive::WriteTables()
{
    // Table layout: a 16-bit class count; for each class a 32-bit length and its bytes without a
    // terminator; a 16-bit object count; for each object eight zero bytes and its 16-bit class
    // index.
    if (!ZtRobotArchiveIo::WriteU16(this, static_cast<uint16>(m_classes.size())))
        return false;
    for (const std::string& identifier : m_classes) {
        if (!ZtRobotArchiveIo::WriteU32(this, static_cast<uint32>(identifier.size())) ||
            !Write(identifier.data(), static_cast<int64>(identifier.size())))
            return false;
    }
    if (!ZtRobotArchiveIo::WriteU16(this, static_cast<uint16>(m_objects.size())))
        return false;
    for (const SObjectEntry& entry : m_objects) {
        if (!ZtRobotArchiveIo::WriteU64(this, kTableAddressPlaceholder) ||
            !ZtRobotArchiveIo::WriteU16(this, entry.classIndex))
            return false;
    }
    return true;
}

bool CZtRobotArchive::ReadTables()
{
    // Entries read here are appended to any the archive already holds.
    uint16 classCount = 0;
    if (!ZtRobotArchiveIo::ReadU16(this, &classCount))
        return false;
    std::vector<uint8> identifier;
    for (uint16 i = 0; i < classCount; ++i) {
        uint32 length = 0;
        if (!ZtRobotArchiveIo::ReadU32(this, &length) ||
            !ZtRobotArchiveIo::ReadBytes(this, length, identifier))
            return false;
        m_classes.emplace_back(identifier.begin(), identifier.end());
        // If an identifier appears twice, emplace keeps the first position in m_classIndex, while
        // m_classes keeps both copies.
        m_classIndex.emplace(m_classes.back(), m_classes.size() - 1);
    }
    uint16 objectCount = 0;
    if (!ZtRobotArchiveIo::ReadU16(this, &objectCount))
        return false;
    for (uint16 i = 0; i < objectCount; ++i) {
        uint16 classIndex = 0;
        // Skips the eight-byte address placeholder.
        if (!ZtRobotArchiveIo::SkipBytes(this, 8) || !ZtRobotArchiveIo::ReadU16(this, &classIndex))
            return false;
        // Each entry starts null and is filled in when ReadObject reads that index's new-object
        // record.
        m_objects.push_back({nullptr, classIndex});
    }
    return true;
}

bool ZtCreateRobotArchive(IZtRobotArchive** archive)
{
    // Fails only on a null out-pointer; the new archive has no file until Attach.
    if (archive == nullptr)
        return false;
    *archive = new CZtRobotArchive();
    return true;
}
