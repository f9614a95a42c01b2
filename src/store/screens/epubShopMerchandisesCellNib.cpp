/*
 * Builds one row of the item list, connecting the cell's outlets as it adds the views to the
 * content view.
 */
#include "store/screens/epubShopMerchandisesCellNib.h"

#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/core/TextDrawing.h"

namespace lumentra {

std::shared_ptr<epubShopMerchandisesCell> epubShopMerchandisesCellNib::load()
{
    auto cell = std::make_shared<epubShopMerchandisesCell>();
    cell->setFrame({ 0, 0, 320, kRowHeight });
    // The content view gets its 320-point width before the labels go in, so their flexible widths
    // keep the right margin laid out here: 320 - 58 - 254 = 8.
    ui::View& content = cell->contentView();
    content.setFrame(cell->bounds());

    cell->thumb = std::make_shared<ui::ImageView>(gfx::Rect(6, 5, 44, 56));
    content.addSubview(cell->thumb);

    // The texts start at 6 + 44 + 8 = 58, the same place updateThumb computes from the picture's
    // right edge and kTextGap.
    cell->authorAndName = std::make_shared<ui::Label>(gfx::Rect(58, 6, 254, 20));
    cell->authorAndName->setFont(ui::boldSystemFontOfSize(15));
    cell->authorAndName->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    content.addSubview(cell->authorAndName);

    cell->shortDescription = std::make_shared<ui::Label>(gfx::Rect(58, 27, 254, 34));
    cell->shortDescription->setFont(ui::systemFontOfSize(12));
    cell->shortDescription->setTextColor(gfx::Color { 0.4, 0.4, 0.4 });
    cell->shortDescription->setNumberOfLines(2);
    cell->shortDescription->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    content.addSubview(cell->shortDescription);
    return cell;
}

} // namespace lumentra
