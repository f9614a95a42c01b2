/*
 * Builds the reading screen's view tree in code, choosing the tablet or phone size by name and
 * leaving all three pointers null for another name.
 */
#include "reader/nib/EMBookViewControllerNib.h"

namespace lumentra {

namespace {

constexpr uint32_t kFillsSuperview = ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight;

} // namespace

EMBookViewControllerNib EMBookViewControllerNib::load(const std::string& name)
{
    gfx::Size size;
    if (name == kPadName)
        size = { 768, 1004 };
    else if (name == kPhoneName)
        size = { 320, 460 };
    else
        return {};
    // The children are placed in the root's own coordinates, so they start at 0 although the root
    // sits 20 points down.
    const gfx::Rect bounds { { 0, 0 }, size };
    EMBookViewControllerNib nib;
    nib.root = std::make_shared<ui::View>(gfx::Rect { { 0, 20 }, size });
    nib.root->setAutoresizingMask(kFillsSuperview);
    nib.root->setBackgroundColor(gfx::Color::blackColor());
    nib.containerView = std::make_shared<ui::View>(bounds);
    nib.containerView->setAutoresizingMask(kFillsSuperview);
    nib.overlayingView = std::make_shared<ui::View>(bounds);
    nib.overlayingView->setAutoresizingMask(kFillsSuperview);
    nib.overlayingView->setBackgroundColor(std::nullopt);
    nib.overlayingView->setOpaque(false);
    nib.overlayingView->setHidden(true);
    nib.root->addSubview(nib.containerView);
    // Added last, so that it lies in front of the container once it is shown.
    nib.root->addSubview(nib.overlayingView);
    return nib;
}

} // namespace lumentra
