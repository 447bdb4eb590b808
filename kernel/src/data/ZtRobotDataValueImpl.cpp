/*
 * Implements typed data values that keep a private copy of their bytes, the process-wide pool that
 * makes them, and the free functions that create a value of each type. Creation runs from a
 * ZtCreateRobot...Data function through ZtRobotMakeDataValue to CZtRobotDataValuePool::MakeValue,
 * and the allocator's Create and Init both end in Assign, which sets type and bytes. Getters read
 * the bytes only when the stored type matches exactly. ToString builds a text form once and caches
 * it until Assign, CopyFrom or Serialize replace the bytes. Serialize writes a versioned record
 * and checks the shape of a loaded one before taking it.
 */
#include "data/ZtRobotDataValueImpl.h"

#include "archive/ZtRobotArchiveIo.h"

#include <ZtRobotKernel/ZtRobotMemDataStream.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Format version of a data value record.
constexpr uint8 kValueRecordVersion = 1;

// Bytes a value of a fixed-width type holds; 0 for types of any length.
uint32 FixedWidth(uint32 type)
{
    // Widths are fixed by the record format, not by the platform's sizeof; the getters still read
    // sizeof(T) bytes and refuse shorter data.
    switch (type) {
    case ZtRobotValueBool:
    case ZtRobotValueChar:
    case ZtRobotValueUChar:
        return 1;
    case ZtRobotValueShort:
    case ZtRobotValueUShort:
        return 2;
    case ZtRobotValueInt:
    case ZtRobotValueUint:
    case ZtRobotValueFloat:
        return 4;
    case ZtRobotValueDouble:
    case ZtRobotValueLonglong:
    case ZtRobotValueULonglong:
        return 8;
    default:
        return 0;
    }
}

template <class... Args> std::string Format(const char* format, Args... args)
{
    // A first call with a null buffer only measures; needed excludes the terminating zero, so the
    // string is sized to needed and the second call is given needed + 1 bytes of room.
    const int needed = std::snprintf(nullptr, 0, format, args...);
    if (needed <= 0)
        return std::string();
    std::string text(static_cast<size_t>(needed), '\0');
    std::snprintf(&text[0], text.size() + 1, format, args...);
    // The text is a C string: a zero character ends it (the char value 0 prints as "").
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Atomic so that Instance can be read from any thread while the lifetime object installs or clears
// the pointer.
std::atomic<CZtRobotDataValuePool*> g_valuePool{nullptr};

// Makes the process's value pool while the library loads and destroys it at unload.
struct SZtRobotValuePoolLifetime
{
    SZtRobotValuePoolLifetime() { g_valuePool.store(new CZtRobotDataValuePool()); }
    ~SZtRobotValuePoolLifetime()
    {
        // exchange empties the pointer before the release, so Instance answers null from then on
        // and never hands out a pool that is being destroyed.
        if (CZtRobotDataValuePool* pool = g_valuePool.exchange(nullptr))
            pool->Release();
    }
};
SZtRobotValuePoolLifetime g_valuePoolLifetime;

} // namespace

bool ZtRobotDataValueShapeIsValid(uint32 type, const uint8* bytes, uint64 length)
{
    // Types numbered above ZtRobotValueUChar are rejected before the width lookup.
    if (type > ZtRobotValueUChar)
        return false;
    const uint32 width = FixedWidth(type);
    if (width != 0)
        return length == width;
    // A string must hold at least its terminating zero as the last byte, e.g. "ab" is 3 bytes
    // ending in 0; a block may have any length, including 0.
    if (type == ZtRobotValueString)
        return length >= 1 && bytes != nullptr && bytes[length - 1] == 0;
    return true;
}

// A new value starts as type None with eight zero bytes, so m_data is not null and ToString
// answers "" with length 1.
CZtRobotDataValue::CZtRobotDataValue()
    : m_data(nullptr), m_dataLength(0), m_bytes(8, uint8(0)), m_type(ZtRobotValueNone)
{
    SetView();
}

void CZtRobotDataValue::SetView()
{
    // An empty vector may return any data pointer, so null is set explicitly; ToString and
    // GetBlock take null to mean "no bytes".
    m_data = m_bytes.empty() ? nullptr : m_bytes.data();
    m_dataLength = static_cast<uint32>(m_bytes.size());
}

