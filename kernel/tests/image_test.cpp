/*
 * Checks the image surface pool and the image helpers: surface layout per format, reuse of
 * released surfaces, clipping and side-by-side joining, conversion to and from plain image
 * records, and JPEG and BMP load and save through files and memory blocks. Each test gets a fresh
 * fixture whose SetUp builds a block pool, a surface pool made from it, and a temporary folder.
 * Pattern fills surfaces with a gradient that differs per channel, and PixelsOf strips row padding
 * so that surfaces of different strides compare byte for byte. Return codes are checked exactly:
 * most helpers give 0 on success and -1 on bad input, PieceImage gives 1 on success and 0 on
 * pieces that do not match, and SaveImage gives -6 where a JPEG cannot be made from the data.
 */
#include <ZtRobotKernel/ZtRobotImageUtils.h>
#include <ZtRobotKernel/ZtRobotRef.h>

#include "image/ZtRobotJpegCodec.h"

#include <ZtRobotTestSupport/TestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ZtRobotImageUtils;

namespace {

// A block pool, a surface pool and a temporary folder for the files.
class ImageTest : public ::testing::Test
{
  protected:
    // The block pool is created first because the surface pool is built from it; a failed ASSERT
    // here ends SetUp, and gtest then does not run the test body.
    void SetUp() override
    {
        IZtRobotMemoryBlockPool* blocks = nullptr;
        ASSERT_TRUE(ZtCreateRobotMemoryBlockPool(&blocks));
        m_blocks.Reset(blocks);
        IZtRobotSurfacePool* surfaces = nullptr;
        ASSERT_TRUE(ZtCreateRobotSurfacePool(blocks, &surfaces));
        m_pool.Reset(surfaces);
        ASSERT_FALSE(m_temp.Path().empty());
        m_dir = m_temp.Path();
    }
    // Releases the surface pool before the block pool it was made from, the reverse of SetUp;
    // m_temp goes later, with the fixture itself.
    void TearDown() override
    {
        m_pool.Reset();
        m_blocks.Reset();
    }

    // Asks the pool for a surface with stride 0, left for the pool to fill in, and a zero stamp.
    // EXPECT is used because ASSERT cannot return from a function that returns a value; on failure
    // the wrapper holds the nullptr that GetSurface writes.
    CZtRobotRef<IZtRobotSurface> Surface(uint32 width, uint32 height, uint32 format)
    {
        SZtRobotSurfaceInfo info{width, height, 0, format, {0, 0}};
        IZtRobotSurface* surface = nullptr;
        EXPECT_EQ(m_pool->GetSurface(&info, &surface), 0);
        return CZtRobotRef<IZtRobotSurface>::Adopt(surface);
    }

    // A surface filled with a smooth pattern that JPEG keeps well and that differs per channel.
    CZtRobotRef<IZtRobotSurface> Pattern(uint32 width, uint32 height, uint32 format)
    {
        CZtRobotRef<IZtRobotSurface> surface = Surface(width, height, format);
        SZtRobotSurfaceData data{};
        surface->Lock(&data);
        const uint32 bytes = ZtRobotImageUtilsTestBytes(format);
        for (uint32 y = 0; y < height; ++y) {
            for (uint32 x = 0; x < width; ++x) {
                uint8* pixel = data.Data + y * data.Stride + x * bytes;
                // Channel c of pixel (x, y) is (4x + 2y + 70c) mod 256: for x = 1, y = 2, c = 1
                // that is 4 + 4 + 70 = 78. Neighbouring pixels differ by only 2 or 4, and channels
                // by 70.
                for (uint32 c = 0; c < bytes; ++c)
                    pixel[c] = static_cast<uint8>((x * 4 + y * 2 + c * 70) % 256);
            }
        }
        surface->Unlock();
        return surface;
    }

