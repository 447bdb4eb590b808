// JPEG encode and decode of a 1920x1080 B, G, R picture at quality 95 through the kernel
// against libjpeg-turbo called directly in the same run, and ClipImage / PieceImage against
// memcpy of the bytes they move. Prints each ratio of CPU times after the table (target for
// JPEG: 1.05); CPU time keeps the ratios steady on a machine busy with other work.
#include <ZtRobotKernel/ZtRobotImageUtils.h>
#include <ZtRobotKernel/ZtRobotRef.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr uint32 kWidth = 1920;
constexpr uint32 kHeight = 1080;
// 1920 × 3 = 5,760 bytes a row, which is 1,440 × 4.
constexpr uint32 kStride = kWidth * 3; // already a multiple of 4
constexpr int kQuality = 95;

// The picture, its pools and its kernel-made JPEG, built once and shared by all eight benchmarks.
struct Fixture
{
    IZtRobotMemoryBlockPool* blocks = nullptr;
    IZtRobotSurfacePool* surfaces = nullptr;
    IZtRobotSurface* picture = nullptr;
    std::vector<uint8> jpeg;

    Fixture()
    {
        ZtCreateRobotMemoryBlockPool(&blocks);
        ZtCreateRobotSurfacePool(blocks, &surfaces);
        SZtRobotSurfaceInfo info{kWidth, kHeight, 0, 2, {0, 0}};
        surfaces->GetSurface(&info, &picture);
        SZtRobotSurfaceData data{};
        picture->Lock(&data);
        // A camera-like picture: smooth gradients with some texture.
        for (uint32 y = 0; y < kHeight; ++y) {
            for (uint32 x = 0; x < kWidth; ++x) {
                // The values never wrap: at most 1919/8 + 7 = 246, 1079/5 + 15 = 230 and (1919 +
                // 1079)/12 = 249.
                uint8* p = data.Data + y * data.Stride + x * 3;
                p[0] = static_cast<uint8>(x / 8 + ((x * y) & 7));
                p[1] = static_cast<uint8>(y / 5 + ((x ^ y) & 15));
                p[2] = static_cast<uint8>((x + y) / 12);
            }
        }
        picture->Unlock();
        CZtRobotRef<IZtRobotMemoryBlock> block;
        // The kernel's own encoding becomes the input of both decode benchmarks, so the kernel and
        // direct decoders read identical bytes.
        ZtRobotImageUtils::SaveImage(picture, blocks, block.Put());
        uint32 length = 0;
        const uint8* bytes = block->GetBuffer(&length);
        // Copied out so the JPEG outlives block.
        jpeg.assign(bytes, bytes + length);
    }
};

// A function-local static, built on the first call; main calls it before the runs so its filling
// and encoding are timed by no benchmark.
Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// Gets the buffer's address from Lock and gives the lock back at once; the benchmarks read through
// that address afterwards.
const uint8* Pixels(IZtRobotSurface* surface)
{
    SZtRobotSurfaceData data{};
    surface->Lock(&data);
    surface->Unlock();
    return data.Data;
}

void KernelJpegEncode(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        CZtRobotRef<IZtRobotMemoryBlock> block;
        if (ZtRobotImageUtils::SaveImage(f.picture, f.blocks, block.Put()) != 0)
            state.SkipWithError("encode failed");
    }
}

void DirectJpegEncode(benchmark::State& state)
{
    Fixture& f = Shared();
    const uint8* pixels = Pixels(f.picture);
    for (auto _ : state) {
        jpeg_compress_struct codec;
        jpeg_error_mgr errors;
        codec.err = jpeg_std_error(&errors);
        jpeg_create_compress(&codec);
        unsigned char* output = nullptr;
        unsigned long outputSize = 0;
        jpeg_mem_dest(&codec, &output, &outputSize);
        codec.image_width = kWidth;
        codec.image_height = kHeight;
        codec.input_components = 3;
        // A libjpeg-turbo extension that reads B, G, R bytes as stored, with no conversion pass.
        codec.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&codec);
        jpeg_set_quality(&codec, kQuality, TRUE);
        // jpeg_set_defaults samples luminance 2x2 (4:2:0); 1x1 here makes every component full
        // size, 4:4:4.
        codec.comp_info[0].h_samp_factor = 1;
        codec.comp_info[0].v_samp_factor = 1;
        jpeg_start_compress(&codec, TRUE);
        while (codec.next_scanline < codec.image_height) {
            JSAMPROW row = const_cast<uint8*>(pixels) + static_cast<size_t>(codec.next_scanline) * kStride;
            jpeg_write_scanlines(&codec, &row, 1);
        }
        jpeg_finish_compress(&codec);
        jpeg_destroy_compress(&codec);
        benchmark::DoNotOptimize(outputSize);
        // jpeg_mem_dest allocates output with malloc, so it is released with free once the codec
        // is destroyed.
        std::free(output);
    }
}

