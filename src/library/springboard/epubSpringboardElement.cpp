/*
 * Draws one tile of the springboard grid and turns touches on it into calls to the grid view that
 * holds it. A tap is reported after a short highlight, a long press becomes a drag with a begin,
 * moves and a release, and a tap on the delete mark is passed on for the grid to handle. The
 * delete mark is not a child of the tile but a sibling placed above it in the same parent, so the
 * tile's frame, alpha and parent changes have to be copied to it by hand. Its visibility comes
 * from the editing flag and the editing style together.
 */
#include "library/springboard/epubSpringboardElement.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "library/springboard/epubSpringboardView.h"
#include "ui/core/Device.h"
#include "ui/controls/ImageView.h"
#include "ui/gestures/LongPressGestureRecognizer.h"
#include "ui/gestures/TapGestureRecognizer.h"
#include "ui/core/ViewAnimation.h"

namespace lumentra {

namespace {

constexpr const char* kSelectionImageName = "book_selection@2x.png";
constexpr const char* kDeleteImageName = "delete.png";

// Gives null both when the bundle has no such resource and when the file is empty or can't be
// read, so callers must cope with a missing picture.
gfx::ImageRef imageFile(const std::string& name, double scale)
{
    const std::string path = fnd::Bundle::main().pathForResource(name, "");
    if (path.empty()) return nullptr;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.empty() ? nullptr : gfx::Image::withData(bytes.data(), bytes.size(), scale);
}

} // namespace

gfx::ImageRef epubSpringboardElement::selectionImage()
{
    static std::mutex lock;
    static gfx::ImageRef image;
    std::lock_guard guard(lock);
    // A failed load leaves the cache null, so the next tile made tries again; after a success the
    // tiles share one image.
    if (!image) {
        // A double-resolution picture whatever the screen: its points are half its pixels.
        if (gfx::ImageRef picture = imageFile(kSelectionImageName, 2))
            image = picture->stretchableImage(kSelectionCap, kSelectionCap);
    }
    return image;
}

epubSpringboardElement::epubSpringboardElement(std::string reuseIdentifier)
    : m_reuseIdentifier(std::move(reuseIdentifier))
{
    setOpaque(false);
    m_selectionView = std::make_shared<ui::ImageView>(selectionImage());
    m_selectionView->setHidden(true);
    addSubview(m_selectionView);

    // The tile owns its recognizers, which go with it.
    m_tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { singleTap(); });
    addGestureRecognizer(m_tap);
    m_longPress = std::make_shared<ui::LongPressGestureRecognizer>(
        [this](ui::GestureRecognizer& recognizer) { longTap(recognizer); });
    m_longPress->setMinimumPressDuration(kLongPressDuration);
    // With the limit this high, finger drift is not a reason for the press to fail.
    m_longPress->setAllowableMovement(std::numeric_limits<float>::max());
    addGestureRecognizer(m_longPress);

    m_deleteMarkContainer
        = std::make_shared<ui::View>(gfx::Rect(0, 0, kDeleteMarkContainerSize, kDeleteMarkContainerSize));
    m_deleteMarkContainer->setAlpha(0);
    m_deleteMark = std::make_shared<ui::ImageView>(
        gfx::Rect(kDeleteMarkOrigin, kDeleteMarkOrigin, kDeleteMarkSize, kDeleteMarkSize));
    m_deleteMark->setImage(imageFile(kDeleteImageName, 1));
    m_deleteMark->setUserInteractionEnabled(true);
    auto markTap = std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer& recognizer) { deleteMarkTaped(recognizer); });
    m_deleteMark->addGestureRecognizer(markTap);
    m_deleteMarkContainer->addSubview(m_deleteMark);
}

epubSpringboardElement::~epubSpringboardElement()
{
    // The parent holds the mark's container, not the tile, so without this the mark would stay on
    // screen after its tile, with a tap handler pointing at a destroyed object.
    m_deleteMarkContainer->removeFromSuperview();
}

void epubSpringboardElement::setEditing(bool editing, bool animated)
{
    // Stored before the style check, so a tile that gets style 1 later, while editing is already
    // on, still shows its mark.
    m_editing = editing;
    if (m_editingStyle != 1) return;
    if (animated) ui::ViewAnimation::beginAnimations();
    m_deleteMarkContainer->setAlpha(deleteMarkAlpha());
    if (animated) ui::ViewAnimation::commitAnimations();
}

void epubSpringboardElement::setEditingStyle(int style)
{
    if (style == m_editingStyle) return;
    m_editingStyle = style;
    m_deleteMarkContainer->setAlpha(deleteMarkAlpha());
}

double epubSpringboardElement::deleteMarkAlpha() const
{
    // The mark follows the tile's own alpha: a tile faded to 0.5 while editing has a mark at 0.5,
    // and with editing off or another style the result is 0.
    return m_editingStyle == 1 && m_editing ? alpha() : 0;
}

