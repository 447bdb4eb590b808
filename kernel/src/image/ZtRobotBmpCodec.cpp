/*
 * Reads and writes uncompressed BMP files. Parse checks a file's headers and lengths and fills a
 * BmpLayout, which CopyRows then uses to copy the 24-bit rows, top row first and without their
 * padding. Build goes the other way: it writes the headers, an optional grey colour table and the
 * rows, bottom row first, into a string. Every multi-byte field is little-endian and passes
 * through the four helpers.
 */
#include "image/ZtRobotBmpCodec.h"

#include <cstring>

namespace ZtRobotBmpCodec {

namespace {

constexpr uint32 kFileHeaderBytes = 14;
constexpr uint32 kInfoHeaderBytes = 40;
constexpr uint32 kNoCompression = 0;
constexpr uint32 kGreyTableEntries = 256;
constexpr int32 kPixelsPerMetre = 2835; // 72 dots per inch

uint16 ReadU16(const uint8* p)
{
    return static_cast<uint16>(p[0] | (p[1] << 8));
}

uint32 ReadU32(const uint8* p)
{
    return static_cast<uint32>(p[0]) | (static_cast<uint32>(p[1]) << 8) | (static_cast<uint32>(p[2]) << 16) |
           (static_cast<uint32>(p[3]) << 24);
}

void AppendU16(std::string& out, uint16 value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void AppendU32(std::string& out, uint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

uint64 PaddedRow(uint64 width, uint32 bitsPerPixel)
{
    // Rounds a row's bits up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which is 4
    // words or 16 bytes.
    return (width * bitsPerPixel + 31) / 32 * 4;
}

} // namespace

bool Parse(const uint8* file, uint32 length, uint64 maxPixels, BmpLayout& layout)
{
    if (file == nullptr || length < kFileHeaderBytes + kInfoHeaderBytes || file[0] != 'B' || file[1] != 'M')
        return false;
    const uint32 fileSize = ReadU32(file + 2);
    const uint32 pixelOffset = ReadU32(file + 10);
    const uint8* info = file + kFileHeaderBytes;
    const uint32 infoSize = ReadU32(info);
    const int32 width = static_cast<int32>(ReadU32(info + 4));
    const int32 height = static_cast<int32>(ReadU32(info + 8));
    const uint16 planes = ReadU16(info + 12);
    const uint16 bitsPerPixel = ReadU16(info + 14);
    const uint32 compression = ReadU32(info + 16);
    // The size field must equal length exactly, and only a single-plane, uncompressed 24-bit image
    // passes. A negative height marks rows stored top-down, and INT32_MIN is refused because its
    // negation does not fit an int32.
    if (fileSize != length || infoSize < kInfoHeaderBytes || infoSize > length - kFileHeaderBytes ||
        planes != 1 || bitsPerPixel != 24 || compression != kNoCompression || width <= 0 || height == 0 ||
        height == INT32_MIN)
        return false;
    const uint64 rows =
        height < 0 ? static_cast<uint64>(-static_cast<int64>(height)) : static_cast<uint64>(height);
    const uint64 rowBytes = PaddedRow(static_cast<uint64>(width), bitsPerPixel);
    // pixelOffset > length is tested before length - pixelOffset is formed, so the unsigned
    // subtraction cannot wrap. The stored rows must then fit in the bytes after pixelOffset, and
    // the offset may not point inside the headers.
    if (static_cast<uint64>(width) * rows > maxPixels || pixelOffset < kFileHeaderBytes + infoSize ||
        pixelOffset > length || rowBytes * rows > length - pixelOffset)
        return false;
    layout.width = static_cast<uint32>(width);
    layout.height = static_cast<uint32>(rows);
    layout.pixelOffset = pixelOffset;
    // rowBytes * rows is at most length here, so the narrowing keeps the value.
    layout.rowBytes = static_cast<uint32>(rowBytes);
    layout.bottomUp = height > 0;
    return true;
}

void CopyRows(const uint8* file, const BmpLayout& layout, uint8* destination, uint32 stride)
{
    const size_t rowPixels = static_cast<size_t>(layout.width) * 3;
    for (uint32 row = 0; row < layout.height; ++row) {
        // In a bottom-up file, output row 0 is stored last: with 3 rows it comes from stored row
        // 2.
        const uint32 stored = layout.bottomUp ? layout.height - 1 - row : row;
        // Only width * 3 pixel bytes are copied per row, which drops the file's padding; the
        // destination stride must be at least that.
        std::memcpy(destination + static_cast<size_t>(row) * stride,
                    file + layout.pixelOffset + static_cast<size_t>(stored) * layout.rowBytes, rowPixels);
    }
}

bool Build(const uint8* pixels, uint32 width, uint32 height, uint32 stride, uint32 bytesPerPixel,
           bool swapRedBlue, std::string& file)
{
    // On any refusal, file is left as it was; it is cleared only once the sizes are known to fit.
    if (pixels == nullptr || width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
        (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4))
        return false;
    const uint32 bitsPerPixel = bytesPerPixel * 8;
    const uint32 tableEntries = bytesPerPixel == 1 ? kGreyTableEntries : 0;
    const uint64 rowBytes = PaddedRow(width, bitsPerPixel);
    const uint64 imageBytes = rowBytes * height;
    // The headers take 54 bytes, and a grey image adds 1024 for its 256 four-byte table entries,
    // so grey pixels start at byte 1078.
    const uint64 pixelOffset = kFileHeaderBytes + kInfoHeaderBytes + tableEntries * 4;
    // The file size field has 32 bits, so a larger file cannot be described.
    if (pixelOffset + imageBytes > UINT32_MAX)
        return false;

    file.clear();
    file.reserve(static_cast<size_t>(pixelOffset + imageBytes));
    file += "BM";
    AppendU32(file, static_cast<uint32>(pixelOffset + imageBytes));
    AppendU32(file, 0); // reserved
    AppendU32(file, static_cast<uint32>(pixelOffset));
    AppendU32(file, kInfoHeaderBytes);
    AppendU32(file, width);
    AppendU32(file, height); // positive: rows stored bottom-up
    AppendU16(file, 1);
    AppendU16(file, static_cast<uint16>(bitsPerPixel));
    AppendU32(file, kNoCompression);
    AppendU32(file, static_cast<uint32>(imageBytes));
    AppendU32(file, static_cast<uint32>(kPixelsPerMetre));
    AppendU32(file, static_cast<uint32>(kPixelsPerMetre));
    AppendU32(file, tableEntries);
    AppendU32(file, 0); // all colours important
    // Entry i is the grey i, i, i followed by a zero byte, so a 1-byte pixel value is its own grey
    // level.
    for (uint32 i = 0; i < tableEntries; ++i) {
        const char grey = static_cast<char>(i);
        file += grey;
        file += grey;
        file += grey;
        file += '\0';
    }
    const size_t pixelBytes = static_cast<size_t>(width) * bytesPerPixel;
    // Each row is filled with zero bytes up to its padded length: 5 pixels of 3 bytes give 15
    // bytes plus one byte of padding.
    const std::string padding(static_cast<size_t>(rowBytes) - pixelBytes, '\0');
    // Rows are written from the last to the first, the order that a positive height declares.
    for (uint32 row = height; row-- > 0;) {
        const uint8* source = pixels + static_cast<size_t>(row) * stride;
        if (swapRedBlue) {
            // The first three bytes of each pixel are written in reverse order.
            for (size_t x = 0; x < pixelBytes; x += bytesPerPixel) {
                file += static_cast<char>(source[x + 2]);
                file += static_cast<char>(source[x + 1]);
                file += static_cast<char>(source[x]);
            }
        } else {
            file.append(reinterpret_cast<const char*>(source), pixelBytes);
        }
        file += padding;
    }
    return true;
}

} // namespace ZtRobotBmpCodec
