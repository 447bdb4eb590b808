#pragma once

// JPEG coding with libjpeg-turbo. The library's fatal errors end the call as a failure;
// nothing escapes. Stateless: safe from any thread.

#include <ZtRobotKernel/ZtRobotTypes.h>

#include <vector>

namespace ZtRobotJpegCodec {

// Images larger than this many pixels are refused before any pixel memory is taken, so a
// small file cannot make the kernel reserve gigabytes.
constexpr uint64 kMaxDecodedPixels = 1ull << 26;

// Reads the header: the image's size; false for data that is not a readable JPEG or an
// image above kMaxDecodedPixels.
bool ReadSize(const uint8* data, uint32 length, uint32& width, uint32& height);

// Decodes into rows of stride bytes at destination (capacity bytes) in the colour layout
// of surface format 2 (B, G, R), 1 (R, G, B), 7 (grey) or 9 (B, G, R, X). The image must be
// width x height; false on any error, including data that ends before the last row.
bool Decode(const uint8* data, uint32 length, uint32 format, uint32 width, uint32 height, uint8* destination,
            uint32 stride, uint32 capacity);

// Encodes width x height pixels of format (1, 2, 3 to 7 or 9) whose rows lie stride bytes
// apart, at quality 95 with baseline tables and full-resolution colour. false on error.
bool Encode(const uint8* pixels, uint32 width, uint32 height, uint32 format, uint32 stride,
            std::vector<uint8>& out);

} // namespace ZtRobotJpegCodec