    // Maps the format numbers used here to bytes per pixel: 0, 1 and 2 give 3, 9 gives 4, and
    // every other format gives 1. PixelsOf and the join check repeat this rule and must change
    // with it.
    static uint32 ZtRobotImageUtilsTestBytes(uint32 format)
    {
        return format <= 2 ? 3 : (format == 9 ? 4 : 1);
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Kept for the whole test: the surface pool is built on it, and SaveImage into memory blocks
    // draws from it.
    CZtRobotRef<IZtRobotMemoryBlockPool> m_blocks;
    CZtRobotRef<IZtRobotSurfacePool> m_pool;
    // Makes a temporary folder from this prefix; SetUp copies its path into m_dir once it is known
    // to be non-empty.
    ZtRobotTestSupport::CZtTempDir m_temp{"zt-image-test"};
    std::string m_dir;
};

// The width x height x bytes pixel bytes of a surface, without row padding.
std::vector<uint8> PixelsOf(IZtRobotSurface* surface)
{
    SZtRobotSurfaceData data{};
    surface->Lock(&data);
    const uint32 bytes = data.Format <= 2 ? 3 : (data.Format == 9 ? 4 : 1);
    std::vector<uint8> pixels;
    // Copies Width x bytes from each row and skips the padding up to Stride, so a 5-pixel format-2
    // row of stride 16 yields 15 bytes. Results from surfaces with different strides can then be
    // compared directly.
    for (uint32 y = 0; y < data.Height; ++y)
        pixels.insert(pixels.end(), data.Data + y * data.Stride,
                      data.Data + y * data.Stride + data.Width * bytes);
    surface->Unlock();
    return pixels;
}

// Assumes b holds at least as many bytes as a. For {10, 20} against {13, 18}, the sum is 3 + 2 and
// the mean is 2.5; an empty a gives 0 instead of a division by zero.
double MeanAbsoluteDifference(const std::vector<uint8>& a, const std::vector<uint8>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return a.empty() ? 0 : sum / a.size();
}

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST_F(ImageTest, StrideAndSizeFollowTheFormatTable)
{
    struct Case
    {
        uint32 width;
        uint32 height;
        uint32 format;
        uint32 stride;
        uint32 size;
    };
    // Each row is width, height, format, expected stride and expected size. Three-byte formats
    // round rows up to a multiple of 4: 5 x 3 = 15 becomes 16, while 4 x 3 = 12 stays 12. Format 9
    // takes 4 bytes a pixel (5 x 4 = 20), formats 7 and 3 take one byte with no padding, and
    // format 8 takes 6 bytes for 4 pixels.
    const Case cases[] = {
        {5, 1, 2, 16, 16}, {5, 2, 1, 16, 32}, {4, 3, 2, 12, 36}, {5, 1, 9, 20, 20},
        {5, 2, 7, 5, 10},  {5, 1, 3, 5, 5},   {4, 2, 8, 6, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " format " << c.format);
        SZtRobotSurfaceInfo info{c.width, c.height, 0, c.format, {0, 0}};
        IZtRobotSurface* surface = nullptr;
        ASSERT_EQ(m_pool->GetSurface(&info, &surface), 0);
        auto held = CZtRobotRef<IZtRobotSurface>::Adopt(surface);
        // GetSurface writes the stride it chose back into info.
        EXPECT_EQ(info.Stride, c.stride);
        SZtRobotSurfaceData data{};
        ASSERT_TRUE(surface->Lock(&data));
        EXPECT_EQ(data.Stride, c.stride);
        EXPECT_EQ(data.DataLen, c.size);
        surface->Unlock();
    }
    // Format 0 and format 10 are outside the table, and a zero width or height is empty.
    // 0x80000000 pixels x 4 bytes overflows a 32-bit stride, and 70000 x 3 = 210000 bytes a row
    // times 70000 rows exceeds 32 bits.
    const SZtRobotSurfaceInfo refused[] = {
        {5, 5, 0, 0, {0, 0}},         {5, 5, 0, 10, {0, 0}},          {0, 5, 0, 2, {0, 0}},
        {5, 0, 0, 2, {0, 0}},         {0x80000000u, 3, 0, 9, {0, 0}}, // stride would not fit 32 bits
        {70000, 70000, 0, 2, {0, 0}},                                 // size would not fit 32 bits
    };
    for (SZtRobotSurfaceInfo info : refused) {
        // Starts from a non-null pointer, so the check below shows that a refused request writes
        // nullptr rather than leaving the output alone.
        IZtRobotSurface* surface = reinterpret_cast<IZtRobotSurface*>(0x1);
        EXPECT_EQ(m_pool->GetSurface(&info, &surface), -1)
            << info.Width << "x" << info.Height << " f" << info.Format;
        EXPECT_EQ(surface, nullptr);
    }
}

TEST_F(ImageTest, ReleasedSurfaceComesBackWithoutItsBlockAndIsReused)
{
    SZtRobotSurfaceInfo info{8, 8, 0, 2, {11, 22}};
    IZtRobotSurface* first = nullptr;
    ASSERT_EQ(m_pool->GetSurface(&info, &first), 0);
    // The stamp packs Stamp[1] into the high 32 bits and Stamp[0] into the low ones: {11, 22}
    // reads back as (22 << 32) | 11, and 0x0000000500000006 splits into 6 and 5.
    EXPECT_EQ(first->GetStamp(), (uint64{22} << 32) | 11);
    first->SetTag(99);
    first->SetStamp(0x0000000500000006ull);
    SZtRobotSurfaceInfo got{};
    first->GetInfo(&got);
    EXPECT_EQ(got.Stamp[0], 6u);
    EXPECT_EQ(got.Stamp[1], 5u);
    // Drops the only reference, which returns the surface object to the pool as idle.
    first->Release();

    SZtRobotSurfaceInfo other{3, 2, 0, 7, {0, 0}};
    IZtRobotSurface* second = nullptr;
    ASSERT_EQ(m_pool->GetSurface(&other, &second), 0);
    auto held = CZtRobotRef<IZtRobotSurface>::Adopt(second);
    EXPECT_EQ(second, first) << "the idle surface object is reused";
    // A reused object starts over: the earlier tag is cleared, and the block is sized for 3 x 2
    // pixels at one byte each, 6 bytes.
    EXPECT_EQ(second->GetTag(), 0u);
    SZtRobotSurfaceData data{};
    second->Lock(&data);
    EXPECT_EQ(data.Width, 3u);
    EXPECT_EQ(data.Format, 7u);
    EXPECT_EQ(data.DataLen, 6u) << "a fresh block of the new size";
    second->Unlock();

    // A surface still held when the pool goes away lives on with its pixels.
    m_pool.Reset();
    // Byte 5 is the last of the 6-byte block; writing it after the pool is gone must still reach
    // memory the surface owns.
    second->Lock(&data);
    data.Data[5] = 1;
    second->Unlock();
}

TEST_F(ImageTest, ClipCopiesTheRectangleAndChecksItsEdges)
{
    CZtRobotRef<IZtRobotSurface> source = Pattern(10, 6, 2);
    source->SetStamp(77);
    struct Case
    {
        SZtNLROIRect rect;
        int result;
    };
    // Rects are Left, Right, Top, Bottom, with Right and Bottom exclusive: {2, 10, 1, 6} takes 8
    // columns of rows 1 to 5 and fits the 10 x 6 source. Empty ({3, 3}), inverted ({5, 4}),
    // negative and past-the-edge rects give -1.
    const Case cases[] = {
        {{2, 10, 1, 6}, 0},  {{0, 1, 0, 1}, 0},   {{3, 3, 0, 6}, -1},
        {{0, 10, 4, 4}, -1}, {{0, 11, 0, 6}, -1}, {{0, 10, 0, 7}, -1},
        {{-1, 5, 0, 6}, -1}, {{0, 5, -2, 6}, -1}, {{5, 4, 0, 6}, -1},
    };
    const std::vector<uint8> all = PixelsOf(source.Get());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rect.Left << "," << c.rect.Right << "," << c.rect.Top << "," << c.rect.Bottom);
        IZtRobotSurface* clip = nullptr;
        ASSERT_EQ(ClipImage(m_pool.Get(), source.Get(), c.rect, &clip), c.result);
        if (c.result != 0) {
            EXPECT_EQ(clip, nullptr);
            continue;
        }
        auto held = CZtRobotRef<IZtRobotSurface>::Adopt(clip);
        // The clip carries the source's stamp.
        EXPECT_EQ(clip->GetStamp(), 77u);
        const std::vector<uint8> pixels = PixelsOf(clip);
        const uint32 width = static_cast<uint32>(c.rect.Right - c.rect.Left);
        size_t i = 0;
        // Each clip byte is matched against the unpadded source at row y, starting from column
        // Left: for y = 1 and Left = 2, the first byte is all[30 + 6] = all[36].
        for (int32 y = c.rect.Top; y < c.rect.Bottom; ++y)
            for (uint32 x = 0; x < width * 3; ++x)
                ASSERT_EQ(pixels[i++], all[(y * 10) * 3 + c.rect.Left * 3 + x]);
    }
    IZtRobotSurface* clip = nullptr;
    EXPECT_EQ(ClipImage(m_pool.Get(), Pattern(4, 4, 9).Get(), {0, 2, 0, 2}, &clip), -1)
        << "format 9 cannot be clipped";
    // A null source gives -1.
    EXPECT_EQ(ClipImage(m_pool.Get(), nullptr, {0, 2, 0, 2}, &clip), -1);
}

