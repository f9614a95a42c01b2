#pragma once
// The note editor's interface file, "epubAddNoteView", as a builder: a root view of 320 × 416 points holding two
// containers that follow its width. The top one (0, 0, 320, 110) holds the colour caption and the green, red
// and orange swatches (44 × 44 points each, 80 apart, centred) with the selection frame behind them; the bottom
// one (0, 110, 320, 306), following the root's height too, holds the text caption and the text view, which
// fills the container under its caption. The swatches and the frame are the bundle's "noteColorGreen.png",
// "noteColorRed.png", "noteColorOrange.png" and "noteColorSelection.png".
#include <memory>

#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/textinput/TextView.h"
#include "ui/core/View.h"

namespace lumentra {

struct epubAddNoteViewNib {
    static constexpr const char* kName = "epubAddNoteView";

    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::View> topContainer;
    std::shared_ptr<ui::View> bottomContainer;
    std::shared_ptr<ui::Label> colorDescription;
    std::shared_ptr<ui::ImageView> green;
    std::shared_ptr<ui::ImageView> red;
    std::shared_ptr<ui::ImageView> orange;
    std::shared_ptr<ui::ImageView> selection;
    std::shared_ptr<ui::Label> textDescription;
    std::shared_ptr<ui::TextView> textView;

    static epubAddNoteViewNib load();
};

} // namespace lumentra
