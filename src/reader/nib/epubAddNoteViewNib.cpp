/*
 * Builds the note editor's views in code at their starting frames, with small helpers for the
 * captions and swatches that share a look. The autoresizing masks set here decide how the views
 * follow later size changes, and the clipping lets the controller fold a container away.
 */
#include "reader/nib/epubAddNoteViewNib.h"

#include "foundation/Bundle.h"
#include "graphics/Image.h"
#include "ui/core/TextDrawing.h"

namespace lumentra {

namespace {

// With both margins flexible and the width fixed, a view keeps its size and shifts as its
// container widens.
constexpr uint32_t kFlexibleMargins = ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin;

// Null when the bundle has no such file, which leaves the image view without a picture.
gfx::ImageRef bundleImage(const std::string& name)
{
    const std::string path = fnd::Bundle::main().pathForResource(name, "");
    return path.empty() ? nullptr : gfx::Image::contentsOfFile(path);
}

std::shared_ptr<ui::Label> caption(const std::string& key)
{
    auto label = std::make_shared<ui::Label>(gfx::Rect(20, 8, 280, 21));
    label->setText(fnd::localizedString(key));
    label->setFont(ui::boldSystemFontOfSize(15));
    label->setBackgroundColor(std::nullopt);
    label->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    return label;
}

std::shared_ptr<ui::ImageView> swatch(const std::string& image, double x)
{
    auto view = std::make_shared<ui::ImageView>(gfx::Rect(x, 50, 44, 44));
    view->setImage(bundleImage(image));
    view->setAutoresizingMask(kFlexibleMargins);
    return view;
}

} // namespace

epubAddNoteViewNib epubAddNoteViewNib::load()
{
    epubAddNoteViewNib nib;
    nib.root = std::make_shared<ui::View>(gfx::Rect(0, 0, 320, 416));
    nib.root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    nib.root->setBackgroundColor(gfx::Color::whiteColor());

    nib.topContainer = std::make_shared<ui::View>(gfx::Rect(0, 0, 320, 110));
    nib.topContainer->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    // Folding sets this container's height to 0 while the swatches keep their frames; clipping is
    // what hides them then.
    nib.topContainer->setClipsToBounds(true);
    nib.colorDescription = caption("STRING_NOTE_COLOR");
    nib.topContainer->addSubview(nib.colorDescription);
    // This is the frame around the green swatch, 10 points wider on each side, matching the
    // controller's default choice.
    nib.selection = std::make_shared<ui::ImageView>(gfx::Rect(48, 40, 64, 64));
    nib.selection->setImage(bundleImage("noteColorSelection.png"));
    nib.selection->setAutoresizingMask(kFlexibleMargins);
    nib.topContainer->addSubview(nib.selection);
    // The row is centred in 320 points: 58 on the left, and 320 - 218 - 44 = 58 on the right.
    nib.green = swatch("noteColorGreen.png", 58);
    nib.red = swatch("noteColorRed.png", 138);
    nib.orange = swatch("noteColorOrange.png", 218);
    for (const auto& view : { nib.green, nib.red, nib.orange }) nib.topContainer->addSubview(view);

    nib.bottomContainer = std::make_shared<ui::View>(gfx::Rect(0, 110, 320, 306));
    nib.bottomContainer->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    nib.bottomContainer->setClipsToBounds(true);
    nib.textDescription = caption("STRING_NOTE_TEXT");
    nib.bottomContainer->addSubview(nib.textDescription);
    // The caption ends at 8 + 21 = 29, so the text starts 8 points below it; the height of 257
    // leaves 12 points at the bottom.
    nib.textView = std::make_shared<ui::TextView>(gfx::Rect(20, 37, 280, 306 - 37 - 12));
    nib.textView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    nib.textView->setFont(ui::systemFontOfSize(16));
    nib.bottomContainer->addSubview(nib.textView);

    nib.root->addSubview(nib.topContainer);
    nib.root->addSubview(nib.bottomContainer);
    return nib;
}

} // namespace lumentra
