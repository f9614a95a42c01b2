#pragma once
// The item screen's interface file, "epubShopMerchandiseDetailsViewController", as a builder: a white root view of
// 320 × 416 points that follows its container. The thumbnail's square (10, 10, 140, 140) sits at the top left, so
// that a picture of any shape fits it; beside it, following the width, the book's name in bold (160, 10, 150, 44),
// the author (160, 58, 150, 21), and the action button (160, 110, 150, 37) with the progress bar over its middle
// (160, 124, 150, 9); the description fills the rest (10, 160, 300, 246), following width and height, to be read,
// not edited. (The item screen moves the column across the top when the item has no picture.)
#include <memory>

#include "store/screens/UIProportionalImageView.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/controls/ProgressView.h"
#include "ui/core/View.h"
#include "ui/textinput/TextView.h"

namespace lumentra {

struct epubShopMerchandiseDetailsViewControllerNib {
    static constexpr const char* kName = "epubShopMerchandiseDetailsViewController";
    // The margin about the view's edges, and where the column beside the picture's square begins.
    static constexpr double kMargin = 10;
    static constexpr double kColumnBesidePicture = 160;

    std::shared_ptr<ui::View> root;
    std::shared_ptr<UIProportionalImageView> bookThumb;
    std::shared_ptr<ui::Label> author;
    std::shared_ptr<ui::Label> bookName;
    std::shared_ptr<ui::TextView> bookDescription;
    std::shared_ptr<ui::Button> buyButton;
    std::shared_ptr<ui::ProgressView> progressView;

    static epubShopMerchandiseDetailsViewControllerNib load();
};

} // namespace lumentra