void CZtRobotDataValue::Reset()
{
    // Swapping with empty temporaries releases the capacity, which clear alone would keep for a
    // recycled value.
    std::vector<uint8>().swap(m_bytes);
    std::string().swap(m_text);
    m_type = ZtRobotValueNone;
    SetView();
}

void CZtRobotDataValue::Assign(const SZtRobotDataValueParams& params)
{
    if (params.stream != nullptr) {
        const uint32 size = params.stream->GetSize();
        // The buffer is zero-filled first, so if the stream delivers fewer bytes than GetSize
        // reported, the rest stays zero.
        m_bytes.assign(size, 0);
        if (size != 0) {
            params.stream->Rewind();
            size_t filled = 0;
            uint32 chunkLength = 0;
            while (filled < size) {
                const uint8* chunk = params.stream->Read(&chunkLength);
                // Stops on a null or empty chunk and refuses a chunk that would run past the size
                // measured up front, so the copy never overruns m_bytes.
                if (chunk == nullptr || chunkLength == 0 || chunkLength > size - filled)
                    break;
                std::memcpy(m_bytes.data() + filled, chunk, chunkLength);
                filled += chunkLength;
            }
            params.stream->EndRead();
        }
    } else if (params.data != nullptr && params.length != 0) {
        const uint8* source = static_cast<const uint8*>(params.data);
        m_bytes.assign(source, source + params.length);
    } else {
        m_bytes.clear();
    }
    // The type is taken as given; the byte count is not checked against it here, which is why
    // ReadFixed and BuildText check the length themselves.
    m_type = params.type;
    // The cached text describes the old bytes, so it is dropped here and rebuilt on the next
    // ToString.
    m_text.clear();
    SetView();
}

template <class T> T CZtRobotDataValue::ReadFixed(uint32 type, uint32* error)
{
    // Only an exact type match counts: an Int value read with GetUint is a mismatch, not a
    // conversion.
    const bool matches = m_type == type && m_data != nullptr && m_dataLength >= sizeof(T);
    if (error != nullptr)
        *error = matches ? 0 : ZtRobotValueTypeMismatch;
    T result{};
    // memcpy reads the bytes with no alignment or aliasing requirement on the vector's storage; on
    // a mismatch the result stays zero-initialized.
    if (matches)
        std::memcpy(&result, m_data, sizeof(T));
    return result;
}

bool CZtRobotDataValue::GetBool(uint32* error)
{
    // Reads one byte; any nonzero byte is true.
    return ReadFixed<uint8>(ZtRobotValueBool, error) != 0;
}
char CZtRobotDataValue::GetChar(uint32* error)
{
    return ReadFixed<char>(ZtRobotValueChar, error);
}
unsigned char CZtRobotDataValue::GetUChar(uint32* error)
{
    return ReadFixed<unsigned char>(ZtRobotValueUChar, error);
}
short CZtRobotDataValue::GetShort(uint32* error)
{
    return ReadFixed<short>(ZtRobotValueShort, error);
}
unsigned short CZtRobotDataValue::GetUShort(uint32* error)
{
    return ReadFixed<unsigned short>(ZtRobotValueUShort, error);
}
int CZtRobotDataValue::GetInt(uint32* error)
{
    return ReadFixed<int>(ZtRobotValueInt, error);
}
unsigned int CZtRobotDataValue::GetUint(uint32* error)
{
    return ReadFixed<unsigned int>(ZtRobotValueUint, error);
}
float CZtRobotDataValue::GetFloat(uint32* error)
{
    return ReadFixed<float>(ZtRobotValueFloat, error);
}
double CZtRobotDataValue::GetDouble(uint32* error)
{
    return ReadFixed<double>(ZtRobotValueDouble, error);
}
long long CZtRobotDataValue::GetLonglong(uint32* error)
{
    return ReadFixed<long long>(ZtRobotValueLonglong, error);
}
unsigned long long CZtRobotDataValue::GetULonglong(uint32* error)
{
    return ReadFixed<unsigned long long>(ZtRobotValueULonglong, error);
}

const char* CZtRobotDataValue::GetString(uint32* length, uint32* error)
{
    const bool matches = m_type == ZtRobotValueString && m_data != nullptr;
    if (error != nullptr)
        *error = matches ? 0 : ZtRobotValueTypeMismatch;
    if (!matches)
        return nullptr;
    if (length != nullptr)
        *length = m_dataLength;
    return reinterpret_cast<const char*>(m_data);
}

