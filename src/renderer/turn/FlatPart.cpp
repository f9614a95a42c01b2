#include "renderer/turn/FlatPart.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumentra {

namespace {

// How far inside the flap's edges a cell must lie to be left to the flap, in pixels: more than any rounding of
// either moves an edge.
constexpr double kFlapMargin = 1;

struct Corner {
    double x = 0;
    double y = 0;
};

} // namespace

FlatPart flatPart(const PageTurn& turn, int columns, int rows)
{
    FlatPart part;
    const double W = turn.pageWidth(), H = turn.pageHeight();
    // Mesh x runs from the spine outwards: to +W on side 0, to -W on side 1.
    const double outer = turn.activeSide() == 0 ? W : -W;
    const double maxS = turn.maxS(), maxT = turn.maxT();

    // The fold line through the mesh's own fold points, and the sign of the folded-away side: that of the outer
    // corner the fold carries over.
    bool folded = turn.bended();
    Corner a, b;
    double awaySign = 0;
    if (folded) {
        const FoldShape shape = turn.fold().shape;
        const FoldPoint lineA = turn.vertex(shape == FoldShape::EdgeToEdge ? 10 : 13);
        const FoldPoint lineB = turn.vertex(shape == FoldShape::LowerCorner ? 10 : 14);
        a = { lineA.x, lineA.y };
        b = { lineB.x, lineB.y };
        const Corner away = { outer, shape == FoldShape::LowerCorner ? 0.0 : H };
        const double side = (b.x - a.x) * (away.y - a.y) - (b.y - a.y) * (away.x - a.x);
        if (side == 0 || (a.x == b.x && a.y == b.y))
            folded = false;
        else
            awaySign = side > 0 ? 1 : -1;
    }
    // Positive on the flat side.
    const auto flatness = [&](const Corner& p) {
        return -awaySign * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x));
    };

    // The flap, drawn over the flat part after it: a cell wholly under it, a pixel clear of its edges, need not be
    // drawn.
    std::array<Corner, 4> flap;
    int flapCorners = 0;
    if (folded) {
        const Fold& fold = turn.fold();
        for (int i = 0; i < fold.flapCornerCount; ++i) {
            const FoldPoint c = fold.flapCorners[size_t(i)];
            flap[size_t(flapCorners++)] = { turn.activeSide() == 0 ? c.x : c.x - W, H - c.y };
        }
    }
    const auto underFlap = [&](const Corner& p) {
        if (flapCorners < 3) return false;
        int sign = 0;
        for (int i = 0; i < flapCorners; ++i) {
            const Corner& a = flap[size_t(i)];
            const Corner& b = flap[size_t((i + 1) % flapCorners)];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            if (length == 0) continue;
            const double d = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length;
            if (std::fabs(d) < kFlapMargin) return false;
            const int side = d > 0 ? 1 : -1;
            if (sign != 0 && side != sign) return false;
            sign = side;
        }
        return true;
    };

    const auto add = [&](const Corner& p) {
        part.xyz.insert(part.xyz.end(), { float(p.x), float(p.y), 0.0f });
        part.st.insert(part.st.end(), { float(std::fabs(p.x) / W * maxS), float(1 - p.y / H * maxT) });
    };
    std::array<Corner, 8> polygon;
    std::array<Corner, 8> clipped;
    for (int column = 0; column < columns; ++column) {
        const double x0 = outer * column / columns, x1 = outer * (column + 1) / columns;
        for (int row = 0; row < rows; ++row) {
            const double y0 = H * row / rows, y1 = H * (row + 1) / rows;
            // Counter-clockwise in mesh space on side 0 and clockwise on side 1, as the flat mesh winds.
            polygon = { Corner { x0, y0 }, Corner { x1, y0 }, Corner { x1, y1 }, Corner { x0, y1 } };
            int count = 4;
            if (std::all_of(polygon.begin(), polygon.begin() + 4, underFlap)) count = 0;
            if (folded && count > 0) {
                // The cell cut by the fold line, keeping the flat side and the line.
                int kept = 0;
                for (int i = 0; i < count; ++i) {
                    const Corner& p = polygon[size_t(i)];
                    const Corner& q = polygon[size_t((i + 1) % count)];
                    const double fp = flatness(p), fq = flatness(q);
                    if (fp >= 0) clipped[size_t(kept++)] = p;
                    if ((fp >= 0) != (fq >= 0)) {
                        const double t = fp / (fp - fq);
                        clipped[size_t(kept++)] = { p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t };
                    }
                }
                count = kept;
                polygon = clipped;
            }
            // Every cell takes kTrianglesPerCell places, the ones it leaves empty filled with triangles of one
            // point, which cover nothing: a cell's triangles keep their places from one fold to the next.
            for (int i = 1; i < FlatPart::kTrianglesPerCell + 1; ++i) {
                if (i + 1 < count) {
                    add(polygon[0]);
                    add(polygon[size_t(i)]);
                    add(polygon[size_t(i + 1)]);
                } else {
                    for (int k = 0; k < 3; ++k) add({ 0, 0 });
                }
            }
        }
    }
    return part;
}

} // namespace lumentra