TEST_F(ImageTest, PieceJoinsEqualSurfacesSideBySide)
{
    // Formats 2, 7 and 9 cover 3, 1 and 4 bytes a pixel. The right piece is plain 0xAB, so its
    // half of each joined row is easy to tell apart.
    for (uint32 format : {2u, 7u, 9u}) {
        SCOPED_TRACE(format);
        CZtRobotRef<IZtRobotSurface> left = Pattern(5, 3, format);
        CZtRobotRef<IZtRobotSurface> right = Surface(5, 3, format);
        SZtRobotSurfaceData r{};
        right->Lock(&r);
        std::memset(r.Data, 0xAB, r.DataLen);
        right->Unlock();

        IZtRobotSurface* joined = nullptr;
        // A result of 1 means joined. The result is twice as wide, so a joined format-2 row is 10
        // x 3 = 30 bytes: 15 from left, then 15 from right.
        ASSERT_EQ(PieceImage(m_pool.Get(), left.Get(), right.Get(), &joined), 1);
        auto held = CZtRobotRef<IZtRobotSurface>::Adopt(joined);
        const uint32 bytes = format == 2 ? 3 : (format == 9 ? 4 : 1);
        const std::vector<uint8> leftPixels = PixelsOf(left.Get());
        const std::vector<uint8> pixels = PixelsOf(joined);
        ASSERT_EQ(pixels.size(), leftPixels.size() * 2);
        for (uint32 y = 0; y < 3; ++y) {
            for (uint32 x = 0; x < 5 * bytes; ++x) {
                ASSERT_EQ(pixels[y * 10 * bytes + x], leftPixels[y * 5 * bytes + x]);
                ASSERT_EQ(pixels[y * 10 * bytes + 5 * bytes + x], 0xAB);
            }
        }
    }
    IZtRobotSurface* joined = nullptr;
    // A surface whose user dropped its pixels is refused, not read.
    CZtRobotRef<IZtRobotSurface> emptied = Pattern(5, 3, 2);
    // Reset drops the pixels while the object stays alive; each helper below must then refuse it.
    emptied->Reset();
    EXPECT_EQ(PieceImage(m_pool.Get(), Pattern(5, 3, 2).Get(), emptied.Get(), &joined), 0);
    EXPECT_EQ(ClipImage(m_pool.Get(), emptied.Get(), {0, 2, 0, 2}, &joined), -1);
    SZtNLImageData image{};
    // Conversion to a record still gives 0, but saving that record fails, with -6 for JPEG and -1
    // for BMP.
    EXPECT_EQ(Surface2NlImage(emptied.Get(), image), 0);
    EXPECT_EQ(SaveImage(Path("emptied.jpg").c_str(), &image), -6);
    EXPECT_EQ(SaveImage(Path("emptied.bmp").c_str(), &image), -1);
    // Pieces of different width, pieces of different format, and format-8 pieces give 0; a null
    // piece gives -1 and leaves joined null.
    EXPECT_EQ(PieceImage(m_pool.Get(), Pattern(5, 3, 2).Get(), Pattern(4, 3, 2).Get(), &joined), 0);
    EXPECT_EQ(PieceImage(m_pool.Get(), Pattern(5, 3, 2).Get(), Pattern(5, 3, 9).Get(), &joined), 0);
    EXPECT_EQ(PieceImage(m_pool.Get(), Pattern(4, 2, 8).Get(), Pattern(4, 2, 8).Get(), &joined), 0);
    EXPECT_EQ(PieceImage(m_pool.Get(), nullptr, Pattern(5, 3, 2).Get(), &joined), -1);
    EXPECT_EQ(joined, nullptr);
}

