#include "reader/marks/EMChapterCell.h"

#include "foundation/Bundle.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"

namespace lumentra {

EMChapterCell::EMChapterCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    if (this->reuseIdentifier() != kDarkRowIdentifier) {
        // The list's background (the book's colour) shows through.
        setBackgroundColor(std::nullopt);
        setOpaque(false);
        return;
    }
    const std::string path = fnd::Bundle::main().pathForResource("darkCellLayer.png", "");
    m_darkLayer = std::make_shared<ui::ImageView>(gfx::Rect(0, 0, contentView().bounds().width(), kHeight));
    if (!path.empty()) m_darkLayer->setImage(gfx::Image::contentsOfFile(path));
    m_darkLayer->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    contentView().addSubview(m_darkLayer);
    contentView().sendSubviewToBack(m_darkLayer.get());
    setOpaque(true);
}

EMChapterCell::~EMChapterCell() = default;

void EMChapterCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    if (m_darkLayer) {
        const gfx::Rect content = contentView().bounds();
        m_darkLayer->setFrame({ 0, 0, content.width(), kHeight });
    }
}

void EMChapterCell::setHighlighted(bool highlighted, bool animated)
{
    if (m_darkLayer && selectionStyle() != ui::TableViewCellSelectionStyle::None) m_darkLayer->setHidden(highlighted);
    ui::TableViewCell::setHighlighted(highlighted, animated);
}

} // namespace lumentra
