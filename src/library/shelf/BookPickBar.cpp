#include "library/shelf/BookPickBar.h"

#include <algorithm>

#include "foundation/Bundle.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Label.h"
#include "ui/core/TextDrawing.h"

namespace lumentra {

namespace {

// Room kept on either side of the caption: Cancel stands on the right, and the caption stays centred on the bar.
constexpr double kCancelRoom = 90;
constexpr double kMaxCaptionWidth = 400;

} // namespace

BookPickBar::BookPickBar(double width, std::function<void()> cancel)
    : ui::Toolbar(gfx::Rect(0, 0, width, kHeight))
    , m_caption(std::make_shared<ui::Label>())
{
    setBarStyle(ui::BarStyle::Black);
    setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleBottomMargin);
    m_caption->setNumberOfLines(2);
    m_caption->setTextAlignment(ui::TextAlignment::Center);
    m_caption->setTextColor(gfx::Color::whiteColor());
    m_caption->setFont(ui::boldSystemFontOfSize(16));
    m_caption->setBackgroundColor(std::nullopt);
    m_caption->setText(fnd::localizedString("STRING_SPRINGBOARD_PICK_MODE_TITLE"));
    auto flexibleSpace
        = [] { return std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace, nullptr); };
    // The system's Cancel, as the springboard's pick bar has it, so that both shelves name it alike in every language.
    auto cancelItem = std::make_shared<ui::BarButtonItem>(
        ui::BarButtonSystemItem::Cancel, [cancel = std::move(cancel)](ui::BarButtonItem&) {
            if (cancel) cancel();
        });
    // A space as wide as Cancel's room on the left keeps the caption in the bar's middle.
    auto balance = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FixedSpace, nullptr);
    balance->setWidth(kCancelRoom - 6);
    setItems({ balance, flexibleSpace(), std::make_shared<ui::BarButtonItem>(m_caption), flexibleSpace(), cancelItem });
}

void BookPickBar::layoutSubviews()
{
    const double width = std::clamp(bounds().width() - 2 * kCancelRoom, 0.0, kMaxCaptionWidth);
    m_caption->setFrame({ 0, 0, width, kHeight });
    ui::Toolbar::layoutSubviews();
}

} // namespace lumentra