TEST_F(ImageTest, PlainRecordsConvertBothWays)
{
    CZtRobotRef<IZtRobotSurface> source = Pattern(7, 3, 2);
    source->SetStamp((uint64{3} << 32) | 4);
    SZtNLImageData image{};
    ASSERT_EQ(Surface2NlImage(source.Get(), image), 0);
    EXPECT_EQ(image.Width, 7u);
    EXPECT_EQ(image.Height, 3u);
    EXPECT_EQ(image.Format, 2u);
    // Rows of 7 x 3 = 21 bytes are padded to 24, and DataLen counts that padding: 24 x 3 = 72.
    EXPECT_EQ(image.DataLen, 24u * 3);
    EXPECT_EQ(image.BytesPerPixel, 3);
    EXPECT_EQ(image.BitsPerChannel, 8);
    // The stamp (3 << 32) | 4 splits into Stamp[0] = 4 and Stamp[1] = 3, the same order the
    // surface uses.
    EXPECT_EQ(image.Stamp[0], 4u);
    EXPECT_EQ(image.Stamp[1], 3u);

    IZtRobotSurface* copy = nullptr;
    // Copies the record back into a new pool surface; pixels and stamp must come back unchanged.
    ASSERT_EQ(NlImage2Surface(image, m_pool.Get(), &copy), 0);
    auto held = CZtRobotRef<IZtRobotSurface>::Adopt(copy);
    EXPECT_EQ(PixelsOf(copy), PixelsOf(source.Get()));
    EXPECT_EQ(copy->GetStamp(), source->GetStamp());

    struct Case
    {
        uint32 format;
        uint32 dataLen;
        int result;
    };
    // Each record keeps the 7 x 3 size and changes only format and length. 73 bytes overflow the
    // 72-byte surface. Formats 1, 8 and 10 give -2 here, although the pool accepts 1 and 8 as
    // surfaces. An empty record gives -1, and 10 bytes for format 9 are copied as given.
    const Case cases[] = {
        {2, 24 * 3 + 1, -1}, // more bytes than the surface holds
        {1, 72, -2},         {8, 72, -2}, {10, 72, -2},
        {2, 0, -1},          {9, 10, 0}, // fewer bytes are copied as they are
    };
    for (const Case& c : cases) {
        SZtNLImageData record = image;
        std::vector<uint8> bytes(c.dataLen + 16, 1);
        record.Data = bytes.data();
        record.Format = c.format;
        record.DataLen = c.dataLen;
        IZtRobotSurface* out = nullptr;
        EXPECT_EQ(NlImage2Surface(record, m_pool.Get(), &out), c.result) << "format " << c.format;
        auto made = CZtRobotRef<IZtRobotSurface>::Adopt(out);
        // Only a result of 0 hands out a surface.
        EXPECT_EQ(out != nullptr, c.result == 0);
    }
    EXPECT_EQ(Surface2NlImage(nullptr, image), -1);
}

