/*
 * Keeps a content view, a delete button and an optional full-size view stacked in one cell and
 * moves between their states. The editing, shaking and full-size flags each record the present
 * state, and the setters compare against them or choose frames by them. Editing shakes the cell's
 * own layer while a drag shakes the content view's layer, so the two can run under the same
 * animation key without replacing each other. A full-size view has to be set before switching
 * modes for anything visible to happen; after that layoutSubviews keeps its frame in line with the
 * mode.
 */
#include "library/grid/GVGridViewCell.h"

#include <algorithm>

#include "graphics/Color.h"
#include "graphics/Image.h"
#include "library/grid/GVGridViewAdditions.h"
#include "ui/controls/Button.h"
#include "ui/controls/Control.h"
#include "ui/core/ViewAnimation.h"

namespace lumentra::library {

namespace {
constexpr double kEditFadeDuration = 0.2;
constexpr double kFullSizeDuration = 0.3;
constexpr double kIconMargin = 50;
constexpr double kPlainButtonSide = 35;
// The four flexible margins.
constexpr uint32_t kFlexibleMargins = ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin
    | ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin;
} // namespace

GVGridViewCell::GVGridViewCell(const gfx::Rect& frame)
    : View(frame)
    , m_deleteButton(std::make_shared<ui::Button>(ui::ButtonType::Custom))
{
    // The cell places its full-size view itself in layoutSubviews, and the content view keeps the
    // frame it was given.
    setAutoresizesSubviews(false);
    m_deleteButton->setTitleColor(gfx::Color::blackColor());
    setDeleteButtonIcon(nullptr);
    setDeleteButtonOffset({ -5, -5 });
    // Matches m_editing, which starts false: setEditing returns early when nothing changes, so it
    // would not hide the button for a new cell.
    m_deleteButton->setAlpha(0);
    addSubview(m_deleteButton);
    // The cell owns the button and the button owns this handler, so a shared pointer to the cell
    // here would be a cycle. The bare pointer requires that the button is not pressed after the
    // cell is gone.
    m_deleteButton->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) { actionDelete(); });
}

GVGridViewCell::~GVGridViewCell() = default;

void GVGridViewCell::setContentView(std::shared_ptr<ui::View> view)
{
    // Has to come before the swap: shake acts on the current m_contentView, and afterwards the old
    // view would keep its animation while the flag spoke for the new one.
    shake(false);
    gfx::Rect frame = bounds();
    if (m_contentView) {
        frame = m_contentView->frame();
        m_contentView->removeFromSuperview();
    }
    m_contentView = std::move(view);
    if (!m_contentView) return;
    m_contentView->setFrame(frame);
    m_contentView->setAutoresizingMask(ui::ViewAutoresizingNone);
    addSubview(m_contentView);
    // Adding a subview puts it on top, which would cover the button.
    bringSubviewToFront(m_deleteButton.get());
}

std::shared_ptr<const gfx::Image> GVGridViewCell::deleteButtonIcon() const
{
    return m_deleteButton->imageForState(ui::ControlStateNormal);
}

void GVGridViewCell::setDeleteButtonIcon(std::shared_ptr<const gfx::Image> icon)
{
    m_deleteButton->setImage(icon, ui::ControlStateNormal);
    const gfx::Point origin = m_deleteButton->frame().origin;
    if (icon) {
        const gfx::Size size = icon->size();
        // The button grows up and left by the margin, so its lower right corner stays where the
        // bare image would end. With the origin at (-5, -5) and a 20 by 20 icon the frame is (-55,
        // -55, 70, 70), ending at (15, 15).
        m_deleteButton->setFrame(
            { origin.x - kIconMargin, origin.y - kIconMargin, size.width + kIconMargin, size.height + kIconMargin });
        m_deleteButton->setTitle("");
        m_deleteButton->setBackgroundColor(std::nullopt);
    } else {
        m_deleteButton->setFrame({ origin.x, origin.y, kPlainButtonSide, kPlainButtonSide });
        m_deleteButton->setTitle("X");
        m_deleteButton->setBackgroundColor(gfx::Color::lightGrayColor());
    }
}

gfx::Point GVGridViewCell::deleteButtonOffset() const
{
    return m_deleteButton->frame().origin;
}

void GVGridViewCell::setDeleteButtonOffset(gfx::Point offset)
{
    const gfx::Rect frame = m_deleteButton->frame();
    m_deleteButton->setFrame({ offset.x, offset.y, frame.width(), frame.height() });
}

void GVGridViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    if (!m_contentView) return;
    // The walk starts below the content view, so a content view that is itself a control is not
    // highlighted. The stop flag is left alone, so the whole tree is visited.
    GVGridViewAdditions::recursiveEnumerateSubviewsUsingBlock(*m_contentView, [highlighted](ui::View& view, bool&) {
        if (auto* control = dynamic_cast<ui::Control*>(&view)) control->setHighlighted(highlighted);
    });
}

void GVGridViewCell::setEditing(bool editing, bool animated)
{
    if (editing == m_editing) return;
    m_editing = editing;
    const double alpha = editing ? 1 : 0;
    if (animated) {
        ui::ViewAnimation::animate(kEditFadeDuration, 0, ui::ViewAnimationOptionAllowUserInteraction,
            [this, alpha] { m_deleteButton->setAlpha(alpha); });
    } else {
        m_deleteButton->setAlpha(alpha);
    }
    // While editing, touches must not reach the item's own controls.
    if (m_contentView) m_contentView->setUserInteractionEnabled(!editing);
    GVGridViewAdditions::shakeStatus(*this, editing);
}

