/*
 * Loads JPEG and BMP images into B, G, R surfaces taken from a pool, saves images as JPEG or BMP
 * files or as JPEG memory blocks, and clips or joins surfaces. Image records and surfaces convert
 * both ways: Surface2NlImage points a record at a surface's pixels, and each surface saver is that
 * conversion followed by the matching record saver. Every routine that locks a surface unlocks it
 * before returning, on each path. Most failures return the negative codes below, and *out is
 * cleared right after the argument checks.
 */
#include <ZtRobotKernel/ZtRobotImageUtils.h>
#include <ZtRobotKernel/ZtRobotRef.h>

#include "ZtPlatformFiles.h"
#include "image/ZtRobotBmpCodec.h"
#include "image/ZtRobotJpegCodec.h"
#include "image/ZtRobotSurface.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ZtRobotImageUtils {

namespace {

constexpr int kBadArgument = -1;
constexpr int kBadFormat = -2;
constexpr int kEncodeFailed = -6;
constexpr uint32 kLoadFormat = 2; // B, G, R
// Larger image files are not read into memory.
constexpr uint64 kMaxImageFileBytes = 512ull * 1024 * 1024;

enum class FileType
{
    Unknown,
    Jpeg,
    Bmp,
};

// The last four characters, lower-cased; "photo.jpeg" is not a JPEG name.
FileType TypeOf(const char* path)
{
    // A null or short path has no type. The comparison ignores case, so ".JPG" counts as a JPEG
    // name.
    const size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length < 4)
        return FileType::Unknown;
    std::string extension(path + length - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".jpg")
        return FileType::Jpeg;
    if (extension == ".bmp")
        return FileType::Bmp;
    return FileType::Unknown;
}

IZtRobotSurface* NewSurface(IZtRobotSurfacePool* pool, uint32 width, uint32 height, uint32 format,
                            const uint32* stamp = nullptr)
{
    SZtRobotSurfaceInfo info{width, height, 0, format, {0, 0}};
    if (stamp != nullptr) {
        info.Stamp[0] = stamp[0];
        info.Stamp[1] = stamp[1];
    }
    IZtRobotSurface* surface = nullptr;
    // Returns null whenever the pool reports a non-zero result. A given stamp is copied into the
    // new surface's information.
    return pool->GetSurface(&info, &surface) == 0 ? surface : nullptr;
}

int DecodeJpegToSurface(const uint8* data, uint32 length, IZtRobotSurfacePool* pool, IZtRobotSurface** out)
{
    uint32 width = 0;
    uint32 height = 0;
    // The size comes from the header first so the surface can be made to match; Decode later
    // checks the full image against the same size.
    if (!ZtRobotJpegCodec::ReadSize(data, length, width, height))
        return kBadArgument;
    // The reference holds the surface on each early return, and Detach passes it to the caller
    // only once decoding has succeeded.
    CZtRobotRef<IZtRobotSurface> surface =
        CZtRobotRef<IZtRobotSurface>::Adopt(NewSurface(pool, width, height, kLoadFormat));
    if (!surface)
        return kBadArgument;
    SZtRobotSurfaceData pixels{};
    surface->Lock(&pixels);
    // Decode checks Stride and DataLen itself, so a surface too small for the image fails here
    // instead of being overrun.
    const bool decoded = ZtRobotJpegCodec::Decode(data, length, kLoadFormat, width, height, pixels.Data,
                                                  pixels.Stride, pixels.DataLen);
    surface->Unlock();
    if (!decoded)
        return kBadArgument;
    *out = surface.Detach();
    return 0;
}

int LoadBmp(const std::string& file, IZtRobotSurfacePool* pool, IZtRobotSurface** out)
{
    const uint8* bytes = reinterpret_cast<const uint8*>(file.data());
    ZtRobotBmpCodec::BmpLayout layout;
    // BMPs share the JPEG decoder's pixel limit.
    if (file.size() > UINT32_MAX || !ZtRobotBmpCodec::Parse(bytes, static_cast<uint32>(file.size()),
                                                            ZtRobotJpegCodec::kMaxDecodedPixels, layout))
        return kBadArgument;
    CZtRobotRef<IZtRobotSurface> surface =
        CZtRobotRef<IZtRobotSurface>::Adopt(NewSurface(pool, layout.width, layout.height, kLoadFormat));
    if (!surface)
        return kBadArgument;
    SZtRobotSurfaceData pixels{};
    surface->Lock(&pixels);
    // The surface must have room for every row of width * 3 bytes, since CopyRows writes exactly
    // that much per row; otherwise the result is -2.
    const bool fits = pixels.Data != nullptr &&
                      static_cast<uint64>(pixels.Stride) * layout.height <= pixels.DataLen &&
                      pixels.Stride >= layout.width * 3;
    if (fits)
        ZtRobotBmpCodec::CopyRows(bytes, layout, pixels.Data, pixels.Stride);
    surface->Unlock();
    if (!fits)
        return kBadFormat;
    *out = surface.Detach();
    return 0;
}

