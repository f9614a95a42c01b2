#include "shell/settings/BoolTableViewCell.h"

#include "engine/book/ScreenScale.h"
#include "ui/controls/Switch.h"

namespace lumentra {

BoolTableViewCell::BoolTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{
    m_switcher = std::make_shared<ui::Switch>(gfx::Rect(tabletFlag() ? 190 : 200, 8, 90, 27));
    m_switcher->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
    addSubview(m_switcher);
}

} // namespace lumentra