const uint8* CZtRobotDataValue::GetBlock(uint32* length, uint32* error)
{
    // An empty block is a block too; it has no bytes, hence no view.
    const bool matches = m_type == ZtRobotValueBlock;
    if (error != nullptr)
        *error = matches ? 0 : ZtRobotValueTypeMismatch;
    if (!matches)
        return nullptr;
    if (length != nullptr)
        *length = m_dataLength;
    // Callers test the pointer for success, so an empty block still answers non-null.
    static const uint8 kNoBytes[1] = {0};
    return m_data != nullptr ? m_data : kNoBytes;
}

std::string CZtRobotDataValue::BuildText() const
{
    switch (m_type) {
    case ZtRobotValueBool:
        // A Bool prints as "1" or "0" whatever nonzero byte it holds.
        return Format("%d", m_data[0] != 0 ? 1 : 0);
    case ZtRobotValueShort:
    case ZtRobotValueUShort:
    case ZtRobotValueInt:
    case ZtRobotValueUint:
    case ZtRobotValueFloat:
    case ZtRobotValueDouble:
    case ZtRobotValueLonglong:
    case ZtRobotValueULonglong:
    case ZtRobotValueChar:
    case ZtRobotValueUChar:
        break;
    case ZtRobotValueString:
        // Up to the first zero; a string value always ends in one.
        return std::string(reinterpret_cast<const char*>(m_data),
                           strnlen(reinterpret_cast<const char*>(m_data), m_dataLength));
    case ZtRobotValueBlock: {
        std::string text;
        // Two lowercase hex digits per byte, high nibble first, e.g. bytes 0x0A 0xFF give "0aff".
        text.reserve(size_t(m_dataLength) * 2);
        static const char kDigits[] = "0123456789abcdef";
        for (uint32 i = 0; i < m_dataLength; ++i) {
            text.push_back(kDigits[m_data[i] >> 4]);
            text.push_back(kDigits[m_data[i] & 0x0F]);
        }
        return text;
    }
    default:
        return std::string();
    }
    // A fixed-width value whose bytes are too short for its type prints as empty instead of being
    // read.
    if (m_dataLength < FixedWidth(m_type))
        return std::string();
    // The getters' own reads, so text and value never disagree.
    CZtRobotDataValue* self = const_cast<CZtRobotDataValue*>(this);
    switch (m_type) {
    case ZtRobotValueShort:
        return Format("%d", static_cast<int>(self->GetShort(nullptr)));
    case ZtRobotValueUShort:
        return Format("%u", static_cast<unsigned>(self->GetUShort(nullptr)));
    case ZtRobotValueInt:
        return Format("%d", self->GetInt(nullptr));
    case ZtRobotValueUint:
        return Format("%u", self->GetUint(nullptr));
    case ZtRobotValueFloat:
        // %f prints six decimals, e.g. 1.5f gives "1.500000".
        return Format("%f", static_cast<double>(self->GetFloat(nullptr)));
    case ZtRobotValueDouble:
        return Format("%lf", self->GetDouble(nullptr));
    case ZtRobotValueLonglong:
        return Format("%lld", self->GetLonglong(nullptr));
    case ZtRobotValueULonglong:
        return Format("%llu", self->GetULonglong(nullptr));
    case ZtRobotValueChar:
        // Prints the character itself; the zero character gives "" because Format cuts at the
        // first zero.
        return Format("%c", self->GetChar(nullptr));
    default:
        // Only UChar reaches here; it prints as a number, e.g. 65 gives "65", unlike Char.
        return Format("%d", static_cast<int>(self->GetUChar(nullptr)));
    }
}

const char* CZtRobotDataValue::ToString(uint32* length)
{
    // With no bytes the length is 0 and the cached text, normally empty, is returned as is.
    if (m_data == nullptr) {
        if (length != nullptr)
            *length = 0;
        return m_text.c_str();
    }
    // An empty cache means "not built yet", so a value whose text is empty is rebuilt on every
    // call.
    if (m_text.empty())
        m_text = BuildText();
    if (length != nullptr)
        *length = static_cast<uint32>(m_text.size() + 1);
    return m_text.c_str();
}