TEST_F(ImageTest, JpegRoundTripsThroughFilesAndBlocksWithinASmallError)
{
    struct Case
    {
        uint32 format;
        const char* name;
    };
    // Extensions in mixed case still save and load as JPEG. At 61 x 47, neither side is a multiple
    // of 8, the JPEG block size.
    const Case cases[] = {{2, "bgr.jpg"}, {1, "rgb.JPG"}, {9, "bgrx.jpg"}, {7, "grey.Jpg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZtRobotRef<IZtRobotSurface> source = Pattern(61, 47, c.format);
        ASSERT_EQ(SaveImage(Path(c.name).c_str(), source.Get()), 0);
        IZtRobotSurface* loaded = nullptr;
        ASSERT_EQ(LoadImage(Path(c.name).c_str(), m_pool.Get(), &loaded), 0);
        auto held = CZtRobotRef<IZtRobotSurface>::Adopt(loaded);
        SZtRobotSurfaceInfo info{};
        loaded->GetInfo(&info);
        // Whatever the source format, a loaded JPEG is a format-2 surface of the same size.
        EXPECT_EQ(info.Format, 2u);
        EXPECT_EQ(info.Width, 61u);
        EXPECT_EQ(info.Height, 47u);

        // What a format-2 surface of the same picture holds.
        std::vector<uint8> expected;
        const std::vector<uint8> original = PixelsOf(source.Get());
        // Builds the expected 3-byte pixels: format 2 as is, format 1 with its first and third
        // bytes swapped, format 9 without its fourth byte, and grey copied into all three bytes.
        for (uint32 p = 0; p < 61 * 47; ++p) {
            if (c.format == 2)
                expected.insert(expected.end(), {original[p * 3], original[p * 3 + 1], original[p * 3 + 2]});
            else if (c.format == 1)
                expected.insert(expected.end(), {original[p * 3 + 2], original[p * 3 + 1], original[p * 3]});
            else if (c.format == 9)
                expected.insert(expected.end(), {original[p * 4], original[p * 4 + 1], original[p * 4 + 2]});
            else
                expected.insert(expected.end(), {original[p], original[p], original[p]});
        }
        // JPEG is lossy, so only the mean byte error is bounded, at under 3 of 255.
        EXPECT_LT(MeanAbsoluteDifference(PixelsOf(loaded), expected), 3.0);

        IZtRobotMemoryBlock* block = nullptr;
        // Saving into a memory block must give exactly the bytes of the file written above.
        ASSERT_EQ(SaveImage(source.Get(), m_blocks.Get(), &block), 0);
        auto heldBlock = CZtRobotRef<IZtRobotMemoryBlock>::Adopt(block);
        uint32 length = 0;
        // This call sets length beforehand, because below, the call that returns the buffer and
        // the read of length are arguments to one constructor, and C++ leaves their order of
        // evaluation unspecified.
        block->GetBuffer(&length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->GetBuffer(&length)), length),
                  ReadAll(Path(c.name)));
        IZtRobotSurface* fromBlock = nullptr;
        // Decoding from the block must match decoding from the file, pixel for pixel.
        ASSERT_EQ(LoadImage(block, m_pool.Get(), &fromBlock), 0);
        auto heldFromBlock = CZtRobotRef<IZtRobotSurface>::Adopt(fromBlock);
        EXPECT_EQ(PixelsOf(fromBlock), PixelsOf(loaded));
    }
}

