#pragma once

// BMP files: 14-byte file header, an information header of at least 40 bytes, rows
// padded to 4 bytes. Stateless: safe from any thread.

#include <ZtRobotKernel/ZtRobotTypes.h>

#include <string>

namespace ZtRobotBmpCodec {

// Where the pixels of a checked 24-bit BMP file lie.
struct BmpLayout
{
    uint32 width = 0;
    uint32 height = 0;
    uint32 pixelOffset = 0; // first byte of the first stored row
    uint32 rowBytes = 0;    // stored row length, padding included
    bool bottomUp = true;   // rows stored from the bottom row up (the usual order)
};

// Checks every header field and length against the file: the size field must equal the
// file's length, the rows must lie inside it, the image must be uncompressed 24-bit.
// The decoded image may hold at most maxPixels pixels.
bool Parse(const uint8* file, uint32 length, uint64 maxPixels, BmpLayout& layout);

// Copies the rows of a parsed file top row first into rows of stride bytes.
void CopyRows(const uint8* file, const BmpLayout& layout, uint8* destination, uint32 stride);

// Builds a BMP of width x height pixels whose rows lie stride bytes apart; bytesPerPixel 1
// (grey, with a grey colour table), 3 (B, G, R) or 4 (B, G, R, X). swapRedBlue converts
// R, G, B input to the file's B, G, R order. False for a size BMP cannot hold.
bool Build(const uint8* pixels, uint32 width, uint32 height, uint32 stride, uint32 bytesPerPixel,
           bool swapRedBlue, std::string& file);

} // namespace ZtRobotBmpCodec
