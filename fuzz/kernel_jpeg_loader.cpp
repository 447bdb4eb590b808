// The JPEG loader from memory on arbitrary bytes: libjpeg's errors must come back as
// results, and the decoded rows must stay inside the surface.
#include <ZtRobotKernel/ZtRobotImageUtils.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static IZtRobotSurfacePool* pool = [] {
        IZtRobotMemoryBlockPool* blocks = nullptr;
        IZtRobotSurfacePool* surfaces = nullptr;
        if (ZtCreateRobotMemoryBlockPool(&blocks)) {
            ZtCreateRobotSurfacePool(blocks, &surfaces);
            blocks->Release();
        }
        return surfaces;
    }();
    if (pool == nullptr || size > UINT32_MAX)
        return 0;
    IZtRobotSurface* surface = nullptr;
    if (ZtRobotImageUtils::LoadImage(data, static_cast<uint32>(size), pool, &surface) == 0) {
        // Re-encode what was decoded, so the encoder sees odd sizes too.
        SZtNLImageData image{};
        ZtRobotImageUtils::Surface2NlImage(surface, image);
        IZtRobotMemoryBlockPool* blocks = nullptr;
        if (image.Width * image.Height <= 4096 && ZtCreateRobotMemoryBlockPool(&blocks)) {
            IZtRobotMemoryBlock* encoded = nullptr;
            if (ZtRobotImageUtils::SaveImage(image, blocks, &encoded) == 0)
                encoded->Release();
            blocks->Release();
        }
        surface->Release();
    }
    return 0;
}
