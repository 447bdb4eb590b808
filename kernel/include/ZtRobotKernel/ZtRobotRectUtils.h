#pragma once

/// @file
/// Integer rectangles and the arithmetic on them. Pure functions: safe from any thread.

#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

#include <vector>

/// Axis-aligned rectangle; edges inclusive for the intersection tests. Valid when
/// left <= right and top <= bottom (nothing here checks that).
struct SZtNLRect
{
    int32 left;   ///< left edge
    int32 right;  ///< right edge
    int32 top;    ///< top edge
    int32 bottom; ///< bottom edge
};

/// Quadrilateral by its corners, clockwise from the top-left: 0 top-left, 1 top-right,
/// 2 bottom-right, 3 bottom-left.
struct SZtNL2DRect
{
    /// @{
    /// Corner 0, top-left.
    int32 x0, y0;
    /// @}
    /// @{
    /// Corner 1, top-right.
    int32 x1, y1;
    /// @}
    /// @{
    /// Corner 2, bottom-right.
    int32 x2, y2;
    /// @}
    /// @{
    /// Corner 3, bottom-left.
    int32 x3, y3;
    /// @}
};

/// Region of an image; Right and Bottom are exclusive.
struct SZtNLROIRect
{
    int32 Left;   ///< first column
    int32 Right;  ///< column after the last
    int32 Top;    ///< first row
    int32 Bottom; ///< row after the last
};

/// Rectangle arithmetic.
namespace ZtRobotRectUtils {

/// @param a one rectangle.
/// @param b the other.
/// @return whether a and b intersect or touch (a shared edge or corner counts).
ZTROBOT_KERNEL_API bool CheckInter(const SZtNLRect& a, const SZtNLRect& b);

/// The intersection of two rectangles.
/// @param a one rectangle.
/// @param b the other.
/// @param out receives the intersection; untouched when there is none.
/// @return false when they do not intersect.
ZTROBOT_KERNEL_API bool GetInterRect(const SZtNLRect& a, const SZtNLRect& b, SZtNLRect& out);

/// The box around a roughly upright quadrilateral (only the corners of each side compared).
/// @param quad the quadrilateral.
/// @return the box.
ZTROBOT_KERNEL_API SZtNLRect GetBoundBox(const SZtNL2DRect& quad);

/// The rectangle with the largest area (the first of equal areas).
/// @param rects the rectangles.
/// @param count how many.
/// @param out receives it; untouched for an empty or null array.
/// @return its index, or -1 for an empty or null array.
ZTROBOT_KERNEL_API int findLargestRect(const SZtNLRect* rects, uint32 count, SZtNLRect& out);

/// The box around all rectangles.
/// @param rects the rectangles.
/// @param count how many.
/// @return the box; (0, 0, 0, 0) for an empty or null array.
ZTROBOT_KERNEL_API SZtNLRect getBoundingBox(const SZtNLRect* rects, uint32 count);

/// @param a one rectangle.
/// @param b the other.
/// @return the overlap of a and b, collapsed to zero width or height when they do not
///         overlap.
ZTROBOT_KERNEL_API SZtNLRect getOverlapRect(const SZtNLRect& a, const SZtNLRect& b);

/// One left-to-right sweep that merges each rectangle into the last merged one it overlaps.
/// @param rects the rectangles.
/// @param count how many.
/// @return the merged rectangles.
ZTROBOT_KERNEL_API std::vector<SZtNLRect> mergeRects(const SZtNLRect* rects, uint32 count);

/// @param a one rectangle.
/// @param b the other.
/// @return strips covering the parts of a and b outside their overlap (0 to 8, may
///         overlap).
ZTROBOT_KERNEL_API std::vector<SZtNLRect> rectXor(const SZtNLRect& a, const SZtNLRect& b);

} // namespace ZtRobotRectUtils
