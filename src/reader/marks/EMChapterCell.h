#pragma once
// A row of the contents list. Made with the reuse identifier "DarkRow" it carries a dark layer (the bundle
// image "darkCellLayer.png") behind its content, stretching in width, hidden while the row is highlighted;
// other rows carry none and let the list's background show through. Always 44 points high.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "reader/marks/EMAnyContentsCell.h"
#include "ui/controls/TableViewCell.h"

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

    // The label reads `title` (its white space folded into single spaces, as one line) after four spaces for each
    // nesting `level`; deeper levels indent no further once the indent would take half the label's width, so that
    // a deep title still shows.
    void setTitle(std::string_view title, int level);

    void setHighlighted(bool highlighted, bool animated = false) override;
    double height() const override { return kHeight; }
    void layoutSubviews() override;

private:
    void showTitle();

    std::shared_ptr<ui::ImageView> m_darkLayer;
    std::optional<std::string> m_title; // none until set: the label keeps whatever text it was given
    int m_level = 0;
};

} // namespace lumentra
