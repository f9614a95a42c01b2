#pragma once
// The item screen's interface file, "epubShopMerchandiseDetailsViewController", as a builder: a white root view of
// 320 × 416 points that follows its container. The thumbnail (10, 10, 100, 140) sits at the top left; beside it,
// following the width, the book's name in bold (120, 10, 190, 44), the author (120, 58, 190, 21), and the action
// button (120, 110, 190, 37) with the progress bar over its middle (120, 124, 190, 9); the description fills the
// rest (10, 160, 300, 246), following width and height, to be read, not edited.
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
