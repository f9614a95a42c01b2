#pragma once
// The item row's interface file, "epubShopMerchandisesCell", as a builder: a cell 320 × 66 points whose content
// holds the thumbnail (6, 5, 44, 56) at the left, and after it "author, name" in bold (58, 6, 254, 20) and the
// description in two grey lines (58, 27, 254, 34), both following the cell's width.
#include <memory>

#include "store/screens/epubShopMerchandisesCell.h"

namespace lumentra {

struct epubShopMerchandisesCellNib {
    static constexpr const char* kName = "epubShopMerchandisesCell";
    static constexpr double kRowHeight = 66;

    // A new cell with its outlets connected.
    static std::shared_ptr<epubShopMerchandisesCell> load();
};

} // namespace lumentra
