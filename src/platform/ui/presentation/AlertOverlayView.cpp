/*
 * Builds the picture of one alert and lays it out. The constructor puts the alert's texts into
 * labels, makes a button for each index and takes in the added views; it does not keep the alert.
 * layoutSubviews() measures the texts, limits the message to the room the window leaves, walks a
 * running y down the panel and centres the result, starting afresh on each pass. A tap passes on
 * just its index, so the order of m_buttons has to match the alert's.
 */
#include "ui/presentation/AlertOverlayView.h"

#include <algorithm>
#include <cmath>

#include "text/Font.h"
#include "ui/presentation/AlertCenter.h"
#include "ui/presentation/AlertView.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/core/Layer.h"
#include "ui/core/TextDrawing.h"

namespace lumentra::ui {

namespace {

constexpr double kPanelWidth = 284;
constexpr double kPadding = 16;
constexpr double kButtonHeight = 43;
constexpr double kButtonGap = 8;
constexpr double kScreenMargin = 20;

constexpr gfx::Color kPanelColor { 0.10, 0.17, 0.33, 0.94 };
constexpr gfx::Color kDimming { 0, 0, 0, 0.4 };

std::shared_ptr<Label> makeLabel(const std::string& text, const txt::FontRef& font)
{
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(font);
    label->setTextColor(gfx::Color::whiteColor());
    label->setBackgroundColor(std::nullopt);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    return label;
}

double lineHeightOf(const txt::FontRef& font)
{
    return std::ceil(font->ascent() + font->descent() + font->leading());
}

} // namespace

AlertOverlayView::AlertOverlayView(const AlertView& alert, const gfx::Rect& frame)
    : View(frame)
    , m_panel(std::make_shared<View>())
    , m_title(makeLabel(alert.title(), boldSystemFontOfSize(18)))
    , m_message(makeLabel(alert.message(), systemFontOfSize(16)))
    , m_hasCancelButton(alert.cancelButtonIndex() >= 0)
{
    setBackgroundColor(kDimming);
    setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    m_panel->setBackgroundColor(kPanelColor);
    m_panel->layer().setCornerRadius(10);
    m_panel->layer().setBorderWidth(2);
    m_panel->layer().setBorderColor(gfx::Color::withWhite(1, 0.85));
    addSubview(m_panel);
    m_panel->addSubview(m_title);
    m_panel->addSubview(m_message);
    for (int i = 0; i < alert.numberOfButtons(); ++i) {
        // Without a cancel button the index is -1, which no i equals, so every button gets the
        // lighter look.
        const bool cancel = i == alert.cancelButtonIndex();
        auto button = std::make_shared<Button>(ButtonType::Custom);
        button->setTitle(alert.buttonTitleAtIndex(i));
        button->setTitleFont(boldSystemFontOfSize(17));
        button->setBackgroundColorForState(gfx::Color::withWhite(cancel ? 0 : 1, cancel ? 0.25 : 0.18));
        button->setBackgroundColorForState(gfx::Color::withWhite(1, 0.45), ControlStateHighlighted);
        button->layer().setCornerRadius(6);
        button->layer().setBorderWidth(1);
        button->layer().setBorderColor(gfx::Color::withWhite(1, 0.35));
        button->addTarget(
            ControlEventTouchUpInside, [i](Control&) { AlertCenter::defaultCenter().pressButtonAtIndex(i); });
        m_panel->addSubview(button);
        m_buttons.push_back(std::move(button));
    }
    // The alert's own views lie over its texts, where the title's blank lines leave room for them.
    for (const auto& view : alert.subviews()) {
        m_panel->addSubview(view);
        m_added.push_back(view);
    }
}

const std::string& AlertOverlayView::title() const
{
    return m_title->text();
}

const std::string& AlertOverlayView::message() const
{
    return m_message->text();
}

std::vector<std::string> AlertOverlayView::buttonTitles() const
{
    std::vector<std::string> titles;
    for (const auto& button : m_buttons) titles.push_back(button->titleForState(ControlStateNormal));
    return titles;
}

void AlertOverlayView::layoutSubviews()
{
    const gfx::Rect b = bounds();
    const double inner = kPanelWidth - 2 * kPadding;
    const bool sideBySide = m_buttons.size() == 2;
    const size_t rows = sideBySide ? 1 : m_buttons.size();
    // Zero rows are handled apart because rows is unsigned and rows - 1 would wrap to a huge count
    // of gaps. Three stacked buttons take 3 * 43 + 2 * 8 = 145.
    const double buttonsHeight = rows ? rows * kButtonHeight + (rows - 1) * kButtonGap : 0;

    const gfx::Size titleSize = m_title->sizeThatFits({ inner, 0 });
    const double titleHeight = m_title->text().empty() ? 0 : titleSize.height;
    // The message takes what the screen leaves; the lines beyond that end in "…".
    const double maxPanel = std::max(0.0, b.height() - 2 * kScreenMargin);
    // Everything but the message, in the same pieces the y walk below adds up, so a gap changed
    // here has to change there too. A 22-point title and one row of buttons give 16 + 22 + 6 + 14
    // + 43 + 16 = 117.
    const double fixed = kPadding + titleHeight + (titleHeight > 0 ? 6 : 0) + 14 + buttonsHeight + kPadding;
    const double line = lineHeightOf(m_message->font());
    // In a window 480 high maxPanel is 440; with 117 fixed and 20-point lines, 323 / 20 leaves 16
    // whole lines. The lower bound of 1 also keeps a negative result from being converted to
    // size_t.
    const size_t lineRoom = size_t(std::max(1.0, std::floor((maxPanel - fixed) / line)));
    // An earlier pass may have left a limit, so it is lifted before the full height is measured.
    m_message->setNumberOfLines(0);
    double messageHeight = m_message->text().empty() ? 0 : m_message->sizeThatFits({ inner, 0 }).height;
    if (messageHeight > lineRoom * line) {
        m_message->setNumberOfLines(lineRoom);
        messageHeight = lineRoom * line;
    }

    double y = kPadding;
    m_title->setFrame({ kPadding, y, inner, titleHeight });
    y += titleHeight + (titleHeight > 0 ? 6 : 0);
    m_message->setFrame({ kPadding, y, inner, messageHeight });
    y += messageHeight + 14;
    if (sideBySide) {
        // (252 - 10) / 2 = 121, so the second button starts at 147 and ends at 268, 16 short of
        // the panel's edge.
        const double width = (inner - 10) / 2;
        m_buttons[0]->setFrame({ kPadding, y, width, kButtonHeight });
        m_buttons[1]->setFrame({ kPadding + width + 10, y, width, kButtonHeight });
        y += kButtonHeight;
    } else {
        // The others in order, then the cancel button.
        std::vector<Button*> order;
        // A cancel button sits at index 0: Cancel, A, B are stacked as A, B, Cancel. Only the
        // positions change; m_buttons keeps the index order.
        for (size_t i = m_hasCancelButton ? 1 : 0; i < m_buttons.size(); ++i) order.push_back(m_buttons[i].get());
        if (m_hasCancelButton && !m_buttons.empty()) order.push_back(m_buttons[0].get());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i]->setFrame({ kPadding, y, inner, kButtonHeight });
            y += kButtonHeight + (i + 1 < order.size() ? kButtonGap : 0);
        }
    }
    // The box holds every view the alert added, however few lines its texts left for them.
    double height = y + kPadding;
    // These views keep their own frames and the panel grows instead: one that ends at 200 makes it
    // at least 216 high.
    for (const auto& view : m_added) height = std::max(height, view->frame().maxY() + kPadding);
    m_panel->setFrame(
        { std::round((b.width() - kPanelWidth) / 2), std::round((b.height() - height) / 2), kPanelWidth, height });
}

} // namespace lumentra::ui