TEST_F(ImageTest, FileTypeComesFromTheLastFourCharacters)
{
    CZtRobotRef<IZtRobotSurface> source = Pattern(8, 8, 2);
    ASSERT_EQ(SaveImage(Path("a.jpg").c_str(), source.Get()), 0);
    fs::copy_file(Path("a.jpg"), Path("a.jpeg"));
    fs::copy_file(Path("a.jpg"), Path("jpg"));
    IZtRobotSurface* loaded = nullptr;
    // a.jpeg holds a valid JPEG but ends in "jpeg", so it is refused; the bare name jpg has fewer
    // than four characters.
    EXPECT_EQ(LoadImage(Path("a.jpeg").c_str(), m_pool.Get(), &loaded), -1);
    EXPECT_EQ(LoadImage("jpg", m_pool.Get(), &loaded), -1);
    EXPECT_EQ(LoadImage(Path("missing.jpg").c_str(), m_pool.Get(), &loaded), -1);
    // None of the failed loads set the output.
    EXPECT_EQ(loaded, nullptr);

    // An unknown type such as .png returns 0 yet writes no file.
    EXPECT_EQ(SaveImage(Path("a.png").c_str(), source.Get()), 0);
    EXPECT_FALSE(fs::exists(Path("a.png")));
    EXPECT_EQ(SaveImage(Path("no/such/folder/a.bmp").c_str(), source.Get()), -1)
        << "a failed write is reported";
    // Format 8 cannot be saved as JPEG and gives -6; a null path gives -1.
    EXPECT_EQ(SaveImage(Path("yuv.jpg").c_str(), Pattern(4, 2, 8).Get()), -6);
    EXPECT_EQ(SaveImage(static_cast<const char*>(nullptr), source.Get()), -1);

    // A record shorter than its rows cannot be encoded.
    SZtNLImageData image{};
    ASSERT_EQ(Surface2NlImage(source.Get(), image), 0);
    // One byte short of the padded rows.
    image.DataLen -= 1;
    EXPECT_EQ(SaveImage(Path("short.jpg").c_str(), &image), -6);
    EXPECT_EQ(SaveImage(Path("short.bmp").c_str(), &image), -1);
}

TEST_F(ImageTest, BmpRoundTripsExactlyWithPaddedRows)
{
    // Widths 61, 64 and 1 give rows of 183, 192 and 3 bytes, stored padded to 184, 192 and 4.
    for (uint32 width : {61u, 64u, 1u}) {
        SCOPED_TRACE(width);
        CZtRobotRef<IZtRobotSurface> source = Pattern(width, 5, 2);
        ASSERT_EQ(SaveImage(Path("x.bmp").c_str(), source.Get()), 0);
        const uint32 rowBytes = (width * 3 + 3) / 4 * 4;
        // The 54 bytes are the BMP format's 14-byte file header and 40-byte info header, followed
        // by the padded rows.
        EXPECT_EQ(ReadAll(Path("x.bmp")).size(), 54u + rowBytes * 5) << "no colour table for 24-bit images";
        IZtRobotSurface* loaded = nullptr;
#ifdef _WIN32
        // Windows file names ignore case: the same file.
        ASSERT_EQ(LoadImage(Path("X.BMP").c_str(), m_pool.Get(), &loaded), 0);
        auto sameFile = CZtRobotRef<IZtRobotSurface>::Adopt(loaded);
#else
        ASSERT_EQ(LoadImage(Path("X.BMP").c_str(), m_pool.Get(), &loaded), -1) << "no such file";
#endif
        // BMP is lossless, so the loaded pixels equal the source exactly.
        ASSERT_EQ(LoadImage(Path("x.bmp").c_str(), m_pool.Get(), &loaded), 0);
        auto held = CZtRobotRef<IZtRobotSurface>::Adopt(loaded);
        EXPECT_EQ(PixelsOf(loaded), PixelsOf(source.Get()));
    }

    // R, G, B surfaces are written in the file's B, G, R order.
    CZtRobotRef<IZtRobotSurface> rgb = Pattern(3, 2, 1);
    ASSERT_EQ(SaveImage(Path("rgb.bmp").c_str(), rgb.Get()), 0);
    IZtRobotSurface* loaded = nullptr;
    ASSERT_EQ(LoadImage(Path("rgb.bmp").c_str(), m_pool.Get(), &loaded), 0);
    auto held = CZtRobotRef<IZtRobotSurface>::Adopt(loaded);
    const std::vector<uint8> original = PixelsOf(rgb.Get());
    const std::vector<uint8> back = PixelsOf(loaded);
    // Pattern makes the channels differ by 70, so a swap of the first and third bytes shows up.
    for (size_t p = 0; p < 6; ++p) {
        EXPECT_EQ(back[p * 3], original[p * 3 + 2]);
        EXPECT_EQ(back[p * 3 + 2], original[p * 3]);
    }

    // Grey images get a colour table of 256 greys; only 24-bit files load.
    ASSERT_EQ(SaveImage(Path("grey.bmp").c_str(), Pattern(5, 2, 7).Get()), 0);
    // The 1024 bytes are 256 table entries of 4 bytes each, and each 5-byte grey row is padded to
    // 8.
    EXPECT_EQ(ReadAll(Path("grey.bmp")).size(), 54u + 1024 + 8 * 2);
    EXPECT_EQ(LoadImage(Path("grey.bmp").c_str(), m_pool.Get(), &loaded), -1);
}

