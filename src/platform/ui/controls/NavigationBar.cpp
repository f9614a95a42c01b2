/*
 * Shows the top navigation item as a bar: a title or title view in the middle, and a button or
 * custom view at either side. A change to an item or its buttons arrives through a handler set by
 * watch and only marks the buttons stale. The next layoutSubviews rebuilds them from the items
 * before it places anything, so several changes before a layout cost one rebuild. Widths are
 * settled for the buttons first, and the title gets what they leave. drawRect paints just the
 * background, since the rest are subviews.
 */
#include "ui/controls/NavigationBar.h"

#include <algorithm>
#include <cmath>

#include "graphics/BitmapContext.h"
#include "text/Font.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/core/Device.h"
#include "ui/core/ImageDrawing.h"
#include "ui/controls/Label.h"
#include "ui/core/Layer.h"
#include "ui/core/SystemText.h"
#include "ui/controls/NavigationItem.h"
#include "ui/core/TextDrawing.h"

namespace lumentra::ui {

namespace {

constexpr double kRegularHeight = 44;
constexpr double kCompactHeight = 32;
constexpr double kEdgeMargin = 5;
constexpr double kButtonPadding = 10;
constexpr double kMinButtonWidth = 44;
constexpr double kTitleGap = 8;

struct BarColors {
    gfx::Color fill;
    gfx::Color bottomLine;
    gfx::Color button;
    gfx::Color buttonPressed;
    gfx::Color buttonBorder;
};

BarColors colorsFor(BarStyle style)
{
    if (style == BarStyle::Default)
        return { { 0.42, 0.52, 0.65 }, { 0.18, 0.22, 0.28 }, { 0.33, 0.42, 0.56 }, { 0.22, 0.29, 0.40 },
            { 0.18, 0.22, 0.30 } };
    // Only the fill turns translucent; the buttons and lines keep their full strength.
    const double alpha = style == BarStyle::BlackTranslucent ? 0.7 : 1;
    return { gfx::Color::withWhite(0.1, alpha), gfx::Color::blackColor(), gfx::Color::withWhite(0.25),
        gfx::Color::withWhite(0.12), gfx::Color::withWhite(0.04) };
}

constexpr gfx::Color kDoneButton { 0.17, 0.42, 0.85 };
constexpr gfx::Color kDoneButtonPressed { 0.10, 0.30, 0.68 };
constexpr gfx::Color kDoneButtonBorder { 0.08, 0.22, 0.50 };

// The back button's arrow: a "‹" in white, drawn once per scale.
gfx::ImageRef backArrow(double scale)
{
    static gfx::ImageRef arrows[3];
    // Slots follow the scale: anything below 2 shares slot 1, anything from 2 up shares slot 2,
    // and slot 0 stays empty.
    const int slot = scale >= 2 ? 2 : 1;
    if (!arrows[slot]) {
        const txt::FontRef font = boldSystemFontOfSize(20);
        // Tall enough for a whole line of the font, or nothing is drawn.
        const gfx::Size size(10, 24);
        auto context = beginImageContext(size, slot);
        // Nothing is cached on failure, so the next call tries again.
        if (!context) return nullptr;
        context->setFillColor(gfx::Color::whiteColor());
        drawInRect(*context, "\u2039", { 0, 0, size.width + 2, size.height }, font, TextAlignment::Left);
        arrows[slot] = gfx::Image::withContext(*context, slot);
    }
    return arrows[slot];
}

} // namespace

NavigationBar::NavigationBar(const gfx::Rect& frame)
    : View(frame)
    , m_titleLabel(std::make_shared<Label>())
{
    // A label starts opaque white, which would hide the bar behind the title.
    m_titleLabel->setBackgroundColor(std::nullopt);
    m_titleLabel->setTextColor(gfx::Color::whiteColor());
    m_titleLabel->setShadowColor(gfx::Color::blackColor().withAlpha(0.45));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    addSubview(m_titleLabel);
}

NavigationBar::~NavigationBar()
{
    watch(m_top.get(), false);
    watch(m_back.get(), false);
}

// The compact height is below kRegularHeight, which is also what makes layoutSubviews choose the
// smaller buttons and title font.
double NavigationBar::preferredHeight()
{
    const Device& device = Device::currentDevice();
    return device.userInterfaceIdiom() == UserInterfaceIdiom::Phone && isLandscape(device.orientation())
        ? kCompactHeight
        : kRegularHeight;
}

void NavigationBar::setBarStyle(BarStyle style)
{
    if (style == m_style) return;
    m_style = style;
    // The style's colours are fixed in each button when it is made, so a new style needs new
    // buttons, not just a redraw.
    itemsChanged();
    setNeedsDisplay();
}

// The tint replaces only the fill in drawRect, so the buttons can stay as they are.
void NavigationBar::setTintColor(std::optional<gfx::Color> color)
{
    m_tintColor = color;
    setNeedsDisplay();
}

void NavigationBar::setItems(std::shared_ptr<NavigationItem> top, std::shared_ptr<NavigationItem> back)
{
    // The old items must let go of their handlers before the pointers are replaced, or their later
    // changes would still reach this bar. Passing an item already shown is fine: it is watched
    // again below.
    watch(m_top.get(), false);
    watch(m_back.get(), false);
    m_top = std::move(top);
    m_back = std::move(back);
    watch(m_top.get(), true);
    watch(m_back.get(), true);
    itemsChanged();
}

// With `on` false the handler stays empty, which clears the one set before. The bar must already
// be owned by a shared_ptr when watching starts; otherwise the weak reference is empty and changes
// go unnoticed.
void NavigationBar::watch(NavigationItem* item, bool on)
{
    if (!item) return;
    // Weak: an item (or a button an item no longer holds) may outlive the bar and change later.
    std::function<void()> handler;
    if (on) {
        handler = [weak = weak_from_this()] {
            if (auto bar = weak.lock()) static_cast<NavigationBar&>(*bar).itemsChanged();
        };
    }
    item->setChangeHandler(handler);
    for (const auto& button : { item->leftBarButtonItem(), item->rightBarButtonItem(), item->backBarButtonItem() })
        if (button) button->setChangeHandler(handler);
}

void NavigationBar::itemsChanged()
{
    // An item's buttons may have been replaced: watch the new ones.
    watch(m_top.get(), true);
    watch(m_back.get(), true);
    m_buttonsStale = true;
    setNeedsLayout();
}

// The button is a snapshot of the item's title, style and enabled flag. Later changes to the item
// show only through a rebuild. A back button never takes the Done colours.
std::shared_ptr<Button> NavigationBar::makeItemButton(const BarButtonItem& item, BarStyle style, bool back)
{
    const BarColors colors = colorsFor(style);
    const bool done = item.style() == BarButtonItemStyle::Done && !back;
    auto button = std::make_shared<Button>(ButtonType::Custom);
    button->setTitle(item.title());
    button->setTitleFont(boldSystemFontOfSize(12));
    button->setBackgroundColorForState(done ? kDoneButton : colors.button, ControlStateNormal);
    button->setBackgroundColorForState(done ? kDoneButtonPressed : colors.buttonPressed, ControlStateHighlighted);
    button->setEnabled(item.isEnabled());
    button->layer().setCornerRadius(5);
    button->layer().setBorderWidth(1);
    button->layer().setBorderColor(done ? kDoneButtonBorder : colors.buttonBorder);
    if (back) button->setImage(backArrow(Device::currentDevice().scale()));
    return button;
}

void NavigationBar::rebuildButtons()
{
    m_buttonsStale = false;
    for (auto* button : { &m_leftButton, &m_rightButton }) {
        if (*button) (*button)->removeFromSuperview();
        button->reset();
    }
    for (auto* view : { &m_leftCustom, &m_rightCustom, &m_titleView }) {
        // A custom view may have been moved to another parent since it was added here; removing it
        // then would take it away from its new place.
        if (*view && (*view)->superview() == this) (*view)->removeFromSuperview();
        view->reset();
    }
    if (!m_top) return;
    if (m_top->titleView()) {
        m_titleView = m_top->titleView();
        addSubview(m_titleView);
    }
    // The left side goes to the first that applies: the item's custom view, its button, or a back
    // button if there is a back item and the top item does not hide it.
    if (const auto& left = m_top->leftBarButtonItem(); left && left->customView()) {
        m_leftCustom = left->customView();
    } else if (left) {
        m_leftButton = makeItemButton(*left, m_style);
        // The button does not keep the item alive; once the item is gone a tap does nothing.
        std::weak_ptr<BarButtonItem> weak = left;
        m_leftButton->addTarget(ControlEventTouchUpInside, [weak](Control&) {
            if (auto item = weak.lock()) item->perform();
        });
    } else if (m_back && !m_top->hidesBackButton()) {
        const auto& custom = m_back->backBarButtonItem();
        // The title comes from the back item's own back button if it has one, else from the back
        // item's title, else from the system's word for "Back".
        const std::string title = custom ? custom->title() : m_back->title().empty() ? systemText("Back") : m_back->title();
        // This temporary item only carries the title and style to makeItemButton. Its null action
        // does not matter, because the tap runs m_backAction, looked up at the time of the tap.
        m_leftButton = makeItemButton(BarButtonItem(title, BarButtonItemStyle::Bordered, nullptr), m_style, true);
        m_leftButton->addTarget(ControlEventTouchUpInside, [this](Control&) {
            if (m_backAction) m_backAction();
        });
    }
    if (const auto& right = m_top->rightBarButtonItem(); right && right->customView()) {
        m_rightCustom = right->customView();
    } else if (right) {
        m_rightButton = makeItemButton(*right, m_style);
        std::weak_ptr<BarButtonItem> weak = right;
        m_rightButton->addTarget(ControlEventTouchUpInside, [weak](Control&) {
            if (auto item = weak.lock()) item->perform();
        });
    }
    // The casts give all four pointers one type for the list. At most one of the button and custom
    // view is set on each side.
    for (const auto& view : { std::static_pointer_cast<View>(m_leftButton),
             std::static_pointer_cast<View>(m_rightButton), m_leftCustom, m_rightCustom })
        if (view) addSubview(view);
}

void NavigationBar::layoutSubviews()
{
    // Must come first: everything below measures and places the views that the rebuild creates.
    if (m_buttonsStale) rebuildButtons();
    const gfx::Rect b = bounds();
    const bool compact = b.height() < kRegularHeight;
    const double buttonHeight = compact ? 24 : 30;
    // A bar 44 high puts its 30-point buttons at y 7; one 32 high puts its 24-point buttons at y
    // 4.
    const double buttonY = std::round((b.height() - buttonHeight) / 2);
    // A button takes at most a third of the bar, so that a title keeps the middle. Without a title the middle is
    // free: a button may take what the other leaves, and is cut short only when both together do not fit.
    const std::string title = m_top ? m_top->title() : std::string();
    const bool titled = m_titleView || !title.empty();
    const double third = std::floor(b.width() / 3);
    // For a bar 320 wide this is 320 - 10 - 8 = 302, and a third is 106.
    const double room = std::max(kMinButtonWidth, b.width() - 2 * kEdgeMargin - kTitleGap);
    auto naturalWidth = [&](const Button* button) {
        if (!button) return 0.0;
        const double image = button->imageForState(ControlStateNormal) ? 14 : 0;
        const gfx::Size text = sizeWithFont(button->titleForState(ControlStateNormal), button->titleFont(),
            { 1e6, buttonHeight }, 1, LineBreakMode::TailTruncation);
        // A text 30.2 wide beside the arrow needs 30.2 + 14 + 20, rounded up to 65; a very short
        // title still gets 44.
        return std::max(kMinButtonWidth, std::ceil(text.width + image + 2 * kButtonPadding));
    };
    double leftWidth = naturalWidth(m_leftButton.get()), rightWidth = naturalWidth(m_rightButton.get());
    if (titled) {
        leftWidth = std::min(leftWidth, third);
        rightWidth = std::min(rightWidth, third);
    } else if (leftWidth + rightWidth > room) {
        // The narrower keeps its width when it can (up to half the room); the wider is cut to the rest.
        if (leftWidth <= rightWidth) {
            // With 302 of room, natural widths of 100 and 250 become 100 and 202, while 200 and
            // 250 become 151 each.
            leftWidth = std::min(leftWidth, std::max(third, room / 2));
            rightWidth = std::max(kMinButtonWidth, room - leftWidth);
        } else {
            rightWidth = std::min(rightWidth, std::max(third, room / 2));
            leftWidth = std::max(kMinButtonWidth, room - rightWidth);
        }
    }
    double leftEnd = 0, rightStart = b.width();
    if (m_leftButton) {
        m_leftButton->setFrame({ kEdgeMargin, buttonY, leftWidth, buttonHeight });
        leftEnd = kEdgeMargin + leftWidth;
    }
    if (m_rightButton) {
        m_rightButton->setFrame({ b.width() - kEdgeMargin - rightWidth, buttonY, rightWidth, buttonHeight });
        rightStart = b.width() - kEdgeMargin - rightWidth;
    }
    // Views shown for items keep their size, centred in the bar's height.
    auto centredY = [&](const View& view) { return std::round((b.height() - view.frame().height()) / 2); };
    if (m_leftCustom) {
        const gfx::Rect f = m_leftCustom->frame();
        m_leftCustom->setFrame({ kEdgeMargin, centredY(*m_leftCustom), f.width(), f.height() });
        leftEnd = kEdgeMargin + f.width();
    }
    if (m_rightCustom) {
        const gfx::Rect f = m_rightCustom->frame();
        m_rightCustom->setFrame(
            { b.width() - kEdgeMargin - f.width(), centredY(*m_rightCustom), f.width(), f.height() });
        rightStart = b.width() - kEdgeMargin - f.width();
    }
    m_titleLabel->setHidden(m_titleView != nullptr);
    if (m_titleView) {
        const gfx::Rect f = m_titleView->frame();
        m_titleView->setFrame(
            { std::round((b.width() - f.width()) / 2), centredY(*m_titleView), f.width(), f.height() });
        // The label is hidden here, so its text and frame can wait until a layout without a title
        // view.
        return;
    }
    // The title is centred on the bar. One too wide for the room the wider button leaves on both sides moves
    // off the centre as far as the buttons allow, and is cut short only when the whole space between them is
    // not enough.
    const txt::FontRef font = boldSystemFontOfSize(compact ? 16 : 20);
    // `to` is never less than `from`, even when the buttons meet. The width below is thus never
    // negative and the bounds given to std::clamp stay in order, as it requires.
    const double from = leftEnd + kTitleGap, to = std::max(from, rightStart - kTitleGap);
    const double side = std::max(leftEnd, b.width() - rightStart) + kTitleGap;
    double width = std::max(0.0, b.width() - 2 * side), x = side;
    // On a bar 320 wide with leftEnd at 105 and nothing on the right, `from` is 113, `to` is 312
    // and the centred width is 94. A title needing 150 gets it at x 113, since the centred 85
    // would run into the button; one needing 250 is cut to 199.
    if (const double needed = sizeWithFont(title, font, { 1e6, b.height() }, 1, LineBreakMode::TailTruncation).width;
        needed > width) {
        width = std::min(needed, to - from);
        x = std::clamp((b.width() - width) / 2, from, to - width);
    }
    m_titleLabel->setFont(font);
    m_titleLabel->setText(title);
    m_titleLabel->setFrame({ x, 0, width, b.height() });
}

void NavigationBar::drawRect(gfx::BitmapContext& context, const gfx::Rect& rect)
{
    const BarColors colors = colorsFor(m_style);
    const gfx::Rect b = bounds();
    context.setFillColor(m_tintColor ? *m_tintColor : colors.fill);
    context.fillRect(b);
    // The light top line and the dark bottom line go over the fill, so they must be drawn after
    // it. Both follow the bar style even when a tint is set.
    context.setFillColor(gfx::Color::withWhite(1, m_style == BarStyle::Default ? 0.25 : 0.1));
    context.fillRect({ b.x(), b.y(), b.width(), 1 });
    context.setFillColor(colors.bottomLine);
    context.fillRect({ b.x(), b.maxY() - 1, b.width(), 1 });
}

} // namespace lumentra::ui