void CZtRobotDataValue::CopyFrom(IZtRobotDataValue* other)
{
    CZtRobotDataValue* source = dynamic_cast<CZtRobotDataValue*>(other);
    // Only a value of this class can be copied; any other implementation, and a copy onto itself,
    // leave this value unchanged.
    if (source == nullptr || source == this)
        return;
    m_text = source->m_text;
    m_bytes = source->m_bytes;
    m_type = source->m_type;
    // The view must be re-pointed at this value's own bytes, since the assignment may have moved
    // its buffer.
    SetView();
}

IZtRobotDataValue* CZtRobotDataValue::Clone()
{
    CZtRobotDataValuePool* pool = CZtRobotDataValuePool::Instance();
    IZtRobotDataValue* copy = nullptr;
    // The copy starts empty, so CopyFrom alone sets its type and bytes; the caller receives the
    // copy's reference.
    const SZtRobotDataValueParams empty = {nullptr, 0, nullptr, ZtRobotValueNone};
    if (pool == nullptr || pool->MakeValue(empty, &copy) != 0)
        return nullptr;
    copy->CopyFrom(this);
    return copy;
}

bool CZtRobotDataValue::Serialize(IZtRobotArchive* archive)
{
    if (archive == nullptr)
        return false;
    if (archive->IsStoring()) {
        // Counts above int32's maximum are refused, matching the loader, which reads the count as
        // int32 and rejects negatives.
        if (m_bytes.size() > static_cast<size_t>(std::numeric_limits<int32>::max()))
            return false;
        // Record layout: a one-byte version, the type as u32, the byte count as u32, then the
        // bytes.
        return ZtRobotArchiveIo::WriteU8(archive, kValueRecordVersion) &&
               ZtRobotArchiveIo::WriteU32(archive, m_type) &&
               ZtRobotArchiveIo::WriteU32(archive, static_cast<uint32>(m_bytes.size())) &&
               archive->Write(m_bytes.data(), static_cast<int64>(m_bytes.size()));
    }
    if (!archive->IsLoading())
        return false;
    uint8 version = 0;
    uint32 type = 0;
    uint32 rawCount = 0;
    if (!ZtRobotArchiveIo::ReadU8(archive, &version) || version != kValueRecordVersion)
        return false;
    if (!ZtRobotArchiveIo::ReadU32(archive, &type) || !ZtRobotArchiveIo::ReadU32(archive, &rawCount))
        return false;
    // A count of 2^31 or more turns negative here and is rejected.
    const int32 count = static_cast<int32>(rawCount);
    if (count < 0)
        return false;
    std::vector<uint8> bytes;
    if (!ZtRobotArchiveIo::ReadBytes(archive, static_cast<uint64>(count), bytes))
        return false;
    // The bytes are checked before anything is replaced, so a failed load leaves the value as it
    // was.
    if (!ZtRobotDataValueShapeIsValid(type, bytes.data(), bytes.size()))
        return false;
    m_bytes.swap(bytes);
    m_type = type;
    m_text.clear();
    SetView();
    return true;
}

bool CZtRobotDataValueEleAlloc::Create(const void* parameters, IZtPoolElement** element)
{
    if (element == nullptr)
        return false;
    CZtRobotDataValue* value = new CZtRobotDataValue();
    // Without parameters the new value keeps the default eight zero bytes and type None.
    if (parameters != nullptr)
        value->Assign(*static_cast<const SZtRobotDataValueParams*>(parameters));
    *element = value;
    return true;
}

void CZtRobotDataValueEleAlloc::Init(IZtPoolElement* element, const void* parameters)
{
    CZtRobotDataValue* value = dynamic_cast<CZtRobotDataValue*>(element);
    // A recycled element is given its new type and bytes; an element of another class is left
    // untouched.
    if (value != nullptr && parameters != nullptr)
        value->Assign(*static_cast<const SZtRobotDataValueParams*>(parameters));
}

CZtRobotDataValuePool::CZtRobotDataValuePool()
{
    CZtRobotDataValueEleAlloc* allocator = new CZtRobotDataValueEleAlloc();
    m_pool = new CZtRobotPool<IZtRobotDataValue>(allocator, 0xFFFFFFFFu);
    // The constructor drops its own allocator reference once the allocator has been handed to the
    // pool.
    allocator->Release();
}