TEST_F(ImageTest, FilesThatLieAreRefused)
{
    CZtRobotRef<IZtRobotSurface> source = Pattern(6, 4, 2);
    ASSERT_EQ(SaveImage(Path("good.bmp").c_str(), source.Get()), 0);
    const std::string good = ReadAll(Path("good.bmp"));

    // Writes value little-endian into four bytes at offset, as BMP stores its header numbers:
    // offsets 2, 10, 14, 18, 22 and 30 hold the file size, pixel offset, info header size, width,
    // height and compression.
    auto patched = [&good](size_t offset, uint32 value) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Each case is a variant of a good 6 x 4 file of 54 + 4 x 20 = 134 bytes. Width 7, for
    // example, needs 24-byte rows, 96 bytes in all, more than the 80 present.
    const Case bmpCases[] = {
        {"size field larger than the file", patched(2, static_cast<uint32>(good.size() + 1))},
        {"size field smaller than the file", patched(2, static_cast<uint32>(good.size() - 1))},
        {"cut short", good.substr(0, good.size() - 1)},
        {"only headers", good.substr(0, 54)},
        {"pixel offset past the end", patched(10, 0xFFFFFF00u)},
        {"pixel offset inside the headers", patched(10, 20)},
        {"rows past the end", patched(18, 7)},
        {"huge width", patched(18, 0x7FFFFFFFu)},
        {"huge height", patched(22, 0x7FFFFFFFu)},
        {"negative width", patched(18, 0xFFFFFFFAu)},
        {"zero height", patched(22, 0)},
        {"info header past the end", patched(14, 0x10000u)},
        {"compressed", patched(30, 1)},
        {"not BM", "XX" + good.substr(2)},
        {"empty", ""},
    };
    for (const Case& c : bmpCases) {
        const std::string& bytes = c.bytes;
        WriteAll(Path("bad.bmp"), bytes);
        IZtRobotSurface* loaded = nullptr;
        // Each variant gives -1 and leaves the output null.
        EXPECT_EQ(LoadImage(Path("bad.bmp").c_str(), m_pool.Get(), &loaded), -1) << c.what;
        EXPECT_EQ(loaded, nullptr);
    }

    // A top-down file (negative height) is an ordinary BMP too.
    std::string topDown = patched(22, static_cast<uint32>(-4));
    // Reverse the stored rows so that the picture stays the same.
    const size_t rowBytes = 20;
    std::string rows = topDown.substr(54);
    // rowBytes is 6 x 3 = 18 padded to 20. Row r of the new file takes stored row 3 - r, so
    // reading top-down gives the original picture.
    for (size_t r = 0; r < 4; ++r)
        topDown.replace(54 + r * rowBytes, rowBytes, rows.substr((3 - r) * rowBytes, rowBytes));
    WriteAll(Path("topdown.bmp"), topDown);
    IZtRobotSurface* loaded = nullptr;
    ASSERT_EQ(LoadImage(Path("topdown.bmp").c_str(), m_pool.Get(), &loaded), 0);
    auto held = CZtRobotRef<IZtRobotSurface>::Adopt(loaded);
    EXPECT_EQ(PixelsOf(loaded), PixelsOf(source.Get()));

    ASSERT_EQ(SaveImage(Path("good.jpg").c_str(), Pattern(64, 64, 2).Get()), 0);
    const std::string jpeg = ReadAll(Path("good.jpg"));
    std::string hugeHeader = jpeg;
    // The frame header (SOF0, FF C0) holds the height and the width as big-endian words.
    const size_t sof = hugeHeader.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // After the marker come a 2-byte length and a 1-byte precision, so the height sits at sof + 5
    // and the width at sof + 7; both become 0xFFF0 = 65520.
    hugeHeader[sof + 5] = hugeHeader[sof + 7] = static_cast<char>(0xFF);
    hugeHeader[sof + 6] = hugeHeader[sof + 8] = static_cast<char>(0xF0);
    const Case jpegCases[] = {
        {"cut in the middle", jpeg.substr(0, jpeg.size() / 2)},
        {"only the start", jpeg.substr(0, 2)},
        {"not a JPEG", std::string(100, 'x')},
        {"65520 x 65520 from a few bytes", hugeHeader},
    };
    // Both the memory overload, which takes bytes and a length, and the file overload must refuse
    // each case.
    for (const Case& c : jpegCases) {
        IZtRobotSurface* out = nullptr;
        EXPECT_EQ(LoadImage(reinterpret_cast<const uint8*>(c.bytes.data()),
                            static_cast<uint32>(c.bytes.size()), m_pool.Get(), &out),
                  -1)
            << c.what;
        EXPECT_EQ(out, nullptr);
        WriteAll(Path("bad.jpg"), c.bytes);
        EXPECT_EQ(LoadImage(Path("bad.jpg").c_str(), m_pool.Get(), &out), -1) << c.what;
    }
}

