/*
 * Integer rectangle helpers on SZtNLRect, whose fields are initialised in the order left, right,
 * top, bottom. The intersection test treats edges as inclusive, so rectangles that only share an
 * edge count as intersecting. getOverlapRect clamps a missing overlap to an empty rectangle, and
 * GetInterRect and rectXor build on it. mergeRects sweeps rectangles in order of their left edge
 * and joins neighbours. findLargestRect and getBoundingBox scan arrays and handle a null or empty
 * array separately.
 */
#include <ZtRobotKernel/ZtRobotRectUtils.h>

#include <algorithm>

namespace ZtRobotRectUtils {

bool CheckInter(const SZtNLRect& a, const SZtNLRect& b)
{
    // Touching counts: with a.right 5 and b.left 5 the result is true, and the overlap has zero
    // width.
    return !(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top);
}

bool GetInterRect(const SZtNLRect& a, const SZtNLRect& b, SZtNLRect& out)
{
    if (!CheckInter(a, b))
        return false;
    out = getOverlapRect(a, b);
    return true;
}

SZtNLRect GetBoundBox(const SZtNL2DRect& quad)
{
    // Only corners 0 and 3 supply the left edge, 1 and 2 the right, 0 and 1 the top, and 2 and 3
    // the bottom; no other corner is compared for that edge.
    return SZtNLRect{std::min(quad.x0, quad.x3), std::max(quad.x1, quad.x2), std::min(quad.y0, quad.y1),
                     std::max(quad.y2, quad.y3)};
}

namespace {
// In double so that no extent can overflow: sides up to 2^32 give products up to 2^64,
// exact while the area is below 2^53.
double Area(const SZtNLRect& rect)
{
    return (static_cast<double>(rect.bottom) - rect.top) * (static_cast<double>(rect.right) - rect.left);
}
} // namespace

int findLargestRect(const SZtNLRect* rects, uint32 count, SZtNLRect& out)
{
    if (rects == nullptr || count == 0)
        return -1;
    uint32 best = 0;
    double bestArea = Area(rects[0]);
    for (uint32 i = 1; i < count; ++i) {
        const double area = Area(rects[i]);
        // The strict comparison keeps the first of equal areas: areas 12, 20, 20 give index 1. A
        // rectangle with right below left has a negative area and loses to any proper one.
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    out = rects[best];
    return static_cast<int>(best);
}

SZtNLRect getBoundingBox(const SZtNLRect* rects, uint32 count)
{
    if (rects == nullptr || count == 0)
        return SZtNLRect{0, 0, 0, 0};
    SZtNLRect box = rects[0];
    for (uint32 i = 1; i < count; ++i) {
        box.left = std::min(box.left, rects[i].left);
        box.right = std::max(box.right, rects[i].right);
        box.top = std::min(box.top, rects[i].top);
        box.bottom = std::max(box.bottom, rects[i].bottom);
    }
    return box;
}

SZtNLRect getOverlapRect(const SZtNLRect& a, const SZtNLRect& b)
{
    SZtNLRect overlap{std::max(a.left, b.left), std::min(a.right, b.right), std::max(a.top, b.top),
                      std::min(a.bottom, b.bottom)};
    // Clamping turns a miss into an empty rectangle: a {0,4,0,4} and b {6,9,1,3} give left 6 and
    // right 4, so right becomes 6, leaving width 0 and height 2.
    overlap.right = std::max(overlap.right, overlap.left);
    overlap.bottom = std::max(overlap.bottom, overlap.top);
    return overlap;
}

std::vector<SZtNLRect> mergeRects(const SZtNLRect* rects, uint32 count)
{
    std::vector<SZtNLRect> merged;
    if (rects == nullptr || count == 0)
        return merged;
    std::vector<SZtNLRect> sorted(rects, rects + count);
    // Stable, so equal lefts keep the caller's order and results are reproducible.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SZtNLRect& x, const SZtNLRect& y) { return x.left < y.left; });
    merged.push_back(sorted[0]);
    for (size_t i = 1; i < sorted.size(); ++i) {
        const SZtNLRect& r = sorted[i];
        SZtNLRect& last = merged.back();
        // Each rectangle is compared only with the last merged one. For example, {0,5,0,5} then
        // {4,8,2,9} become {0,8,0,9}, and the grown rectangle may then absorb later ones.
        if (last.right >= r.left && last.bottom >= r.top && last.top <= r.bottom) {
            last = SZtNLRect{std::min(last.left, r.left), std::max(last.right, r.right),
                             std::min(last.top, r.top), std::max(last.bottom, r.bottom)};
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

namespace {
// The strips of one rectangle outside the clamped overlap, in the order left, right,
// top, bottom.
void AppendOutside(const SZtNLRect& r, const SZtNLRect& overlap, std::vector<SZtNLRect>& pieces)
{
    if (overlap.left > r.left)
        pieces.push_back(SZtNLRect{r.left, overlap.left, r.top, r.bottom});
    // The top and bottom strips below span r's full width, so they share their corner areas with
    // these side strips.
    if (overlap.right < r.right)
        pieces.push_back(SZtNLRect{overlap.right, r.right, r.top, r.bottom});
    if (overlap.top > r.top)
        pieces.push_back(SZtNLRect{r.left, r.right, r.top, overlap.top});
    if (overlap.bottom < r.bottom)
        pieces.push_back(SZtNLRect{r.left, r.right, overlap.bottom, r.bottom});
}
} // namespace

std::vector<SZtNLRect> rectXor(const SZtNLRect& a, const SZtNLRect& b)
{
    // Pieces from a come first, then those from b. Equal rectangles produce no pieces, since the
    // overlap covers each of them.
    const SZtNLRect overlap = getOverlapRect(a, b);
    std::vector<SZtNLRect> pieces;
    AppendOutside(a, overlap, pieces);
    AppendOutside(b, overlap, pieces);
    return pieces;
}

} // namespace ZtRobotRectUtils