void GVGridViewCell::shake(bool on)
{
    // Returning early keeps a repeated call from restarting a running shake.
    if (on == m_inShakingMode) return;
    if (m_contentView) GVGridViewAdditions::shakeStatus(*m_contentView, on);
    m_inShakingMode = on;
}

void GVGridViewCell::setFullSizeView(std::shared_ptr<ui::View> view)
{
    if (!view) {
        if (m_fullSizeView) m_fullSizeView->removeFromSuperview();
        m_fullSizeView.reset();
        return;
    }
    // A replacement made in full-size mode takes over the old view's frame and alpha, so the
    // exchange does not show. Otherwise the new view waits invisible at the cell's bounds until
    // switchToFullSizeMode brings it up.
    if (m_inFullSizeMode && m_fullSizeView) {
        view->setFrame(m_fullSizeView->frame());
        view->setAlpha(m_fullSizeView->alpha());
    } else {
        view->setFrame(bounds());
        view->setAlpha(0);
    }
    // Kept for switchToFullSizeMode, which applies it on entry. It is read here because the next
    // line overwrites the view's own mask.
    m_defaultFullsizeViewResizingMask = view->autoresizingMask() | kFlexibleMargins;
    view->setAutoresizingMask(m_fullSizeView ? m_fullSizeView->autoresizingMask() : 0);
    if (m_fullSizeView) m_fullSizeView->removeFromSuperview();
    m_fullSizeView = std::move(view);
    addSubview(m_fullSizeView);
    bringSubviewToFront(m_deleteButton.get());
}

void GVGridViewCell::setFullSize(gfx::Size size)
{
    m_fullSize = size;
    setNeedsLayout();
}

void GVGridViewCell::switchToFullSizeMode(bool fullSize)
{
    // With no view to show, only the mode is recorded.
    if (!m_fullSizeView) {
        m_inFullSizeMode = fullSize;
        return;
    }
    ui::View& full = *m_fullSizeView;
    if (fullSize) {
        full.setAutoresizingMask(m_defaultFullsizeViewResizingMask);
        // Resizing through the frame keeps the origin, so the view would grow down and right;
        // putting the centre back makes it grow evenly. From (0, 0, 100, 100) to a full size of
        // 200 by 160 the centre stays (50, 50) and the origin becomes (-50, -30), the same place
        // layoutSubviews works out.
        const gfx::Point centre = full.center();
        full.setFrame({ full.frame().origin, m_fullSize });
        full.setCenter(centre);
        m_inFullSizeMode = true;
        const double contentAlpha = m_contentView ? m_contentView->alpha() : 0;
        // The content disappears at once, so the full-size view starts at least as opaque as the
        // content was; otherwise the cell would blink.
        full.setAlpha(std::max(full.alpha(), contentAlpha));
        if (m_contentView) m_contentView->setAlpha(0);
        const gfx::Size size = m_fullSize;
        ui::ViewAnimation::animate(
            kFullSizeDuration, 0, ui::ViewAnimationOptionAllowUserInteraction,
            [&full, size, centre] {
                full.setAlpha(1);
                full.setFrame({ full.frame().origin, size });
                full.setCenter(centre);
            },
            [weak = weak_from_this()](bool) {
                if (auto self = weak.lock()) self->setNeedsLayout();
            });
        return;
    }
    full.setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_inFullSizeMode = false;
    // Set outside the animation, so the full-size view vanishes immediately and the content fades
    // up from 0.6 to 1 in its place.
    full.setAlpha(0);
    if (m_contentView) m_contentView->setAlpha(0.6);
    const gfx::Rect cellBounds = bounds();
    ui::ViewAnimation::animate(
        kFullSizeDuration, 0, ui::ViewAnimationOptionAllowUserInteraction,
        [this, &full, cellBounds] {
            if (m_contentView) m_contentView->setAlpha(1);
            full.setFrame(cellBounds);
        },
        [weak = weak_from_this()](bool) {
            if (auto self = weak.lock()) self->setNeedsLayout();
        });
}

void GVGridViewCell::stepToFullsizeWithAlpha(double) { }

void GVGridViewCell::prepareForReuse()
{
    // Assigned directly, without asking for a layout: the next line drops the full-size view, the
    // only thing that uses the size.
    m_fullSize = {};
    setFullSizeView(nullptr);
    // Also stops the cell's shake and gives touches back to the content view, which stays for the
    // next item.
    setEditing(false);
    m_deleteBlock = nullptr;
}

void GVGridViewCell::layoutSubviews()
{
    View::layoutSubviews();
    if (!m_fullSizeView) return;
    // Centred about the cell in full-size mode, where a larger view gets a negative origin and
    // overhangs on both sides; otherwise it fills the cell.
    const gfx::Rect b = bounds();
    if (m_inFullSizeMode)
        m_fullSizeView->setFrame({ (b.width() - m_fullSize.width) * 0.5, (b.height() - m_fullSize.height) * 0.5,
            m_fullSize.width, m_fullSize.height });
    else
        m_fullSizeView->setFrame(b);
}

void GVGridViewCell::touchesBegan(const ui::TouchSet& touches, const ui::Event& event)
{
    setHighlighted(true);
    View::touchesBegan(touches, event);
}

void GVGridViewCell::touchesEnded(const ui::TouchSet& touches, const ui::Event& event)
{
    setHighlighted(false);
    View::touchesEnded(touches, event);
}

void GVGridViewCell::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event)
{
    // A cancelled touch gets no touchesEnded, so without this the controls would stay highlighted.
    setHighlighted(false);
    View::touchesCancelled(touches, event);
}

void GVGridViewCell::actionDelete()
{
    if (m_deleteBlock) {
        // A copy: the block may replace itself (the grid gives cells new blocks).
        const DeleteBlock block = m_deleteBlock;
        block(*this);
    }
}

} // namespace lumentra::library