// Files written here open in another program, and files that program writes load here.
TEST_F(ImageTest, BmpFilesAgreeWithAnotherImageProgram)
{
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so nothing below runs on Windows.
    GTEST_SKIP() << "ImageMagick's convert is a Linux tool here (Windows' convert.exe converts file "
                    "systems); the Linux build checks these files";
#endif
    // std::system returns 0 only when the shell ran convert and convert exited with 0; its output
    // is discarded.
    if (std::system("convert -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed (apt-get install imagemagick)";

    const uint32 width = 61;
    const uint32 height = 13;
    CZtRobotRef<IZtRobotSurface> source = Pattern(width, height, 2);
    const std::vector<uint8> bgr = PixelsOf(source.Get());

    // The same picture as a binary PPM (R, G, B), which the other program reads and writes.
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // Each BGR triple is written in reverse as R, G, B. PixelsOf rows carry no padding, matching
    // PPM rows.
    for (size_t p = 0; p < bgr.size(); p += 3) {
        ppm += static_cast<char>(bgr[p + 2]);
        ppm += static_cast<char>(bgr[p + 1]);
        ppm += static_cast<char>(bgr[p]);
    }
    const std::string ppmPath = Path("picture.ppm");
    WriteAll(ppmPath, ppm);

    ASSERT_EQ(SaveImage(Path("ours.bmp").c_str(), source.Get()), 0);
    const std::string back = Path("back.ppm");
    ASSERT_EQ(std::system(("convert '" + Path("ours.bmp") + "' '" + back + "'").c_str()), 0);
    // The comparison is byte for byte, header included, so convert must read our BMP as exactly
    // these pixels.
    EXPECT_EQ(ReadAll(back), ppm);

    // BMP3: and BMP: make convert write two different header versions; TrueColor keeps the files
    // 24-bit, the only depth LoadImage accepts.
    for (const char* kind : {"BMP3:", "BMP:"}) {
        SCOPED_TRACE(kind);
        const std::string theirs = Path("theirs.bmp");
        ASSERT_EQ(
            std::system(("convert '" + ppmPath + "' -type TrueColor " + kind + "'" + theirs + "'").c_str()),
            0);
        IZtRobotSurface* loaded = nullptr;
        ASSERT_EQ(LoadImage(theirs.c_str(), m_pool.Get(), &loaded), 0);
        auto held = CZtRobotRef<IZtRobotSurface>::Adopt(loaded);
        EXPECT_EQ(PixelsOf(loaded), bgr);
    }

    // An 8-bit grey file of ours reads as the same greys.
    CZtRobotRef<IZtRobotSurface> grey = Pattern(width, height, 7);
    ASSERT_EQ(SaveImage(Path("grey.bmp").c_str(), grey.Get()), 0);
    const std::string greyBack = Path("grey.pgm");
    ASSERT_EQ(std::system(("convert '" + Path("grey.bmp") + "' -depth 8 '" + greyBack + "'").c_str()), 0);
    const std::vector<uint8> greys = PixelsOf(grey.Get());
    const std::string pgm = ReadAll(greyBack);
    ASSERT_GE(pgm.size(), greys.size());
    // The PGM header has no fixed length, so only the last 61 x 13 = 793 bytes are compared with
    // the greys.
    EXPECT_EQ(pgm.substr(pgm.size() - greys.size()), std::string(greys.begin(), greys.end()));
}