void KernelJpegDecode(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        CZtRobotRef<IZtRobotSurface> surface;
        if (ZtRobotImageUtils::LoadImage(f.jpeg.data(), static_cast<uint32>(f.jpeg.size()), f.surfaces,
                                         surface.Put()) != 0)
            state.SkipWithError("decode failed");
    }
}

void DirectJpegDecode(benchmark::State& state)
{
    Fixture& f = Shared();
    // Allocated once outside the loop, so only decoding is timed.
    std::vector<uint8> pixels(static_cast<size_t>(kStride) * kHeight);
    for (auto _ : state) {
        jpeg_decompress_struct codec;
        jpeg_error_mgr errors;
        codec.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&codec);
        jpeg_mem_src(&codec, f.jpeg.data(), static_cast<unsigned long>(f.jpeg.size()));
        jpeg_read_header(&codec, TRUE);
        // Must be set between jpeg_read_header and jpeg_start_decompress so rows come out as B, G,
        // R.
        codec.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&codec);
        while (codec.output_scanline < codec.output_height) {
            JSAMPROW row = pixels.data() + static_cast<size_t>(codec.output_scanline) * kStride;
            jpeg_read_scanlines(&codec, &row, 1);
        }
        jpeg_finish_decompress(&codec);
        jpeg_destroy_decompress(&codec);
        benchmark::DoNotOptimize(pixels.data());
    }
}

// Clip the centre 1280x720 region.
const SZtNLROIRect kClip{320, 1600, 180, 900};
// The 1280 × 720 region at three bytes a pixel: 2,764,800 bytes, the count both clip benchmarks
// report.
constexpr size_t kClipBytes = 1280u * 720u * 3u;

void KernelClip(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        CZtRobotRef<IZtRobotSurface> clip;
        ZtRobotImageUtils::ClipImage(f.surfaces, f.picture, kClip, clip.Put());
        if (!clip)
            state.SkipWithError("clip failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kClipBytes));
}

void MemcpyClip(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<uint8> target(kClipBytes);
    const uint8* source = Pixels(f.picture);
    for (auto _ : state) {
        // The baseline copies the same number of bytes in one run from the picture's start, not as
        // 720 rows of 3,840 bytes.
        std::memcpy(target.data(), source, kClipBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kClipBytes));
}

// Two whole pictures: 5,760 × 1,080 × 2 = 12,441,600 bytes.
constexpr size_t kPieceBytes = static_cast<size_t>(kStride) * kHeight * 2;

void KernelPiece(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        CZtRobotRef<IZtRobotSurface> joined;
        // Success is 1 here, where SaveImage and LoadImage report it as 0.
        if (ZtRobotImageUtils::PieceImage(f.surfaces, f.picture, f.picture, joined.Put()) != 1)
            state.SkipWithError("piece failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPieceBytes));
}

void MemcpyPiece(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<uint8> target(kPieceBytes);
    const uint8* source = Pixels(f.picture);
    for (auto _ : state) {
        std::memcpy(target.data(), source, kPieceBytes / 2);
        std::memcpy(target.data() + kPieceBytes / 2, source, kPieceBytes / 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPieceBytes));
}

// Each compared pair shares a unit; the reporter divides times given in each run's own unit.
BENCHMARK(KernelJpegEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectJpegEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(KernelJpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectJpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(KernelClip)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyClip)->Unit(benchmark::kMicrosecond);
BENCHMARK(KernelPiece)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyPiece)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    // Records before printing; the key is the bare function name, for example KernelJpegEncode, as
    // PrintRatio looks it up.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_seconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints nothing when either name is missing or the baseline time is not positive; a target of
    // zero prints the ratio with no verdict. For example, 41.0 against 40.0 gives 1.025x, met
    // against 1.05.
    void PrintRatio(const char* what, const char* measured, const char* baseline, double target) const
    {
        const auto m = m_seconds.find(measured);
        const auto b = m_seconds.find(baseline);
        if (m == m_seconds.end() || b == m_seconds.end() || b->second <= 0)
            return;
        const double ratio = m->second / b->second;
        if (target > 0)
            std::printf("%-28s %6.3fx of %s (target %.2fx: %s)\n", what, ratio, baseline, target,
                        ratio <= target ? "met" : "MISSED");
        else
            std::printf("%-28s %6.3fx of %s\n", what, ratio, baseline);
    }

  private:
    // CPU time per iteration in each run's display unit, despite the name.
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Builds the fixture before any timing starts.
    Shared();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("JPEG encode 1920x1080 q95", "KernelJpegEncode", "DirectJpegEncode", 1.05);
    reporter.PrintRatio("JPEG decode 1920x1080", "KernelJpegDecode", "DirectJpegDecode", 1.05);
    reporter.PrintRatio("ClipImage 1280x720", "KernelClip", "MemcpyClip", 0);
    reporter.PrintRatio("PieceImage 2x 1920x1080", "KernelPiece", "MemcpyPiece", 0);
    benchmark::Shutdown();
    return 0;
}
