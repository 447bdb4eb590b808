// The JPEG loader from memory on arbitrary bytes: libjpeg's errors must come back as
// results, and the decoded rows must stay inside the surface.
#include <ZtRobotKernel/ZtRobotImageUtils.h>
#include <ZtRobotKernel/ZtRobotRef.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    // Fresh pools per input: a pool keeps released blocks of every size it has served until
    // they have idled long enough, so one shared pool would add up every earlier input's
    // picture sizes and look like a leak.
    CZtRobotRef<IZtRobotSurfacePool> pool;
    {
        CZtRobotRef<IZtRobotMemoryBlockPool> blocks; // the surface pool keeps its own reference
        if (!ZtCreateRobotMemoryBlockPool(blocks.Put()) ||
            !ZtCreateRobotSurfacePool(blocks.Get(), pool.Put()))
            return 0;
    }
    CZtRobotRef<IZtRobotSurface> surface;
    if (ZtRobotImageUtils::LoadImage(data, static_cast<uint32>(size), pool.Get(), surface.Put()) == 0) {
        // Re-encode what was decoded, so the encoder sees odd sizes too.
        SZtNLImageData image{};
        ZtRobotImageUtils::Surface2NlImage(surface.Get(), image);
        CZtRobotRef<IZtRobotMemoryBlockPool> encodeBlocks;
        if (image.Width * image.Height <= 4096 && ZtCreateRobotMemoryBlockPool(encodeBlocks.Put())) {
            CZtRobotRef<IZtRobotMemoryBlock> encoded;
            ZtRobotImageUtils::SaveImage(image, encodeBlocks.Get(), encoded.Put());
        }
    }
    return 0;
}