CZtRobotDataValuePool::~CZtRobotDataValuePool()
{
    m_pool->Release();
}

int CZtRobotDataValuePool::MakeValue(const SZtRobotDataValueParams& params, IZtRobotDataValue** value)
{
    if (value == nullptr)
        return -1;
    // The generic pool's nonzero success answer is turned into this file's 0 / -1 convention.
    return m_pool->GetElement(&params, value) != 0 ? 0 : -1;
}

CZtRobotDataValuePool* CZtRobotDataValuePool::Instance()
{
    return g_valuePool.load();
}

int ZtRobotMakeDataValue(uint32 type, const void* data, uint32 length, IZtRobotDataValue** value)
{
    CZtRobotDataValuePool* pool = CZtRobotDataValuePool::Instance();
    // Null data with a nonzero length is refused; null data with length 0 makes a value with no
    // bytes.
    if (pool == nullptr || value == nullptr || (data == nullptr && length != 0))
        return -1;
    const SZtRobotDataValueParams params = {data, length, nullptr, type};
    return pool->MakeValue(params, value);
}

int ZtCreateRobotBoolData(bool data, IZtRobotDataValue** value)
{
    // Stored as one byte, 0 or 1, whatever sizeof(bool) is.
    const uint8 byte = data ? 1 : 0;
    return ZtRobotMakeDataValue(ZtRobotValueBool, &byte, 1, value);
}
int ZtCreateRobotShortData(short data, IZtRobotDataValue** value)
{
    return ZtRobotMakeDataValue(ZtRobotValueShort, &data, sizeof data, value);
}
int ZtCreateRobotUShortData(unsigned short data, IZtRobotDataValue** value)
{
    return ZtRobotMakeDataValue(ZtRobotValueUShort, &data, sizeof data, value);
}
int ZtCreateRobotIntData(int data, IZtRobotDataValue** value)
{
    return ZtRobotMakeDataValue(ZtRobotValueInt, &data, sizeof data, value);
}
int ZtCreateRobotUintData(unsigned int data, IZtRobotDataValue** value)
{
    return ZtRobotMakeDataValue(ZtRobotValueUint, &data, sizeof data, value);
}
int ZtCreateRobotFloatData(float data, IZtRobotDataValue** value)
{
    return ZtRobotMakeDataValue(ZtRobotValueFloat, &data, sizeof data, value);
}
int ZtCreateRobotDoubleData(double data, IZtRobotDataValue** value)
{
    return ZtRobotMakeDataValue(ZtRobotValueDouble, &data, sizeof data, value);
}
int ZtCreateRobotLonglongData(long long data, IZtRobotDataValue** value)
{
    return ZtRobotMakeDataValue(ZtRobotValueLonglong, &data, sizeof data, value);
}
int ZtCreateRobotULonglongData(unsigned long long data, IZtRobotDataValue** value)
{
    return ZtRobotMakeDataValue(ZtRobotValueULonglong, &data, sizeof data, value);
}

int ZtCreateRobotStringData(const char* text, IZtRobotDataValue** value)
{
    if (text == nullptr)
        return -1;
    // The terminating zero is stored too, so the value passes ZtRobotDataValueShapeIsValid when it
    // is loaded back.
    const size_t length = std::strlen(text) + 1;
    if (length > std::numeric_limits<uint32>::max())
        return -1;
    return ZtRobotMakeDataValue(ZtRobotValueString, text, static_cast<uint32>(length), value);
}

int ZtCreateRobotBlockData(const void* data, unsigned int length, IZtRobotDataValue** value)
{
    // A length of 0 gives an empty block, for which GetBlock still returns a non-null pointer.
    return ZtRobotMakeDataValue(ZtRobotValueBlock, data, length, value);
}

int ZtCreateRobotBlockData(IZtRobotMemDataStream* stream, IZtRobotDataValue** value)
{
    CZtRobotDataValuePool* pool = CZtRobotDataValuePool::Instance();
    if (pool == nullptr || stream == nullptr || value == nullptr)
        return -1;
    // The whole stream is copied into the value now; the value keeps no link to the stream.
    const SZtRobotDataValueParams params = {nullptr, 0, stream, ZtRobotValueBlock};
    return pool->MakeValue(params, value);
}
