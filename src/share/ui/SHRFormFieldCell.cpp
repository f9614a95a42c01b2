/*
 * Shows one form row with the control its type calls for: a text field, a switch or the detail
 * label. The value passes through m_tmpValue, because controls are created late, the field on
 * first use and the switch at layout, and take their first content from there. Changed settings
 * only ask for a new layout; layoutSubviews then swaps the controls, which lets a reused cell
 * change type. getValue reads the control if there is one and the stored value otherwise. A caller
 * sets the form first, then the settings, then the value.
 */
#include "share/ui/SHRFormFieldCell.h"

#include <cmath>

#include "share/core/SHRConfiguration.h"
#include "share/ui/SHRFormController.h"
#include "text/StringDrawing.h"
#include "ui/controls/Label.h"
#include "ui/controls/Switch.h"
#include "ui/textinput/TextField.h"

namespace lumentra {

namespace {
constexpr double kFieldHeight = 25;
// Space between the label column and the field. With a label width of 0 it is also the field's
// left margin.
constexpr double kLabelGap = 24;
constexpr double kRightMargin = 10;

bool usePlaceholders()
{
    return SHRConfiguration::sharedInstance().configurationValue("usePlaceholders").asBool();
}

bool isTextRow(int32_t type)
{
    // Decides on layout and focus. setValue and getValue do not ask it; they treat each type other
    // than checkbox and picker as text.
    return type == SHRFormFieldTypeText || type == SHRFormFieldTypeTextNoCorrect || type == SHRFormFieldTypePassword;
}
} // namespace

SHRFormFieldCell::SHRFormFieldCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Value1, std::move(reuseIdentifier))
{
    // A tap puts the caret in the field; the row itself stays unlit, so that the text stays readable.
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

SHRFormFieldCell::~SHRFormFieldCell() = default;

void SHRFormFieldCell::setSettings(SHRFormFieldSettings settings)
{
    m_settings = std::move(settings);
    setNeedsLayout();
}

void SHRFormFieldCell::setLabelWidth(double width)
{
    m_labelWidth = width;
    setNeedsLayout();
}

ui::TextField& SHRFormFieldCell::textField()
{
    if (!m_textField) {
        m_textField = std::make_shared<ui::TextField>(gfx::Rect(0, 0, 0, kFieldHeight));
        m_textField->setFont(txt::systemFontOfSize(17));
        m_textField->setTextColor(gfx::Color::darkGrayColor());
        m_textField->setClearsOnBeginEditing(false);
        m_textField->setReturnKeyType(ui::ReturnKeyType::Done);
        // The delegate is read only here, so a form set after the field exists does not reach it.
        if (m_form) m_textField->setDelegate(m_form->textFieldDelegate());
        // A value set before the field existed is caught up with here.
        if (m_tmpValue) m_textField->setText(*m_tmpValue);
    }
    return *m_textField;
}

gfx::Rect SHRFormFieldCell::fieldFrame() const
{
    const gfx::Rect content = const_cast<SHRFormFieldCell*>(this)->contentView().bounds();
    const double x = m_labelWidth + kLabelGap;
    // In a content area of 300 by 44 with a label width of 80, the field starts at x 104 and y 12
    // (11.5 rounded), and is 186 wide. The width stops at 0 when the label leaves no room.
    const double y = std::round((content.height() - kFieldHeight) / 2 + 2);
    return { x, y, std::max(0.0, content.width() - kRightMargin - kLabelGap - m_labelWidth), kFieldHeight };
}

void SHRFormFieldCell::layoutSubviews()
{
    // The base class goes first because it places the labels, whose frames are adjusted further
    // down.
    ui::TableViewCell::layoutSubviews();
    if (!m_settings) return;
    const int32_t type = m_settings->type;
    const bool placeholders = usePlaceholders();
    if (isTextRow(type)) {
        ui::TextField& field = textField();
        const bool secure = type == SHRFormFieldTypePassword;
        // Set at each layout and not just at creation, since a reused cell can turn from a
        // password row into a plain text row and back.
        field.setSecureTextEntry(secure);
        const bool plain = type == SHRFormFieldTypeText;
        field.setAutocapitalizationType(
            plain ? ui::TextAutocapitalizationType::Sentences : ui::TextAutocapitalizationType::None);
        field.setAutocorrectionType(plain ? ui::TextAutocorrectionType::Default : ui::TextAutocorrectionType::No);
        if (placeholders) field.setPlaceholder(m_settings->labelText);
        if (field.superview() != &contentView()) contentView().addSubview(m_textField);
        field.setFrame(fieldFrame());
        // A switch left from an earlier checkbox row is dropped altogether. In the opposite case
        // below, the text field is only taken out of the view and kept for later.
        if (m_toggle) {
            m_toggle->removeFromSuperview();
            m_toggle.reset();
        }
        textLabel().setHidden(placeholders);
        setAccessoryType(ui::TableViewCellAccessoryType::None);
    } else if (type == SHRFormFieldTypeCheckbox) {
        if (!m_toggle) {
            m_toggle = std::make_shared<ui::Switch>();
            // The value usually arrives before the first layout, so the new switch takes it from
            // m_tmpValue. A missing value differs from "1" and means off.
            m_toggle->setOn(m_tmpValue == "1");
            contentView().addSubview(m_toggle);
        }
        const gfx::Rect content = contentView().bounds();
        const gfx::Size size = ui::Switch::kSize;
        m_toggle->setFrame({ content.width() - size.width - kRightMargin,
            std::round((content.height() - size.height) / 2), size.width, size.height });
        if (m_textField) m_textField->removeFromSuperview();
        textLabel().setHidden(false);
        setAccessoryType(ui::TableViewCellAccessoryType::None);
    } else if (type == SHRFormFieldTypeOptionPicker) {
        setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        // The chosen option takes the place a text field would have, so values line up across the
        // rows.
        if (ui::Label* detail = detailTextLabel()) detail->setFrame(fieldFrame());
        if (m_textField) m_textField->removeFromSuperview();
        textLabel().setHidden(false);
    }
    if (!placeholders || type == SHRFormFieldTypeCheckbox) {
        gfx::Rect label = textLabel().frame();
        // Only widens: with a column of 80, a label of 62 becomes 80 and one of 95 stays 95.
        label.size.width = std::max(label.width(), m_labelWidth);
        textLabel().setFrame(label);
    }
}

void SHRFormFieldCell::setSelected(bool selected, bool animated)
{
    ui::TableViewCell::setSelected(selected, animated);
    // Focus goes only to a field that exists already; for text rows setValue has created it.
    if (!m_textField || !m_settings || !isTextRow(m_settings->type)) return;
    if (selected)
        m_textField->becomeFirstResponder();
    else
        m_textField->resignFirstResponder();
}

void SHRFormFieldCell::setValue(const std::optional<std::string>& value)
{
    // Stored before anything else, because textField() and the next layout fill new controls from
    // it. Without settings this is all that happens.
    m_tmpValue = value;
    if (!m_settings) return;
    switch (m_settings->type) {
    case SHRFormFieldTypeCheckbox:
        if (m_toggle) m_toggle->setOn(value == "1");
        break;
    case SHRFormFieldTypeOptionPicker:
        if (ui::Label* detail = detailTextLabel()) detail->setText(value.value_or(""));
        break;
    default:
        textField().setText(value.value_or(""));
        break;
    }
}

std::optional<std::string> SHRFormFieldCell::getValue() const
{
    if (!m_settings) return std::nullopt;
    switch (m_settings->type) {
    case SHRFormFieldTypeOptionPicker: {
        ui::Label* detail = const_cast<SHRFormFieldCell*>(this)->detailTextLabel();
        // The label's text is returned as shown, even when it is the start text; the form tells
        // the two apart.
        return detail ? std::optional(detail->text()) : std::nullopt;
    }
    case SHRFormFieldTypeCheckbox:
        // Before the first layout there is no switch, and the stored value is reduced to the same
        // two answers: "1" stays "1", another text such as "yes" becomes "0", and no value stays
        // none.
        if (!m_toggle) return m_tmpValue ? std::optional<std::string>(*m_tmpValue == "1" ? "1" : "0") : std::nullopt;
        return m_toggle->isOn() ? "1" : "0";
    default:
        return m_textField ? std::optional(m_textField->text()) : m_tmpValue;
    }
}

} // namespace lumentra
