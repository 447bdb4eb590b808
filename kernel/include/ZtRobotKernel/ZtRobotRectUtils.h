#pragma once

// Integer rectangles and the arithmetic on them. Pure functions: safe from any thread.

#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

#include <vector>

// Axis-aligned rectangle; edges inclusive for the intersection tests. Valid when
// left <= right and top <= bottom (nothing here checks that).
struct SZtNLRect
{
    int32 left;
    int32 right;
    int32 top;
    int32 bottom;
};

// Quadrilateral by its corners, clockwise from the top-left: 0 top-left, 1 top-right,
// 2 bottom-right, 3 bottom-left.
struct SZtNL2DRect
{
    int32 x0, y0;
    int32 x1, y1;
    int32 x2, y2;
    int32 x3, y3;
};

// Region of an image; Right and Bottom are exclusive.
struct SZtNLROIRect
{
    int32 Left;
    int32 Right;
    int32 Top;
    int32 Bottom;
};

namespace ZtRobotRectUtils {

// Whether a and b intersect or touch (a shared edge or corner counts).
ZTROBOT_KERNEL_API bool CheckInter(const SZtNLRect& a, const SZtNLRect& b);

// The intersection of a and b; false with out untouched when they do not intersect.
ZTROBOT_KERNEL_API bool GetInterRect(const SZtNLRect& a, const SZtNLRect& b, SZtNLRect& out);

// The box around a roughly upright quadrilateral (only the corners of each side compared).
ZTROBOT_KERNEL_API SZtNLRect GetBoundBox(const SZtNL2DRect& quad);

// Index of the rectangle with the largest area (the first of equal areas), or -1 with
// out untouched for an empty or null array.
ZTROBOT_KERNEL_API int findLargestRect(const SZtNLRect* rects, uint32 count, SZtNLRect& out);

// The box around all rectangles; (0, 0, 0, 0) for an empty or null array.
ZTROBOT_KERNEL_API SZtNLRect getBoundingBox(const SZtNLRect* rects, uint32 count);

// The overlap of a and b, collapsed to zero width or height when they do not overlap.
ZTROBOT_KERNEL_API SZtNLRect getOverlapRect(const SZtNLRect& a, const SZtNLRect& b);

// One left-to-right sweep that merges each rectangle into the last merged one it overlaps.
ZTROBOT_KERNEL_API std::vector<SZtNLRect> mergeRects(const SZtNLRect* rects, uint32 count);

// Strips covering the parts of a and b outside their overlap (0 to 8, may overlap).
ZTROBOT_KERNEL_API std::vector<SZtNLRect> rectXor(const SZtNLRect& a, const SZtNLRect& b);

} // namespace ZtRobotRectUtils
