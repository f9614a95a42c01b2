/*
 * Wires a text field, a background view and an optional cancel button into one bar, and turns the
 * controls' events into delegate calls. The field holds the text and the keyboard state, so the
 * accessors simply ask it and the bar keeps no copy. Whether the cancel button exists is the only
 * record of it being shown; adding or removing it asks for layout, which then shares out the
 * width.
 */
#include "ui/controls/SearchBar.h"

#include <cmath>
#include <utility>

#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/SearchBarDelegate.h"
#include "ui/textinput/TextField.h"

namespace lumentra::ui {

namespace {
constexpr gfx::Color kDefaultTint { 0.69, 0.74, 0.80 };
constexpr double kSearchBarMargin = 6;
constexpr double kFieldHeight = 30;
} // namespace

SearchBar::SearchBar(const gfx::Rect& frame)
    : View(frame)
    , m_background(std::make_shared<View>())
    , m_field(std::make_shared<TextField>())
{
    // Added before the field, so it lies beneath it. layoutSubviews never places the background:
    // the flexible mask keeps it filling the bar as the bar resizes.
    m_background->setBackgroundColor(kDefaultTint);
    m_background->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    m_background->setFrame(bounds());
    addSubview(m_background);
    m_field->setBorderStyle(TextBorderStyle::RoundedRect);
    m_field->setLeftInset(4);
    addSubview(m_field);
    // The handlers read m_delegate when the event fires, so a delegate set or cleared later takes
    // effect without registering again.
    m_field->addTarget(ControlEventEditingDidBegin, [this](Control&) {
        if (m_delegate) m_delegate->searchBarTextDidBeginEditing(*this);
    });
    m_field->addTarget(ControlEventEditingDidEnd, [this](Control&) {
        if (m_delegate) m_delegate->searchBarTextDidEndEditing(*this);
    });
    m_field->addTarget(ControlEventEditingChanged, [this](Control&) {
        if (m_delegate) m_delegate->searchBarTextDidChange(*this, m_field->text());
    });
    m_field->addTarget(ControlEventEditingDidEndOnExit, [this](Control&) {
        if (m_delegate) m_delegate->searchBarSearchButtonClicked(*this);
    });
}

SearchBar::~SearchBar() = default;

std::string SearchBar::text() const
{
    return m_field->text();
}

void SearchBar::setText(std::string text)
{
    m_field->setText(std::move(text));
}

std::string SearchBar::placeholder() const
{
    return m_field->placeholder();
}

void SearchBar::setPlaceholder(std::string placeholder)
{
    m_field->setPlaceholder(std::move(placeholder));
}

void SearchBar::setTintColor(std::optional<gfx::Color> color)
{
    m_tint = color;
    m_background->setBackgroundColor(color ? *color : kDefaultTint);
    // The button's look is chosen only when it is made, so a shown button is taken away and built
    // anew to match the tint.
    if (m_cancelButton) {
        setShowsCancelButton(false, false);
        setShowsCancelButton(true, false);
    }
}

void SearchBar::setShowsCancelButton(bool shows, bool)
{
    // Asking for the state the bar is already in changes nothing, so a second button is never
    // added.
    if (shows == showsCancelButton()) return;
    if (!shows) {
        // The member is emptied first, so showsCancelButton() already answers false while the
        // button is being removed.
        std::exchange(m_cancelButton, nullptr)->removeFromSuperview();
    } else {
        // Channels adding up to less than 0.6 count as dark: 0.1 each gives 0.3 and the black
        // look. With no tint set the default look is used.
        const bool dark = m_tint && m_tint->red + m_tint->green + m_tint->blue < 0.6;
        m_cancelButton = NavigationBar::makeItemButton(
            BarButtonItem(BarButtonSystemItem::Cancel, nullptr), dark ? BarStyle::Black : BarStyle::Default);
        m_cancelButton->addTarget(ControlEventTouchUpInside, [this](Control&) {
            if (m_delegate) m_delegate->searchBarCancelButtonClicked(*this);
        });
        addSubview(m_cancelButton);
    }
    setNeedsLayout();
}

bool SearchBar::isEditing() const
{
    return m_field->isFirstResponder();
}

bool SearchBar::beginEditing()
{
    return m_field->becomeFirstResponder();
}

void SearchBar::resignEditing()
{
    m_field->resignFirstResponder();
}

void SearchBar::layoutSubviews()
{
    const gfx::Rect b = bounds();
    const double y = std::round((b.height() - kFieldHeight) / 2);
    double right = b.width() - kSearchBarMargin;
    if (m_cancelButton) {
        const double width = 64;
        m_cancelButton->setFrame({ right - width, y, width, kFieldHeight });
        // In a 320 by 44 bar the button spans 250 to 314 and the field 6 to 244, leaving a margin
        // of 6 between them; without the button the field reaches 314. Both start at y = 7.
        right -= width + kSearchBarMargin;
    }
    m_field->setFrame({ kSearchBarMargin, y, std::max(0.0, right - kSearchBarMargin), kFieldHeight });
}

} // namespace lumentra::ui
