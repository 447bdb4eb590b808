/*
 * Encodes unsigned fields of 1, 2, 4 or 8 bytes least-significant byte first through an archive's
 * Write and Read, so records do not depend on the host's byte order. Byte runs of a length read
 * from the file are checked against the bytes the kernel's own file classes still hold, and
 * otherwise read in bounded steps, so a damaged length cannot force a huge allocation up front.
 */
#include "archive/ZtRobotArchiveIo.h"

#include "archive/ZtRobotArchiveImpl.h"
#include "file/ZtRobotFileExtent.h"

#include <algorithm>

namespace ZtRobotArchiveIo {

namespace {

// Largest run read in one go when the file's extent is unknown.
constexpr uint64 kReadStep = 1u << 20;

template <size_t Width> bool WriteLittleEndian(IZtRobotArchive* archive, uint64 value)
{
    uint8 bytes[Width];
    // For Width 2, the value 0x1234 becomes the bytes 34 12.
    for (size_t i = 0; i < Width; ++i)
        bytes[i] = static_cast<uint8>(value >> (8 * i));
    return archive->Write(bytes, Width);
}

template <size_t Width> bool ReadLittleEndian(IZtRobotArchive* archive, uint64* value)
{
    uint8 bytes[Width];
    // A short read fails and leaves *value unchanged.
    if (archive->Read(bytes, Width) != static_cast<int64>(Width))
        return false;
    uint64 result = 0;
    for (size_t i = 0; i < Width; ++i)
        result |= static_cast<uint64>(bytes[i]) << (8 * i);
    *value = result;
    return true;
}

} // namespace

bool WriteU8(IZtRobotArchive* archive, uint8 value)
{
    return WriteLittleEndian<1>(archive, value);
}
bool WriteU16(IZtRobotArchive* archive, uint16 value)
{
    return WriteLittleEndian<2>(archive, value);
}
bool WriteU32(IZtRobotArchive* archive, uint32 value)
{
    return WriteLittleEndian<4>(archive, value);
}
bool WriteU64(IZtRobotArchive* archive, uint64 value)
{
    return WriteLittleEndian<8>(archive, value);
}

bool ReadU8(IZtRobotArchive* archive, uint8* value)
{
    uint64 wide = 0;
    if (!ReadLittleEndian<1>(archive, &wide))
        return false;
    *value = static_cast<uint8>(wide);
    return true;
}

bool ReadU16(IZtRobotArchive* archive, uint16* value)
{
    uint64 wide = 0;
    if (!ReadLittleEndian<2>(archive, &wide))
        return false;
    *value = static_cast<uint16>(wide);
    return true;
}

bool ReadU32(IZtRobotArchive* archive, uint32* value)
{
    uint64 wide = 0;
    if (!ReadLittleEndian<4>(archive, &wide))
        return false;
    *value = static_cast<uint32>(wide);
    return true;
}

int64 Remaining(IZtRobotArchive* archive)
{
    // Only the kernel's own archive exposes its file; any other archive counts as unknown extent.
    CZtRobotArchive* ours = dynamic_cast<CZtRobotArchive*>(archive);
    if (ours == nullptr)
        return -1;
    IZtRobotFileExtent* extent = dynamic_cast<IZtRobotFileExtent*>(ours->GetFile());
    if (extent == nullptr)
        return ours->GetFile() == nullptr ? 0 : -1;
    return extent->GetRemaining();
}

bool ReadBytes(IZtRobotArchive* archive, uint64 count, std::vector<uint8>& bytes)
{
    bytes.clear();
    const int64 remaining = Remaining(archive);
    // A count of 5000 with 100 bytes remaining fails here, before any resize.
    if (remaining >= 0 && count > static_cast<uint64>(remaining))
        return false;
    while (bytes.size() < count) {
        const size_t done = bytes.size();
        // Reads go in steps of at most kReadStep (1 MiB), so 3 MiB from a file of unknown extent
        // takes three reads, and the buffer grows only as each step succeeds.
        const size_t part = static_cast<size_t>(std::min<uint64>(kReadStep, count - done));
        bytes.resize(done + part);
        if (archive->Read(bytes.data() + done, static_cast<int64>(part)) != static_cast<int64>(part)) {
            // A failed step discards the partial bytes, so the caller never sees a half-filled
            // run.
            bytes.clear();
            return false;
        }
    }
    return true;
}

bool SkipBytes(IZtRobotArchive* archive, uint64 count)
{
    // Skipped bytes pass through a 256-byte stack buffer, so skipping allocates nothing.
    uint8 scratch[256];
    while (count > 0) {
        const int64 part = static_cast<int64>(std::min<uint64>(sizeof scratch, count));
        if (archive->Read(scratch, part) != part)
            return false;
        count -= static_cast<uint64>(part);
    }
    return true;
}

} // namespace ZtRobotArchiveIo
