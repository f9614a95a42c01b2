#pragma once
// A row of the contents list. Made with the reuse identifier "DarkRow" it carries a dark layer (the bundle
// image "darkCellLayer.png") behind its content, stretching in width, hidden while the row is highlighted;
// other rows carry none and let the list's background show through. Always 44 points high.
#include <memory>
#include <string>

#include "reader/marks/EMAnyContentsCell.h"
#include "ui/TableViewCell.h"

namespace lumentra {

namespace ui {
class ImageView;
}

class EMChapterCell : public ui::TableViewCell, public EMAnyContentsCell {
public:
    static constexpr const char* kDarkRowIdentifier = "DarkRow";
    static constexpr double kHeight = 44;

    explicit EMChapterCell(std::string reuseIdentifier);
    ~EMChapterCell() override;

    // Null for a row without the layer.
    ui::ImageView* darkLayer() const { return m_darkLayer.get(); }

    void setHighlighted(bool highlighted, bool animated = false) override;
    double height() const override { return kHeight; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> m_darkLayer;
};

} // namespace lumentra
