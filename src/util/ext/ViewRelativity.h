#pragma once
// Places a view by frame arithmetic relative to its superview and to sibling views. Lengths are points.
// The superview counts by its bounds (all zeros without a superview), a sibling by its frame (all zeros
// when absent). A width or height of exactly 0 fills the superview less the margins the operation passes.
// The alignment flags are accepted and not used.
#include "ui/core/View.h"

namespace lumentra {

enum class AlignTop : bool { No, Yes };
enum class VerticalAlign : bool { No, Yes };
enum class AlignCenter : bool { No, Yes };
enum class AlignTopLeft : bool { No, Yes };
enum class AlignRight : bool { No, Yes };

// Sets the frame to the origin and size given; the margins only fill a zero width or height.
void setup(ui::View& view, float originX, float originY, float width, float height, float leftMargin, float rightMargin,
    float topMargin, float bottomMargin);

// Below `sibling`, from the left margin across to the right margin, 25 points high.
void setViewToLeftFrom(ui::View& view, const ui::View* sibling, float leftMargin, float rightMargin);
// Right of `sibling` and below `below`.
void setViewToLeftFrom(ui::View& view, const ui::View* sibling, const ui::View* below, float leftMargin,
    float rightMargin, float topMargin, float viewWidth, float viewHeight);
// Right of `sibling`, at the superview's top.
void setViewToLeftFrom(ui::View& view, const ui::View* sibling, AlignTop, float leftMargin, float rightMargin,
    float topMargin, float viewWidth, float viewHeight);
// Right of `sibling`, centred vertically in the superview.
void setViewToRightFrom(ui::View& view, const ui::View* sibling, VerticalAlign, float leftMargin, float rightMargin,
    float viewWidth, float viewHeight);
// Below `sibling`, at the left margin.
void setViewBelow(ui::View& view, const ui::View* sibling, float leftMargin, float rightMargin, float topMargin,
    float viewWidth, float viewHeight);
// Below `sibling`, centred horizontally in the superview.
void setViewBelow(
    ui::View& view, const ui::View* sibling, AlignCenter, float topMargin, float viewWidth, float viewHeight);
// At the superview's top left, inside the margins.
void setViewAlignTopLeft(ui::View& view, AlignTopLeft, float leftMargin, float rightMargin, float topMargin,
    float viewWidth, float viewHeight);
// At the superview's right edge less the margin, centred vertically.
void setViewAlignRight(ui::View& view, AlignRight, VerticalAlign, float rightMargin, float viewWidth, float viewHeight);

} // namespace lumentra