// The stride a record's rows have, checked against its length.
bool RecordLayout(const SZtNLImageData& image, uint32& stride)
{
    uint32 size = 0;
    // SurfaceSize gives the stride and byte count that the format needs at this width and height;
    // a record shorter than that is refused.
    return image.Data != nullptr &&
           ZtRobotSurfaceLayout::SurfaceSize(image.Format, image.Width, image.Height, stride, size) &&
           image.DataLen >= size;
}

// -6 when the record cannot be encoded (also for a record shorter than its rows).
int EncodeJpeg(const SZtNLImageData& image, std::vector<uint8>& bytes)
{
    uint32 stride = 0;
    // The stride passed to Encode is the one the format implies, not one carried by the record.
    if (!RecordLayout(image, stride) ||
        !ZtRobotJpegCodec::Encode(image.Data, image.Width, image.Height, image.Format, stride, bytes))
        return kEncodeFailed;
    return 0;
}

// Locks a surface whose pixel block covers all its rows; false (and unlocked) otherwise,
// e.g. for a surface its user has reset.
bool LockWholeRows(IZtRobotSurface* surface, SZtRobotSurfaceData& data)
{
    surface->Lock(&data);
    // Stride times Height must fit in DataLen, so every row can be read whole at its stride.
    if (data.Data != nullptr && static_cast<uint64>(data.Stride) * data.Height <= data.DataLen)
        return true;
    surface->Unlock();
    return false;
}

bool WriteWhole(const char* path, const void* data, size_t length)
{
    // Mode wb replaces any existing file.
    std::FILE* file = ZtPlatform::OpenFile(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(data, 1, length, file) == length;
    // fclose can fail while flushing buffered data, so both it and the full write count must
    // succeed.
    return std::fclose(file) == 0 && written;
}

} // namespace

int LoadImage(const char* path, IZtRobotSurfacePool* pool, IZtRobotSurface** out)
{
    const FileType type = TypeOf(path);
    // The type is checked before anything is read, so a path with an unknown extension is never
    // opened.
    if (pool == nullptr || out == nullptr || type == FileType::Unknown)
        return kBadArgument;
    *out = nullptr;
    std::string file;
    // A file that cannot be read, or that is over kMaxImageFileBytes, is refused.
    if (!ZtPlatform::ReadWholeFile(path, kMaxImageFileBytes, file) || file.size() > UINT32_MAX)
        return kBadArgument;
    if (type == FileType::Bmp)
        return LoadBmp(file, pool, out);
    // Any name other than a BMP name reaching this point is a JPEG name.
    return DecodeJpegToSurface(reinterpret_cast<const uint8*>(file.data()), static_cast<uint32>(file.size()),
                               pool, out);
}

int LoadImage(const uint8* data, uint32 length, IZtRobotSurfacePool* pool, IZtRobotSurface** out)
{
    if (data == nullptr || length == 0 || pool == nullptr || out == nullptr)
        return kBadArgument;
    *out = nullptr;
    // Data in memory is always treated as JPEG.
    return DecodeJpegToSurface(data, length, pool, out);
}

int LoadImage(IZtRobotMemoryBlock* block, IZtRobotSurfacePool* pool, IZtRobotSurface** out)
{
    if (block == nullptr)
        return kBadArgument;
    uint32 length = 0;
    // A block with a null buffer or zero length is refused by the data overload.
    const uint8* data = block->GetBuffer(&length);
    return LoadImage(data, length, pool, out);
}

