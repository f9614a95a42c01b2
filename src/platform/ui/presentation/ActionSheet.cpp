/*
 * Builds a sheet of buttons over a view and carries a press to its delegate. Titles and button
 * controls sit in two parallel lists, and a position in them is the index that styling, layout,
 * press handler and delegate share; buttons are only appended, so an index stays good. The cancel,
 * destructive and first-other roles are remembered indexes, -1 for none. A press, or on a tablet a
 * tap outside the panel, goes to the delegate and then to the dismissal. Having a superview is
 * what counts as showing, and several methods test it.
 */
#include "ui/presentation/ActionSheet.h"

#include <algorithm>
#include <cmath>

#include "text/Font.h"
#include "ui/controls/Button.h"
#include "ui/core/Device.h"
#include "ui/controls/Label.h"
#include "ui/core/Layer.h"
#include "ui/core/TextDrawing.h"
#include "ui/core/Touch.h"

namespace lumentra::ui {

namespace {

constexpr double kPadWidth = 320;
constexpr double kSheetPadding = 20;
constexpr double kSheetButtonHeight = 44;
constexpr double kSheetButtonGap = 8;
// The whole gap above the cancel button, in place of kSheetButtonGap and not added to it.
constexpr double kCancelGap = 16;

constexpr gfx::Color kSheetDimming { 0, 0, 0, 0.4 };
constexpr gfx::Color kSheetPanelColor { 0.12, 0.13, 0.16, 0.94 };
constexpr gfx::Color kButtonColor { 0.93, 0.93, 0.95, 1 };
constexpr gfx::Color kButtonPressed { 0.62, 0.70, 0.86, 1 };
constexpr gfx::Color kDestructiveColor { 0.86, 0.17, 0.15, 1 };
constexpr gfx::Color kCancelColor { 0.30, 0.31, 0.35, 1 };

bool isPad()
{
    return Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

} // namespace

std::shared_ptr<ActionSheet> ActionSheet::create(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
    std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
    std::vector<std::string> otherButtonTitles)
{
    // The sheet must be owned by a shared_ptr from the start, because showing, pressing and
    // dismissing call shared_from_this.
    return std::make_shared<ActionSheet>(Passkey {}, std::move(title), std::move(delegate),
        std::move(cancelButtonTitle), std::move(destructiveButtonTitle), std::move(otherButtonTitles));
}

ActionSheet::ActionSheet(Passkey, std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
    std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
    std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title))
    , m_delegate(std::move(delegate))
    , m_panel(std::make_shared<View>())
    , m_titleLabel(std::make_shared<Label>())
{
    // Each role's index is set before its addButton call, since that call styles the button by its
    // role. With a destructive button, two others and a cancel button, the indexes are 0, 1 and 2,
    // and 3; firstOther is 1.
    if (destructiveButtonTitle) {
        m_destructiveButtonIndex = 0;
        addButton(std::move(*destructiveButtonTitle));
    }
    if (!otherButtonTitles.empty()) m_firstOtherButtonIndex = numberOfButtons();
    for (auto& other : otherButtonTitles) addButton(std::move(other));
    if (cancelButtonTitle) {
        m_cancelButtonIndex = numberOfButtons();
        addButton(std::move(*cancelButtonTitle));
    }

    setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    m_panel->setBackgroundColor(kSheetPanelColor);
    addSubview(m_panel);
    m_titleLabel->setText(m_title);
    m_titleLabel->setFont(systemFontOfSize(14));
    m_titleLabel->setTextColor(gfx::Color::withWhite(0.85, 1));
    m_titleLabel->setBackgroundColor(std::nullopt);
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setNumberOfLines(2);
    m_panel->addSubview(m_titleLabel);
    // addButton leaves the panel alone, so buttons made here are put in now, and
    // addButtonWithTitle puts in its own.
    for (const auto& button : m_buttons) m_panel->addSubview(button);
}

void ActionSheet::addButton(std::string title)
{
    const int i = numberOfButtons();
    m_buttonTitles.push_back(std::move(title));
    auto button = std::make_shared<Button>(ButtonType::Custom);
    button->setTitle(m_buttonTitles.back());
    button->setTitleFont(boldSystemFontOfSize(18));
    button->setBackgroundColorForState(kButtonPressed, ControlStateHighlighted);
    button->layer().setCornerRadius(8);
    // Captures a plain `this`: the sheet owns its buttons, and a shared_ptr held by the handler
    // would be a cycle that keeps the sheet alive for good.
    button->addTarget(ControlEventTouchUpInside, [this, i](Control&) { buttonPressed(i); });
    m_buttons.push_back(std::move(button));
    // Must follow the push_back calls, as styleButton ignores an index that is not yet in the
    // lists.
    styleButton(i);
}

void ActionSheet::styleButton(int index)
{
    // Lets the setters pass -1 for a role that was unset before or is unset now.
    if (index < 0 || index >= numberOfButtons()) return;
    const bool destructive = index == m_destructiveButtonIndex;
    const bool cancel = index == m_cancelButtonIndex;
    Button& button = *m_buttons[size_t(index)];
    button.setTitleColor(destructive || cancel ? gfx::Color::whiteColor() : gfx::Color::blackColor());
    // When one button holds both roles, the destructive colour wins.
    button.setBackgroundColorForState(destructive ? kDestructiveColor : cancel ? kCancelColor : kButtonColor);
}

int ActionSheet::addButtonWithTitle(std::string title)
{
    addButton(std::move(title));
    const int index = numberOfButtons() - 1;
    // Only fills an unset role: a sheet created with just a cancel button at 0 gets first-other 1
    // from the first button added, and later ones leave it at 1.
    if (m_firstOtherButtonIndex < 0) m_firstOtherButtonIndex = index;
    m_panel->addSubview(m_buttons.back());
    setNeedsLayout();
    return index;
}

void ActionSheet::setCancelButtonIndex(int index)
{
    const int previous = m_cancelButtonIndex;
    m_cancelButtonIndex = index >= 0 && index < numberOfButtons() ? index : -1;
    // The old holder goes back to its plain look and the new one takes the role's. The layout is
    // redone because the wider gap moves with the cancel button.
    styleButton(previous);
    styleButton(m_cancelButtonIndex);
    setNeedsLayout();
}

void ActionSheet::setDestructiveButtonIndex(int index)
{
    const int previous = m_destructiveButtonIndex;
    m_destructiveButtonIndex = index >= 0 && index < numberOfButtons() ? index : -1;
    // No new layout is needed, as this role changes colours and not positions.
    styleButton(previous);
    styleButton(m_destructiveButtonIndex);
}

std::string ActionSheet::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < numberOfButtons() ? m_buttonTitles[size_t(index)] : std::string();
}

