#pragma once
// A row of a category's item list: the item's thumbnail, "author, name" and its description. Made from its
// interface file (epubShopMerchandisesCellNib) with the reuse identifier kReuseIdentifier; it shows the thumbnail
// as soon as the catalog has saved it. Without a thumbnail the texts start where the picture would, over the
// row's whole width. Main thread only.
#include <memory>

#include "foundation/NotificationCenter.h"
#include "ui/controls/TableViewCell.h"

namespace lumentra {

namespace ui {
class ImageView;
class Label;
} // namespace ui

class epubShopMerchandise;

class epubShopMerchandisesCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "MerchandiseRow";
    // Between the picture and the texts beside it.
    static constexpr double kTextGap = 8;

    epubShopMerchandisesCell();
    ~epubShopMerchandisesCell() override;

    const std::shared_ptr<epubShopMerchandise>& merchandise() const { return m_merchandise; }
    // Shows the item (the same item again changes nothing) and follows its thumbnail.
    void setMerchandise(std::shared_ptr<epubShopMerchandise> merchandise);
    // Shows the item's thumbnail as the catalog has it now, and lays the texts out beside it or in its place.
    void updateThumb();

    // The outlets; the interface file connects them.
    std::shared_ptr<ui::ImageView> thumb;
    std::shared_ptr<ui::Label> authorAndName;
    std::shared_ptr<ui::Label> shortDescription;

private:
    std::shared_ptr<epubShopMerchandise> m_merchandise;
    fnd::ScopedObserver m_thumbObserver;
};

} // namespace lumentra
