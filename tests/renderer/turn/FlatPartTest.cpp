#include "renderer/turn/FlatPart.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "TurnTestSupport.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

constexpr int kCells = 8;

double twiceSignedArea(const float* a, const float* b, const float* c)
{
    return (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(b[1]) - a[1]);
}

// Which side of the fold a mesh point lies on: positive on the side of the corner the fold carries over.
double towardsFoldedCorner(const PageTurn& turn, double x, double y)
{
    const Fold& fold = turn.fold();
    // Mesh space from sheet space: x from the spine, y upwards.
    const auto mesh = [&](FoldPoint p) {
        return std::array<double, 2> { turn.activeSide() == 0 ? p.x : p.x - turn.pageWidth(), turn.pageHeight() - p.y };
    };
    const auto a = mesh(fold.x0), b = mesh(fold.x1);
    const FoldPoint folded = reflectPointAcrossLine(fold.p, fold.x0, fold.x1);
    const auto c = mesh(folded);
    const auto side = [&](double px, double py) { return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]); };
    return side(x, y) * (side(c[0], c[1]) > 0 ? 1 : -1) / std::hypot(b[0] - a[0], b[1] - a[1]);
}

// The cells a fold cuts: a corner on either side of it.
std::vector<bool> cutCells(const PageTurn& turn)
{
    std::vector<bool> cut;
    const double W = turn.pageWidth(), H = turn.pageHeight();
    const double outer = turn.activeSide() == 0 ? W : -W;
    for (int column = 0; column < kCells; ++column)
        for (int row = 0; row < kCells; ++row) {
            bool flat = false, away = false;
            for (int dx : { 0, 1 })
                for (int dy : { 0, 1 }) {
                    const double side
                        = towardsFoldedCorner(turn, outer * (column + dx) / kCells, H * (row + dy) / kCells);
                    (side < 0 ? flat : away) = true;
                }
            cut.push_back(flat && away);
        }
    return cut;
}

} // namespace