void ActionSheet::showInView(View& view)
{
    // Leaving the old superview may drop the last other hold on the sheet, so this one keeps it
    // alive until the new view has it.
    std::shared_ptr<View> keep = shared_from_this();
    if (superview()) removeFromSuperview();
    setFrame(view.bounds());
    setBackgroundColor(isPad() ? std::nullopt : std::optional<gfx::Color>(kSheetDimming));
    m_panel->layer().setCornerRadius(isPad() ? 10 : 0);
    view.addSubview(keep);
    setNeedsLayout();
}

void ActionSheet::dismissWithClickedButtonIndex(int, bool)
{
    // Makes a second close harmless: when the delegate closes the sheet itself, the call that
    // follows in buttonPressed ends here. The base method uses neither argument and removes the
    // sheet at once.
    if (!superview()) return;
    std::shared_ptr<View> keep = shared_from_this();
    removeFromSuperview();
}

void ActionSheet::buttonPressed(int index)
{
    // A press that arrives after the sheet is closed must not reach the delegate a second time.
    if (!superview()) return;
    // The delegate may let the last hold on the sheet go (closing it); the sheet lives to the end of the call.
    std::shared_ptr<View> keep = shared_from_this();
    // A delegate that is gone is skipped, and the sheet still closes. The index is -1 when a tap
    // outside comes in with no cancel button set.
    if (auto delegate = m_delegate.lock()) delegate->actionSheetClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!isPad() || touches.empty()) return;
    // Taken in the panel's own coordinates, which is why it is tested against the panel's bounds
    // and not its frame. Only the first touch decides.
    const gfx::Point at = touches.front()->locationInView(m_panel.get());
    if (!m_panel->bounds().contains(at)) buttonPressed(m_cancelButtonIndex);
}

void ActionSheet::layoutSubviews()
{
    const gfx::Rect b = bounds();
    const double width = isPad() ? std::min(kPadWidth, b.width()) : b.width();
    const double inner = width - 2 * kSheetPadding;
    const double titleHeight = m_title.empty() ? 0 : m_titleLabel->sizeThatFits({ inner, 0 }).height;
    // With a title 17 high, the label starts at 14 and the first button at 14 + 17 + 12 = 43.
    // Without one, the two halves of the padding put the first button at 20.
    double y = kSheetPadding / 2 + (titleHeight > 0 ? 4 : 0);
    m_titleLabel->setFrame({ kSheetPadding, y, inner, titleHeight });
    y += titleHeight + (titleHeight > 0 ? 12 : kSheetPadding / 2);
    for (int i = 0; i < numberOfButtons(); ++i) {
        // The step before has already added the usual 8, so 8 more makes 16. A cancel button at
        // index 0 has nothing above it to be set apart from.
        if (i == m_cancelButtonIndex && i > 0) y += kCancelGap - kSheetButtonGap;
        m_buttons[size_t(i)]->setFrame({ kSheetPadding, y, inner, kSheetButtonHeight });
        y += kSheetButtonHeight + kSheetButtonGap;
    }
    // Takes off the gap added after the last button. Untitled with one button and a cancel button:
    // tops at 20 and 80, y ends at 132, and the height is 132 - 8 + 20 = 144.
    const double height = y - kSheetButtonGap + kSheetPadding;
    // Rounded so the panel starts on a whole unit: in a width of 1024 it is (1024 - 320) / 2 =
    // 352, and on a phone 0.
    const double x = std::round((b.width() - width) / 2);
    m_panel->setFrame({ x, isPad() ? std::round((b.height() - height) / 2) : b.height() - height, width, height });
}

} // namespace lumentra::ui
