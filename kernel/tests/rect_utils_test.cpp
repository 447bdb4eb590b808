/*
 * Tests the rectangle helpers of ZtRobotRectUtils and one angle conversion, mostly from tables
 * where each row holds the inputs and the expected result. Rectangles are written {left, right,
 * top, bottom}, the field order the equality and print operators here use, so a failing row prints
 * in the same order as the table. Edges count as inside: rectangles that share only a corner or an
 * edge intersect. Each loop sets SCOPED_TRACE with the pair being tested, so a failure names its
 * row.
 */
#include <ZtRobotKernel/ZtRobotGeometryUtils.h>
#include <ZtRobotKernel/ZtRobotRectUtils.h>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace ZtRobotRectUtils;

// Found by argument lookup, so they live beside the record's own (global) namespace.
static bool operator==(const SZtNLRect& a, const SZtNLRect& b)
{
    // EXPECT_EQ on two SZtNLRect values needs this equality, and the stream operator below lets
    // gtest print both sides when they differ.
    return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}

static std::ostream& operator<<(std::ostream& os, const SZtNLRect& r)
{
    return os << "(" << r.left << ", " << r.right << ", " << r.top << ", " << r.bottom << ")";
}

namespace {

struct PairCase
{
    SZtNLRect a;
    SZtNLRect b;
    bool intersects;
    SZtNLRect overlap; // what getOverlapRect gives (also GetInterRect when intersecting)
};

// For disjoint inputs getOverlapRect still returns a rectangle, with each inverted side raised to
// meet the other: for {0, 10} against {11, 20} across, the left is 11 and the right, which would
// be 10, becomes 11.
const PairCase kPairCases[] = {
    {{0, 10, 0, 10}, {10, 20, 10, 20}, true, {10, 10, 10, 10}},  // shared corner
    {{0, 10, 0, 10}, {10, 20, 0, 10}, true, {10, 10, 0, 10}},    // shared edge
    {{0, 10, 0, 10}, {11, 20, 0, 10}, false, {11, 11, 0, 10}},   // one column apart
    {{0, 10, 0, 10}, {0, 10, 11, 20}, false, {0, 10, 11, 11}},   // one row apart
    {{0, 10, 0, 10}, {20, 30, 20, 30}, false, {20, 20, 20, 20}}, // collapsed at the nearer edges
    {{0, 10, 0, 10}, {2, 8, 3, 7}, true, {2, 8, 3, 7}},          // containment
    {{-10, 5, -10, 5}, {-3, 20, 0, 2}, true, {-3, 5, 0, 2}},     // signed coordinates
};

} // namespace

TEST(RectUtils, IntersectionAndOverlapAgreeOnEveryPair)
{
    for (const PairCase& c : kPairCases) {
        SCOPED_TRACE(::testing::Message() << c.a << " x " << c.b);
        EXPECT_EQ(CheckInter(c.a, c.b), c.intersects);
        EXPECT_EQ(CheckInter(c.b, c.a), c.intersects);
        EXPECT_EQ(getOverlapRect(c.a, c.b), c.overlap);

        // out starts as a marker rectangle, so each row also checks that GetInterRect writes out
        // only when it reports an intersection.
        const SZtNLRect untouched{7, 7, 7, 7};
        SZtNLRect out = untouched;
        EXPECT_EQ(GetInterRect(c.a, c.b, out), c.intersects);
        EXPECT_EQ(out, c.intersects ? c.overlap : untouched);
    }
}

TEST(RectUtils, BoundBoxOfQuadrilateralComparesTheCornersOfEachSide)
{
    // Read as four corner points (1,1), (9,2), (10,9) and (0,8): the box takes its left 0 from the
    // fourth x, its right 10 from the third x, its top 1 from the first y and its bottom 9 from
    // the third y.
    const SZtNL2DRect quad{1, 1, 9, 2, 10, 9, 0, 8};
    EXPECT_EQ(GetBoundBox(quad), (SZtNLRect{0, 10, 1, 9}));
}

TEST(RectUtils, LargestRectPicksFirstOfEqualAreasAndRejectsEmptyInput)
{
    const SZtNLRect rects[] = {{0, 2, 0, 2}, {5, 7, 5, 7}, {0, 1, 0, 3}};
    SZtNLRect out{};
    // Areas are 2*2 = 4, 2*2 = 4 and 1*3 = 3, so the tie goes to the earlier index 0; in "growing"
    // the areas 1, 9 and 4 pick index 1.
    EXPECT_EQ(findLargestRect(rects, 3, out), 0);
    EXPECT_EQ(out, rects[0]);

    const SZtNLRect growing[] = {{0, 1, 0, 1}, {0, 3, 0, 3}, {0, 2, 0, 2}};
    EXPECT_EQ(findLargestRect(growing, 3, out), 1);

    // The area of a rectangle spanning the whole int32 range must not wrap to a small value.
    const SZtNLRect huge[] = {{0, 10, 0, 10}, {INT_MIN, INT_MAX, INT_MIN, INT_MAX}};
    // Each side of the second rectangle spans about 2^32, so a product computed in 32 bits would
    // wrap and could lose to the 100 of the first.
    EXPECT_EQ(findLargestRect(huge, 2, out), 1);

    const SZtNLRect untouched{1, 2, 3, 4};
    out = untouched;
    // A null array or a zero count returns -1 and leaves out as it was.
    EXPECT_EQ(findLargestRect(nullptr, 3, out), -1);
    EXPECT_EQ(findLargestRect(rects, 0, out), -1);
    EXPECT_EQ(out, untouched);
}

