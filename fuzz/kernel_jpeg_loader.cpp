// The JPEG loader from memory on arbitrary bytes: libjpeg's errors must come back as
// results, and the decoded rows must stay inside the surface.
#include <ZtRobotKernel/ZtRobotImageUtils.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    // Fresh pools per input: a pool keeps released blocks of every size it has served until
    // they have idled long enough, so one shared pool would add up every earlier input's
    // picture sizes and look like a leak.
    IZtRobotMemoryBlockPool* blocks = nullptr;
    IZtRobotSurfacePool* pool = nullptr;
    if (!ZtCreateRobotMemoryBlockPool(&blocks))
        return 0;
    const bool havePool = ZtCreateRobotSurfacePool(blocks, &pool);
    blocks->Release();
    if (!havePool)
        return 0;
    IZtRobotSurface* surface = nullptr;
    if (ZtRobotImageUtils::LoadImage(data, static_cast<uint32>(size), pool, &surface) == 0) {
        // Re-encode what was decoded, so the encoder sees odd sizes too.
        SZtNLImageData image{};
        ZtRobotImageUtils::Surface2NlImage(surface, image);
        IZtRobotMemoryBlockPool* encodeBlocks = nullptr;
        if (image.Width * image.Height <= 4096 && ZtCreateRobotMemoryBlockPool(&encodeBlocks)) {
            IZtRobotMemoryBlock* encoded = nullptr;
            if (ZtRobotImageUtils::SaveImage(image, encodeBlocks, &encoded) == 0)
                encoded->Release();
            encodeBlocks->Release();
        }
        surface->Release();
    }
    pool->Release();
    return 0;
}
