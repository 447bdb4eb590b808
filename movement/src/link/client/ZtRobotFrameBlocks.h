#pragma once

// Where a frame's block comes from. Frames up to kLargeFrameBytes (every answer and joint
// report) come from the pool and are reused; larger ones get a block of their own, in pages
// from the system, that goes back to the system as soon as its last user lets go, so a burst
// of large frames (firmware images, big debug dumps, presets) leaves no memory behind, in the
// pool (which keeps an idle block for one to two minutes) or in the C library's heap.
//
// Thread-safe: any thread may call it.

#include <ZtRobotKernel/ZtRobotMemory.h>

namespace ZtRobotFrameBlocks {

constexpr uint32 kLargeFrameBytes = 64u * 1024u;

// A block whose data length is exactly length (one reference for the caller); false when
// none could be had.
bool GetFrameBlock(IZtRobotMemoryBlockPool* pool, uint32 length, IZtRobotMemoryBlock** block);

} // namespace ZtRobotFrameBlocks
