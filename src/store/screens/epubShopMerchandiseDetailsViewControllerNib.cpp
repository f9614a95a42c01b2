/*
 * Builds the item screen's views in code and returns them in a struct of shared pointers; the
 * screen's loadView copies these into its outlets and installs the root as its view.
 */
#include "store/screens/epubShopMerchandiseDetailsViewControllerNib.h"

#include "ui/core/TextDrawing.h"

namespace lumentra {

epubShopMerchandiseDetailsViewControllerNib epubShopMerchandiseDetailsViewControllerNib::load()
{
    epubShopMerchandiseDetailsViewControllerNib nib;
    nib.root = std::make_shared<ui::View>(gfx::Rect(0, 0, 320, 416));
    nib.root->setBackgroundColor(gfx::Color::whiteColor());
    nib.root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);

    // The square ends at 10 + 140 = 150, and another 10 points of gap give the 160 where the
    // column starts. layOutTitleColumn places the column by kMargin and kColumnBesidePicture, so
    // these literals have to change together with those constants.
    nib.bookThumb = std::make_shared<UIProportionalImageView>(gfx::Rect(10, 10, 140, 140));
    nib.root->addSubview(nib.bookThumb);

    nib.bookName = std::make_shared<ui::Label>(gfx::Rect(160, 10, 150, 44));
    nib.bookName->setFont(ui::boldSystemFontOfSize(17));
    nib.bookName->setNumberOfLines(2);
    nib.bookName->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    nib.root->addSubview(nib.bookName);

    nib.author = std::make_shared<ui::Label>(gfx::Rect(160, 58, 150, 21));
    nib.author->setFont(ui::systemFontOfSize(14));
    nib.author->setTextColor(gfx::Color { 0.33, 0.33, 0.33 });
    nib.author->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    nib.root->addSubview(nib.author);

    nib.buyButton = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect, gfx::Rect(160, 110, 150, 37));
    nib.buyButton->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    nib.root->addSubview(nib.buyButton);

    // The bar and the button share one place and both start visible; fillView hides one of them.
    // Their middles match: 110 + 37 / 2 and, for a bar 9 points high, 124 + 9 / 2 both give 128.5.
    nib.progressView = std::make_shared<ui::ProgressView>();
    nib.progressView->setFrame({ 160, 124, 150, ui::ProgressView::kDefaultHeight });
    nib.progressView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    nib.root->addSubview(nib.progressView);

    nib.bookDescription = std::make_shared<ui::TextView>(gfx::Rect(10, 160, 300, 246));
    nib.bookDescription->setEditable(false);
    nib.bookDescription->setFont(ui::systemFontOfSize(14));
    nib.bookDescription->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    nib.root->addSubview(nib.bookDescription);
    return nib;
}

} // namespace lumentra