void epubSpringboardElement::setHighlightOffset(gfx::Point offset)
{
    m_highlightOffset = offset;
    // From here on, placement keeps m_highlightSize as it is instead of taking the tile's size at
    // each frame change.
    m_customHighlight = true;
    placeDeleteMarkAndSelection();
}

void epubSpringboardElement::setHighlightSize(gfx::Size size)
{
    m_highlightSize = size;
    m_customHighlight = true;
    placeDeleteMarkAndSelection();
}

void epubSpringboardElement::hideSelection()
{
    m_selectionView->setHidden(true);
}

void epubSpringboardElement::placeDeleteMarkAndSelection()
{
    // The mark is placed in the parent's coordinates and the selection in the tile's own. For a
    // tile at (100, 200) the mark's container goes to (100, 178) on a phone, and on a pad to (126,
    // 176) at scale 2 or (124, 176) otherwise.
    const gfx::Rect f = frame();
    gfx::Point origin { f.x(), f.y() - 22 };
    if (ui::Device::currentDevice().isPad())
        origin = ui::Device::currentDevice().scale() == 2.0 ? gfx::Point { f.x() + 26, f.y() - 24 }
                                                            : gfx::Point { f.x() + 24, f.y() - 24 };
    m_deleteMarkContainer->setFrame({ origin.x, origin.y, kDeleteMarkContainerSize, kDeleteMarkContainerSize });
    if (!m_customHighlight) m_highlightSize = f.size;
    m_selectionView->setFrame({ std::round(m_highlightOffset.x), std::round(m_highlightOffset.y),
        std::round(m_highlightSize.width), std::round(m_highlightSize.height) });
}

void epubSpringboardElement::frameDidChange()
{
    placeDeleteMarkAndSelection();
}

void epubSpringboardElement::alphaDidChange()
{
    // Being a sibling, the mark doesn't inherit the tile's alpha, so a fading tile would leave it
    // fully visible without this.
    m_deleteMarkContainer->setAlpha(deleteMarkAlpha());
}

void epubSpringboardElement::didMoveToSuperview()
{
    placeDeleteMarkAndSelection();
    // Taken out of the old parent first; if the tile was itself removed, superview() is null and
    // the mark stays out as well.
    m_deleteMarkContainer->removeFromSuperview();
    if (View* parent = superview()) parent->insertSubviewAbove(m_deleteMarkContainer, this);
}

void epubSpringboardElement::singleTap()
{
    auto grid = springboardView();
    // While editing, a tile without a grid ignores taps too, since there is nobody to ask for
    // permission.
    if (m_editing && !(grid && grid->allowsSelectionDuringEditing())) return;
    m_selectionView->setHidden(false);
    // The delayed blocks hold the tile weakly, so they neither prolong its life nor touch it once
    // it is gone.
    std::weak_ptr<View> weak = weak_from_this();
    fnd::RunLoop::main().perform(
        [weak] {
            auto tile = std::static_pointer_cast<epubSpringboardElement>(weak.lock());
            if (!tile) return;
            if (auto view = tile->springboardView()) view->elementTaped(*tile);
        },
        kTapReportDelay);
    // Scheduled apart from the report, so the highlight goes away even if the tile has left its
    // grid by then.
    fnd::RunLoop::main().perform(
        [weak] {
            if (auto tile = std::static_pointer_cast<epubSpringboardElement>(weak.lock())) tile->hideSelection();
        },
        kSelectionShownFor);
}

void epubSpringboardElement::longTap(ui::GestureRecognizer& recognizer)
{
    auto grid = springboardView();
    if (!grid) return;
    switch (recognizer.state()) {
    case ui::GestureRecognizerState::Began: {
        const gfx::Point touch = recognizer.locationInView(this);
        // Remembers how far from the tile's centre the finger landed, so the tile doesn't jump
        // under it. A 140 by 110 tile pressed at (100, 30) gives (30, -25); a later touch at (300,
        // 200) in the grid then reports (270, 225) as the centre.
        m_touchCorrection = { touch.x - bounds().width() * 0.5, touch.y - bounds().height() * 0.5 };
        grid->elementPressed(*this);
        break;
    }
    case ui::GestureRecognizerState::Changed: {
        // Measured in the grid, because the tile itself moves during the drag and its own
        // coordinates would shift with it.
        const gfx::Point touch = recognizer.locationInView(grid.get());
        grid->elementMoved(*this, { touch.x - m_touchCorrection.x, touch.y - m_touchCorrection.y });
        break;
    }
    // A press the system takes away ends the drag as a lift does, so the grid scrolls again.
    case ui::GestureRecognizerState::Recognized:
    case ui::GestureRecognizerState::Cancelled:
        grid->elementReleased(*this);
        break;
    default:
        break;
    }
}

void epubSpringboardElement::deleteMarkTaped(ui::GestureRecognizer& recognizer)
{
    if (recognizer.state() != ui::GestureRecognizerState::Recognized) return;
    if (auto grid = springboardView()) grid->deleteMarkTapped(*this);
}

} // namespace lumentra
