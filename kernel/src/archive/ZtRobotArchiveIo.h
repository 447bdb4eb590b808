#pragma once

// Little-endian fields and bounded byte runs through an archive, byte by byte, so that
// records never depend on the host's layout.

#include <ZtRobotKernel/ZtRobotArchive.h>

#include <vector>

namespace ZtRobotArchiveIo {

bool WriteU8(IZtRobotArchive* archive, uint8 value);
bool WriteU16(IZtRobotArchive* archive, uint16 value);
bool WriteU32(IZtRobotArchive* archive, uint32 value);
bool WriteU64(IZtRobotArchive* archive, uint64 value);

// Each read succeeds only when every byte of the field arrives.
bool ReadU8(IZtRobotArchive* archive, uint8* value);
bool ReadU16(IZtRobotArchive* archive, uint16* value);
bool ReadU32(IZtRobotArchive* archive, uint32* value);

// Bytes the archive's file can still deliver, or -1 when that is unknown (a file class
// from outside the kernel).
int64 Remaining(IZtRobotArchive* archive);

// Reads exactly count bytes into bytes. A count above what the archive's file can still
// deliver fails before anything is allocated; for a file of unknown extent the buffer grows
// only as bytes actually arrive.
bool ReadBytes(IZtRobotArchive* archive, uint64 count, std::vector<uint8>& bytes);

// Skips exactly count bytes.
bool SkipBytes(IZtRobotArchive* archive, uint64 count);

} // namespace ZtRobotArchiveIo