int SaveImage(const char* path, const SZtNLImageData* image)
{
    if (path == nullptr || image == nullptr)
        return kBadArgument;
    const FileType type = TypeOf(path);
    if (type == FileType::Jpeg) {
        std::vector<uint8> bytes;
        // The -6 from EncodeJpeg passes through unchanged, while a failed file write gives -1.
        const int encoded = EncodeJpeg(*image, bytes);
        if (encoded != 0)
            return encoded;
        return WriteWhole(path, bytes.data(), bytes.size()) ? 0 : kBadArgument;
    }
    if (type == FileType::Bmp) {
        uint32 stride = 0;
        // A format with no whole-byte pixel size reports 0 and cannot be written as BMP.
        const uint8 bytesPerPixel = ZtRobotSurfaceLayout::BytesPerPixel(image->Format);
        std::string file;
        if (!RecordLayout(*image, stride) || bytesPerPixel == 0)
            return kBadArgument;
        // BMP stores B, G, R: R, G, B records are swapped on the way out.
        if (!ZtRobotBmpCodec::Build(image->Data, image->Width, image->Height, stride, bytesPerPixel,
                                    image->Format == 1, file))
            return kBadArgument;
        return WriteWhole(path, file.data(), file.size()) ? 0 : kBadArgument;
    }
    return 0;
}

int SaveImage(const char* path, IZtRobotSurface* surface)
{
    SZtNLImageData image{};
    if (Surface2NlImage(surface, image) != 0)
        return kBadArgument;
    return SaveImage(path, &image);
}

int SaveImage(const SZtNLImageData& image, IZtRobotMemoryBlockPool* blockPool, IZtRobotMemoryBlock** out)
{
    if (blockPool == nullptr || out == nullptr)
        return kBadArgument;
    *out = nullptr;
    std::vector<uint8> bytes;
    const int encoded = EncodeJpeg(image, bytes);
    if (encoded != 0)
        return encoded;
    CZtRobotRef<IZtRobotMemoryBlock> block;
    // A JPEG longer than 32 bits can express cannot fill a block.
    if (bytes.size() > UINT32_MAX || !blockPool->GetBlock(static_cast<uint32>(bytes.size()), block.Put()))
        return kBadArgument;
    uint32 length = 0;
    uint8* data = block->GetBuffer(&length);
    // The block must have exactly the JPEG's length, so its buffer holds nothing but the encoded
    // file.
    if (data == nullptr || length != bytes.size())
        return kBadArgument;
    std::memcpy(data, bytes.data(), bytes.size());
    *out = block.Detach();
    return 0;
}

int SaveImage(IZtRobotSurface* surface, IZtRobotMemoryBlockPool* blockPool, IZtRobotMemoryBlock** out)
{
    SZtNLImageData image{};
    if (Surface2NlImage(surface, image) != 0)
        return kBadArgument;
    return SaveImage(image, blockPool, out);
}

int ClipImage(IZtRobotSurfacePool* pool, IZtRobotSurface* source, const SZtNLROIRect& rect,
              IZtRobotSurface** out)
{
    if (pool == nullptr || source == nullptr || out == nullptr)
        return kBadArgument;
    *out = nullptr;
    SZtRobotSurfaceInfo info{};
    source->GetInfo(&info);
    // The rectangle is half-open: Left and Top are included, Right and Bottom are not, so 10, 20
    // to 30, 50 clips 20 x 30 pixels. It must lie inside the source, and only formats 1 to 7 are
    // accepted.
    if (rect.Left < 0 || rect.Left >= rect.Right || static_cast<uint32>(rect.Right) > info.Width ||
        rect.Top < 0 || rect.Top >= rect.Bottom || static_cast<uint32>(rect.Bottom) > info.Height ||
        info.Format < 1 || info.Format > 7)
        return kBadArgument;
    const uint32 width = static_cast<uint32>(rect.Right - rect.Left);
    const uint32 height = static_cast<uint32>(rect.Bottom - rect.Top);
    SZtRobotSurfaceData from{};
    if (!LockWholeRows(source, from))
        return kBadArgument;
    // The clip keeps the source's stamp.
    IZtRobotSurface* clip = NewSurface(pool, width, height, info.Format, info.Stamp);
    if (clip == nullptr) {
        source->Unlock();
        return 0;
    }
    const size_t bytesPerPixel = ZtRobotSurfaceLayout::BytesPerPixel(info.Format);
    SZtRobotSurfaceData to{};
    clip->Lock(&to);
    for (uint32 row = 0; row < height; ++row) {
        // Row r of the clip starts at source row Top + r, Left pixels in; each copy is width
        // pixels of the format's bytes.
        std::memcpy(to.Data + static_cast<size_t>(row) * to.Stride,
                    from.Data + static_cast<size_t>(rect.Top + row) * from.Stride + rect.Left * bytesPerPixel,
                    width * bytesPerPixel);
    }
    clip->Unlock();
    source->Unlock();
    *out = clip;
    return 0;
}

