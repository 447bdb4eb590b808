#pragma once

/// @file
/// Loading and saving JPEG and BMP images, cutting and joining surfaces, and plain image
/// records. Stateless: any thread may call these, each on surfaces no other thread writes.
///
/// Results: 0 success (PieceImage: 1); -1 bad or null argument, unrecognised file type,
/// unreadable or inconsistent file, no surface; -2 format not acceptable or pixel copy
/// failed; -6 JPEG encoding failed. The file type comes from the last four characters of
/// the path, without regard to case: ".jpg" or ".bmp".

#include <ZtRobotKernel/ZtRobotRectUtils.h>
#include <ZtRobotKernel/ZtRobotSurface.h>

/// A plain image that does not own its bytes. Rows lie Stride bytes apart, the stride a
/// surface of the same Width and Format has (see ZtRobotSurface.h).
struct SZtNLImageData
{
    uint8* Data;          ///< first byte of the top row (not owned)
    uint32 DataLen;       ///< bytes at Data
    uint32 Stamp[2];      ///< carried unchanged for the image's user
    uint32 Width;         ///< pixels a row
    uint32 Height;        ///< rows
    uint32 Format;        ///< pixel format (see ZtRobotSurface.h)
    uint8 BitsPerChannel; ///< 8
    uint8 BytesPerPixel;  ///< 3 for formats 1 and 2, 1 for 3 to 7, 4 for 9
};

/// Image files and surface operations.
namespace ZtRobotImageUtils {

/// A ".jpg" or 24-bit ".bmp" file into a new format-2 surface.
/// @param path the file.
/// @param pool makes the new surface.
/// @param out receives the surface with one reference for the caller.
/// @return 0 or a negative result (see the file's description).
ZTROBOT_KERNEL_API int LoadImage(const char* path, IZtRobotSurfacePool* pool, IZtRobotSurface** out);
/// JPEG bytes into a new format-2 surface.
/// @param data the bytes.
/// @param length how many.
/// @param pool makes the new surface.
/// @param out receives the surface with one reference for the caller.
/// @return 0 or a negative result.
ZTROBOT_KERNEL_API int LoadImage(const uint8* data, uint32 length, IZtRobotSurfacePool* pool,
                                 IZtRobotSurface** out);
/// JPEG bytes of a block into a new format-2 surface.
/// @param block the block holding the bytes.
/// @param pool makes the new surface.
/// @param out receives the surface with one reference for the caller.
/// @return 0 or a negative result.
ZTROBOT_KERNEL_API int LoadImage(IZtRobotMemoryBlock* block, IZtRobotSurfacePool* pool,
                                 IZtRobotSurface** out);

/// Writes a ".jpg" (quality 95) or ".bmp" file; any other extension writes nothing and
/// gives 0. Format 8 cannot be saved.
/// @param path the file.
/// @param image the image.
/// @return 0 or a negative result.
ZTROBOT_KERNEL_API int SaveImage(const char* path, const SZtNLImageData* image);
/// Writes a surface to a ".jpg" or ".bmp" file, as the plain-image form.
/// @param path the file.
/// @param surface the surface.
/// @return 0 or a negative result.
ZTROBOT_KERNEL_API int SaveImage(const char* path, IZtRobotSurface* surface);
/// JPEG bytes into a new block of blockPool.
/// @param image the image.
/// @param blockPool gives the block.
/// @param out receives the block with one reference for the caller.
/// @return 0 or a negative result.
ZTROBOT_KERNEL_API int SaveImage(const SZtNLImageData& image, IZtRobotMemoryBlockPool* blockPool,
                                 IZtRobotMemoryBlock** out);
/// A surface's JPEG bytes into a new block of blockPool.
/// @param surface the surface.
/// @param blockPool gives the block.
/// @param out receives the block with one reference for the caller.
/// @return 0 or a negative result.
ZTROBOT_KERNEL_API int SaveImage(IZtRobotSurface* surface, IZtRobotMemoryBlockPool* blockPool,
                                 IZtRobotMemoryBlock** out);

/// Copies rect (Right and Bottom exclusive) of a format 1-7 surface into a new surface with
/// the source's format and stamp.
/// @param pool makes the new surface.
/// @param source the surface to copy from.
/// @param rect the region.
/// @param out receives the surface with one reference for the caller.
/// @return 0 (with *out null when the pool gives no surface) or a negative result.
ZTROBOT_KERNEL_API int ClipImage(IZtRobotSurfacePool* pool, IZtRobotSurface* source, const SZtNLROIRect& rect,
                                 IZtRobotSurface** out);

/// Joins two surfaces of equal size and format side by side.
/// @param pool makes the new surface.
/// @param left the left half.
/// @param right the right half.
/// @param out receives the surface with one reference for the caller.
/// @return 1 when a surface was made, 0 otherwise, -1 for null inputs.
ZTROBOT_KERNEL_API int PieceImage(IZtRobotSurfacePool* pool, IZtRobotSurface* left, IZtRobotSurface* right,
                                  IZtRobotSurface** out);

/// Copies a plain image (format 2 to 7 or 9) into a new surface; -1 when DataLen exceeds
/// the surface.
/// @param image the image.
/// @param pool makes the new surface.
/// @param out receives the surface with one reference for the caller.
/// @return 0 or a negative result.
ZTROBOT_KERNEL_API int NlImage2Surface(const SZtNLImageData& image, IZtRobotSurfacePool* pool,
                                       IZtRobotSurface** out);

/// Describes a surface as a plain image pointing into its pixels (no copy); valid while the
/// surface keeps them.
/// @param surface the surface.
/// @param image receives the description.
/// @return 0 or -1 for a null surface.
ZTROBOT_KERNEL_API int Surface2NlImage(IZtRobotSurface* surface, SZtNLImageData& image);

} // namespace ZtRobotImageUtils
