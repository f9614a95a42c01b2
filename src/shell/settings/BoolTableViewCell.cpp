/*
 * Adds a switch to a table cell and keeps the title clear of it. The constructor places the
 * switch, and each layout pass lets the base class lay out the title before shortening it.
 */
#include "shell/settings/BoolTableViewCell.h"

#include <algorithm>

#include "engine/book/ScreenScale.h"
#include "ui/controls/Label.h"
#include "ui/controls/Switch.h"

namespace lumentra {

namespace {

// The room between the title and the switch, and the smallest font a long title shrinks to (points).
constexpr double kTitleGap = 8;
constexpr double kSmallestTitleFont = 12;

} // namespace

BoolTableViewCell::BoolTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{
    // The flexible left margin keeps the switch at its distance from the right edge as the cell
    // widens.
    m_switcher = std::make_shared<ui::Switch>(gfx::Rect(tabletFlag() ? 190 : 200, 8, 90, 27));
    m_switcher->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
    addSubview(m_switcher);
    textLabel().setAdjustsFontSizeToFitWidth(true);
    textLabel().setMinimumFontSize(kSmallestTitleFont);
}

void BoolTableViewCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    ui::Label& title = textLabel();
    const gfx::Rect frame = title.frame();
    // The switch's frame is in the cell's coordinates and the title's in its superview's, so it is
    // converted first. A switch at 190 there ends the title at 182.
    const double end = title.superview()->convertRectFromView(m_switcher->frame(), this).minX() - kTitleGap;
    if (frame.maxX() > end) title.setFrame({ frame.x(), frame.y(), std::max(0.0, end - frame.x()), frame.height() });
}

} // namespace lumentra
