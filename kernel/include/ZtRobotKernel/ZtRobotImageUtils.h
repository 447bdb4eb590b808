#pragma once

// Loading and saving JPEG and BMP images, cutting and joining surfaces, and plain image
// records. Stateless: any thread may call these, each on surfaces no other thread writes.
//
// Results: 0 success (PieceImage: 1); -1 bad or null argument, unrecognised file type,
// unreadable or inconsistent file, no surface; -2 format not acceptable or pixel copy
// failed; -6 JPEG encoding failed. The file type comes from the last four characters of
// the path, without regard to case: ".jpg" or ".bmp".

#include <ZtRobotKernel/ZtRobotRectUtils.h>
#include <ZtRobotKernel/ZtRobotSurface.h>

// A plain image that does not own its bytes. Rows lie Stride bytes apart, the stride a
// surface of the same Width and Format has (see ZtRobotSurface.h).
struct SZtNLImageData
{
    uint8* Data;
    uint32 DataLen;
    uint32 Stamp[2];
    uint32 Width;
    uint32 Height;
    uint32 Format;
    uint8 BitsPerChannel; // 8
    uint8 BytesPerPixel;  // 3 for formats 1 and 2, 1 for 3 to 7, 4 for 9
};

namespace ZtRobotImageUtils {

// A ".jpg" or 24-bit ".bmp" file into a new format-2 surface.
ZTROBOT_KERNEL_API int LoadImage(const char* path, IZtRobotSurfacePool* pool, IZtRobotSurface** out);
// JPEG bytes into a new format-2 surface.
ZTROBOT_KERNEL_API int LoadImage(const uint8* data, uint32 length, IZtRobotSurfacePool* pool,
                                 IZtRobotSurface** out);
ZTROBOT_KERNEL_API int LoadImage(IZtRobotMemoryBlock* block, IZtRobotSurfacePool* pool,
                                 IZtRobotSurface** out);

// Writes a ".jpg" (quality 95) or ".bmp" file; any other extension writes nothing and
// gives 0. Format 8 cannot be saved.
ZTROBOT_KERNEL_API int SaveImage(const char* path, const SZtNLImageData* image);
ZTROBOT_KERNEL_API int SaveImage(const char* path, IZtRobotSurface* surface);
// JPEG bytes into a new block of blockPool.
ZTROBOT_KERNEL_API int SaveImage(const SZtNLImageData& image, IZtRobotMemoryBlockPool* blockPool,
                                 IZtRobotMemoryBlock** out);
ZTROBOT_KERNEL_API int SaveImage(IZtRobotSurface* surface, IZtRobotMemoryBlockPool* blockPool,
                                 IZtRobotMemoryBlock** out);

// Copies rect (Right and Bottom exclusive) of a format 1-7 surface into a new surface with
// the source's format and stamp. 0 with *out null when the pool gives no surface.
ZTROBOT_KERNEL_API int ClipImage(IZtRobotSurfacePool* pool, IZtRobotSurface* source, const SZtNLROIRect& rect,
                                 IZtRobotSurface** out);

// Joins two surfaces of equal size and format side by side: 1 when a surface was made,
// 0 otherwise, -1 for null inputs.
ZTROBOT_KERNEL_API int PieceImage(IZtRobotSurfacePool* pool, IZtRobotSurface* left, IZtRobotSurface* right,
                                  IZtRobotSurface** out);

// Copies a plain image (format 2 to 7 or 9) into a new surface; -1 when DataLen exceeds
// the surface.
ZTROBOT_KERNEL_API int NlImage2Surface(const SZtNLImageData& image, IZtRobotSurfacePool* pool,
                                       IZtRobotSurface** out);

// Describes a surface as a plain image pointing into its pixels (no copy); valid while the
// surface keeps them.
ZTROBOT_KERNEL_API int Surface2NlImage(IZtRobotSurface* surface, SZtNLImageData& image);

} // namespace ZtRobotImageUtils