int PieceImage(IZtRobotSurfacePool* pool, IZtRobotSurface* left, IZtRobotSurface* right,
               IZtRobotSurface** out)
{
    if (pool == nullptr || left == nullptr || right == nullptr || out == nullptr)
        return -1;
    *out = nullptr;
    SZtRobotSurfaceInfo leftInfo{};
    SZtRobotSurfaceInfo rightInfo{};
    left->GetInfo(&leftInfo);
    right->GetInfo(&rightInfo);
    const size_t bytesPerPixel = ZtRobotSurfaceLayout::BytesPerPixel(leftInfo.Format);
    // Formats without whole-byte pixels (4:2:0) cannot be joined row by row.
    if (leftInfo.Width != rightInfo.Width || leftInfo.Height != rightInfo.Height ||
        leftInfo.Format != rightInfo.Format || bytesPerPixel == 0 || leftInfo.Width > UINT32_MAX / 2)
        return 0;
    SZtRobotSurfaceData l{};
    SZtRobotSurfaceData r{};
    if (!LockWholeRows(left, l))
        return 0;
    if (!LockWholeRows(right, r)) {
        left->Unlock();
        return 0;
    }
    // The joined surface is twice as wide, and each of its rows holds the left row followed by the
    // right row.
    IZtRobotSurface* joined = NewSurface(pool, leftInfo.Width * 2, leftInfo.Height, rightInfo.Format);
    if (joined == nullptr) {
        right->Unlock();
        left->Unlock();
        return 0;
    }
    const size_t rowBytes = leftInfo.Width * bytesPerPixel;
    SZtRobotSurfaceData to{};
    joined->Lock(&to);
    for (uint32 row = 0; row < leftInfo.Height; ++row) {
        uint8* target = to.Data + static_cast<size_t>(row) * to.Stride;
        std::memcpy(target, l.Data + static_cast<size_t>(row) * l.Stride, rowBytes);
        std::memcpy(target + rowBytes, r.Data + static_cast<size_t>(row) * r.Stride, rowBytes);
    }
    // Locks are released in the reverse of the order they were taken.
    joined->Unlock();
    right->Unlock();
    left->Unlock();
    *out = joined;
    // Success is 1 here, while mismatches and failures above give 0.
    return 1;
}

int NlImage2Surface(const SZtNLImageData& image, IZtRobotSurfacePool* pool, IZtRobotSurface** out)
{
    if (image.Data == nullptr || image.DataLen == 0 || image.Width == 0 || image.Height == 0 ||
        pool == nullptr || out == nullptr)
        return kBadArgument;
    *out = nullptr;
    // The accepted formats are 2 to 7 and 9.
    if (image.Format < 2 || image.Format == 8 || image.Format > 9)
        return kBadFormat;
    SZtRobotSurfaceInfo info{image.Width, image.Height, 0, image.Format, {image.Stamp[0], image.Stamp[1]}};
    CZtRobotRef<IZtRobotSurface> surface;
    const int got = pool->GetSurface(&info, surface.Put());
    // A pool error code is returned as it is.
    if (got != 0)
        return got;
    SZtRobotSurfaceData pixels{};
    surface->Lock(&pixels);
    // A record claiming more bytes than the surface holds would overrun it.
    const bool fits = image.DataLen <= pixels.DataLen;
    if (fits)
        std::memcpy(pixels.Data, image.Data, image.DataLen);
    surface->Unlock();
    if (!fits)
        return kBadArgument;
    *out = surface.Detach();
    return 0;
}

int Surface2NlImage(IZtRobotSurface* surface, SZtNLImageData& image)
{
    if (surface == nullptr)
        return kBadArgument;
    SZtRobotSurfaceData pixels{};
    surface->Lock(&pixels);
    // The 64-bit stamp is split low word first: 0x0000000500000007 gives Stamp[0] 7 and Stamp[1]
    // 5.
    const uint64 stamp = surface->GetStamp();
    // The record points at the surface's own pixel memory; no pixels are copied.
    image.Data = pixels.Data;
    image.DataLen = pixels.DataLen;
    image.Stamp[0] = static_cast<uint32>(stamp);
    image.Stamp[1] = static_cast<uint32>(stamp >> 32);
    image.Width = pixels.Width;
    image.Height = pixels.Height;
    image.Format = pixels.Format;
    // Every record filled here claims 8 bits per channel.
    image.BitsPerChannel = 8;
    image.BytesPerPixel = ZtRobotSurfaceLayout::BytesPerPixel(pixels.Format);
    surface->Unlock();
    return 0;
}

} // namespace ZtRobotImageUtils