// The flat part of a folded sheet is the page less what the fold turned away (the flap's size) and the cells the
// flap lies over, every triangle wound as the flat mesh's front faces, on the flat side of the fold and textured
// as the flat page; a sheet lying flat gives the whole page.
TEST(FlatPart, CoversThePageLessWhatTheFoldTurnedAway)
{
    struct Case {
        const char* name;
        int active;
        bool folded;
        FoldPoint start, current;
    };
    const Case cases[] = {
        { "flat", 0, false, {}, {} },
        { "flat, side 1", 1, false, {}, {} },
        { "upper corner", 0, true, { 512, 0 }, { 300, 200 } },
        { "lower corner", 0, true, { 512, 748 }, { 350, 500 } },
        { "edge to edge", 0, true, { 512, 300 }, { 150, 400 } },
        { "past the spine", 0, true, { 512, 300 }, { -300, 500 } },
        { "upper corner, side 1", 1, true, { 0, 0 }, { 200, 150 } },
        { "edge to edge, side 1", 1, true, { 0, 500 }, { 380, 350 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto turn = makeTurn(kTabletSpreadPage, c.active);
        if (c.folded) {
            ASSERT_EQ(turn->bendOverWithStartPoint(c.start, c.current), BendResult::Bent);
        }
        const FlatPart part = flatPart(*turn, kCells, kCells);
        ASSERT_EQ(part.vertexCount(), kCells * kCells * FlatPart::kTrianglesPerCell * 3);
        ASSERT_EQ(part.st.size(), size_t(part.vertexCount()) * 2);
        const double W = turn->pageWidth(), H = turn->pageHeight();
        const double winding = c.active == 0 ? 1 : -1;
        double area = 0;
        for (int i = 0; i < part.vertexCount(); i += 3) {
            const float* v = part.xyz.data() + 3 * i;
            const double twice = twiceSignedArea(v, v + 3, v + 6) * winding;
            EXPECT_GE(twice, -1e-6) << "triangle " << i / 3 << " is wound the wrong way";
            area += twice / 2;
            if (twice <= 0) continue;
            for (int k = 0; k < 3; ++k) {
                const float x = v[3 * k], y = v[3 * k + 1];
                EXPECT_NEAR(part.st[size_t(2 * (i + k))], std::fabs(x) / W * turn->maxS(), 1e-5);
                EXPECT_NEAR(part.st[size_t(2 * (i + k) + 1)], 1 - y / H * turn->maxT(), 1e-5);
                if (c.folded) {
                    EXPECT_LE(towardsFoldedCorner(*turn, x, y), 1e-3) << "a vertex beyond the fold";
                }
            }
        }
        // Cells the flap lies over are left to it: each lies on the flat side, inside the flap's outline.
        double underFlap = 0;
        const double outer = c.active == 0 ? W : -W;
        for (int cell = 0; cell < kCells * kCells && c.folded; ++cell) {
            double cellArea = 0;
            for (int t = 0; t < FlatPart::kTrianglesPerCell; ++t) {
                const float* v = part.xyz.data() + 9 * (cell * FlatPart::kTrianglesPerCell + t);
                cellArea += std::fabs(twiceSignedArea(v, v + 3, v + 6)) / 2;
            }
            if (cellArea > 0) continue;
            const int column = cell / kCells, row = cell % kCells;
            bool flat = true;
            for (int dx : { 0, 1 })
                for (int dy : { 0, 1 })
                    flat = flat
                        && towardsFoldedCorner(*turn, outer * (column + dx) / kCells, H * (row + dy) / kCells) < 0;
            if (!flat) continue;
            for (int dx : { 0, 1 })
                for (int dy : { 0, 1 }) {
                    // Back in sheet space, inside the flap.
                    const double x = outer * (column + dx) / kCells + (c.active == 0 ? 0 : W);
                    const double y = H - H * (row + dy) / kCells;
                    const Fold& fold = turn->fold();
                    int inside = 0;
                    for (int i = 0; i < fold.flapCornerCount; ++i) {
                        const FoldPoint a = fold.flapCorners[size_t(i)];
                        const FoldPoint b = fold.flapCorners[size_t((i + 1) % fold.flapCornerCount)];
                        inside += ((double(b.x) - a.x) * (y - a.y) - (double(b.y) - a.y) * (x - a.x)) > 0 ? 1 : -1;
                    }
                    EXPECT_EQ(std::abs(inside), fold.flapCornerCount) << "cell " << cell << " left out, not under the flap";
                }
            underFlap += std::fabs(outer) / kCells * H / kCells;
        }
        double turnedAway = 0;
        if (c.folded) {
            const Fold& fold = turn->fold();
            for (int i = 0; i < fold.flapCornerCount; ++i) {
                const FoldPoint a = fold.flapCorners[size_t(i)], b = fold.flapCorners[size_t((i + 1) % fold.flapCornerCount)];
                turnedAway += (double(a.x) * b.y - double(b.x) * a.y) / 2;
            }
            turnedAway = std::fabs(turnedAway);
            EXPECT_GT(turnedAway, 0);
        }
        EXPECT_NEAR(area + underFlap, W * H - turnedAway, 1e-3 * W * H);
    }
}

// As the fold moves, only the cells it cuts before or after change, and those the flap comes to cover or leaves:
// the others keep the very same triangles in the same places.
TEST(FlatPart, OnlyCellsTheFoldCutsChangeAsItMoves)
{
    struct Case {
        const char* name;
        int active;
        FoldPoint start, from, to;
    };
    const Case cases[] = {
        { "upper corner", 0, { 512, 0 }, { 480, 40 }, { 460, 60 } },
        { "edge to edge", 0, { 512, 300 }, { 400, 320 }, { 380, 330 } },
        { "edge to edge, side 1", 1, { 0, 500 }, { 200, 420 }, { 220, 410 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = makeTurn(kTabletSpreadPage, c.active), after = makeTurn(kTabletSpreadPage, c.active);
        ASSERT_EQ(before->bendOverWithStartPoint(c.start, c.from), BendResult::Bent);
        ASSERT_EQ(after->bendOverWithStartPoint(c.start, c.to), BendResult::Bent);
        const FlatPart a = flatPart(*before, kCells, kCells), b = flatPart(*after, kCells, kCells);
        ASSERT_EQ(a.vertexCount(), b.vertexCount());
        const std::vector<bool> cutBefore = cutCells(*before), cutAfter = cutCells(*after);
        const int perCell = FlatPart::kTrianglesPerCell * 9;
        int kept = 0;
        for (int cell = 0; cell < kCells * kCells; ++cell) {
            const bool same = std::equal(a.xyz.begin() + cell * perCell, a.xyz.begin() + (cell + 1) * perCell,
                                  b.xyz.begin() + cell * perCell)
                && std::equal(a.st.begin() + cell * perCell * 2 / 3, a.st.begin() + (cell + 1) * perCell * 2 / 3,
                    b.st.begin() + cell * perCell * 2 / 3);
            // Left to the flap in one and not the other.
            const auto leftOut = [&](const FlatPart& part) {
                return std::all_of(part.xyz.begin() + cell * perCell, part.xyz.begin() + (cell + 1) * perCell,
                    [](float v) { return v == 0; });
            };
            if (!cutBefore[size_t(cell)] && !cutAfter[size_t(cell)] && leftOut(a) == leftOut(b)) {
                EXPECT_TRUE(same) << "cell " << cell << " changed, though neither fold cuts it";
                kept += same;
            }
        }
        EXPECT_GT(kept, kCells * kCells / 2);
    }
}