TEST(RectUtils, BoundingBoxOfManyAndOfNone)
{
    const SZtNLRect rects[] = {{0, 2, 5, 9}, {-4, 1, 6, 7}, {3, 8, -1, 0}};
    EXPECT_EQ(getBoundingBox(rects, 3), (SZtNLRect{-4, 8, -1, 9}));
    // With no rectangles, whether the count is zero or the pointer is null, the box is all zeros.
    EXPECT_EQ(getBoundingBox(rects, 0), (SZtNLRect{0, 0, 0, 0}));
    EXPECT_EQ(getBoundingBox(nullptr, 2), (SZtNLRect{0, 0, 0, 0}));
}

TEST(RectUtils, MergeSweepsOnceComparingOnlyWithTheLastMerged)
{
    struct Case
    {
        std::vector<SZtNLRect> input;
        std::vector<SZtNLRect> merged;
    };
    // In the second case the third rectangle overlaps the first but stays apart: after sorting by
    // left, it is compared only with {5, 15, 20, 30}, the last one kept, which it does not touch.
    // In the fourth, {0,4,0,4} and {3,6,2,8} become {0,6,0,8}, which then takes in {5,9,7,9}.
    const Case cases[] = {
        {{}, {}},
        {{{0, 10, 0, 10}, {5, 15, 20, 30}, {8, 12, 5, 8}}, {{0, 10, 0, 10}, {5, 15, 20, 30}, {8, 12, 5, 8}}},
        // Sorted by left first; touching edges merge.
        {{{10, 20, 0, 5}, {0, 10, 0, 5}}, {{0, 20, 0, 5}}},
        {{{0, 4, 0, 4}, {3, 6, 2, 8}, {5, 9, 7, 9}}, {{0, 9, 0, 9}}},
        {{{0, 2, 0, 2}, {5, 6, 0, 2}}, {{0, 2, 0, 2}, {5, 6, 0, 2}}},
    };
    for (const Case& c : cases) {
        const std::vector<SZtNLRect> merged =
            mergeRects(c.input.empty() ? nullptr : c.input.data(), static_cast<uint32>(c.input.size()));
        ASSERT_EQ(merged.size(), c.merged.size());
        for (size_t i = 0; i < merged.size(); ++i)
            EXPECT_EQ(merged[i], c.merged[i]) << "piece " << i;
    }
}

TEST(RectUtils, XorGivesTheStripsOutsideTheOverlapInOrder)
{
    struct Case
    {
        SZtNLRect a;
        SZtNLRect b;
        std::vector<SZtNLRect> pieces;
    };
    // Pieces come left strip, right strip, top strip, bottom strip; the side strips span the full
    // height and the top and bottom strips the full width, so their corners overlap. Swapping the
    // inputs gives the same pieces, and equal rectangles give none.
    const Case cases[] = {
        {{0, 10, 0, 10}, {0, 10, 0, 10}, {}},
        {{0, 10, 0, 10}, {2, 8, 2, 8}, {{0, 2, 0, 10}, {8, 10, 0, 10}, {0, 10, 0, 2}, {0, 10, 8, 10}}},
        {{2, 8, 2, 8}, {0, 10, 0, 10}, {{0, 2, 0, 10}, {8, 10, 0, 10}, {0, 10, 0, 2}, {0, 10, 8, 10}}},
        // Disjoint: strips reach up to the clamped overlap edges (il 20, ir 20, it 0, ib 10).
        {{0, 10, 0, 10}, {20, 30, 0, 10}, {{0, 20, 0, 10}, {20, 30, 0, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " ^ " << c.b);
        const std::vector<SZtNLRect> pieces = rectXor(c.a, c.b);
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_EQ(pieces[i], c.pieces[i]) << "piece " << i;
    }
}

TEST(GeometryUtils, RadiansToDegreesUseTheStoredFactors)
{
    // The 1e-9 tolerance holds only if the factor is built from the same truncated 3.1415926: with
    // the exact pi the result would be about 179.999997, off by roughly 3e-6, and 1.0 gives 180 /
    // 3.1415926 = 57.29578049..., not 57.29577951.
    EXPECT_NEAR(ZtRobotGeometryUtils::Rad2Angle(3.1415926), 180.0, 1e-9);
    EXPECT_DOUBLE_EQ(ZtRobotGeometryUtils::Rad2Angle(1.0), 57.29578049044297);
    EXPECT_FLOAT_EQ(ZtRobotGeometryUtils::Rad2Angle(1.0f), 57.29578f);
    EXPECT_FLOAT_EQ(ZtRobotGeometryUtils::Rad2Angle(-0.5f), -28.64789f);
}
