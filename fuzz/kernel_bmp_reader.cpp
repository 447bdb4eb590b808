// The BMP reader on arbitrary file bytes: every header field is checked against the file
// before a row is copied.
#include "image/ZtRobotBmpCodec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
// Small enough that a lying header cannot make a run slow.
constexpr uint64 kMaxFuzzPixels = 1u << 22;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    ZtRobotBmpCodec::BmpLayout layout;
    if (!ZtRobotBmpCodec::Parse(data, static_cast<uint32>(size), kMaxFuzzPixels, layout))
        return 0;
    const uint32 stride = (layout.width * 3 + 3) & ~3u;
    std::vector<uint8> pixels(static_cast<size_t>(stride) * layout.height);
    ZtRobotBmpCodec::CopyRows(data, layout, pixels.data(), stride);
    return 0;
}
