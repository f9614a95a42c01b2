#include "reader/marks/EMChapterCell.h"

#include <algorithm>
#include <string_view>

#include "foundation/Bundle.h"
#include "graphics/Image.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/core/TextDrawing.h"

namespace lumentra {

namespace {

// A title as one line: an indented source (an FB2 section title over several lines) would start with a blank
// line and show as nothing but an ellipsis.
std::string oneLine(std::string_view title)
{
    std::string out;
    bool space = false;
    for (const char c : title) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

} // namespace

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
    showTitle();
}

void EMChapterCell::setTitle(std::string_view title, int level)
{
    m_title = oneLine(title);
    m_level = std::max(0, level);
    showTitle();
    setNeedsLayout();
}

void EMChapterCell::showTitle()
{
    if (!m_title) return;
    constexpr const char* kLevelIndent = "    ";
    // Measured before a letter: spaces that end a text take no width.
    const txt::FontRef& font = textLabel().font();
    const double levelWidth
        = ui::sizeWithFont(std::string(kLevelIndent) + "x", font).width - ui::sizeWithFont("x", font).width;
    const double room = textLabel().frame().width() / 2;
    int levels = m_level;
    // Before its first layout the label has no width yet: the row is laid out again before it is shown.
    if (levelWidth > 0 && room > 0) levels = std::min(levels, int(room / levelWidth));
    std::string text;
    for (int i = 0; i < levels; ++i) text += kLevelIndent;
    textLabel().setText(text + *m_title);
}

void EMChapterCell::setHighlighted(bool highlighted, bool animated)
{
    if (m_darkLayer && selectionStyle() != ui::TableViewCellSelectionStyle::None) m_darkLayer->setHidden(highlighted);
    ui::TableViewCell::setHighlighted(highlighted, animated);
}

} // namespace lumentra
