#pragma once
// A form row's cell: its label at the left (as wide as the form's label column) and, by the row's kind, a text
// field, a switch or the chosen option's text at the right. A value given before the control exists is kept and
// shown once it does. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "share/ui/SHRFormFieldSettings.h"
#include "ui/controls/TableViewCell.h"

namespace lumentra {

namespace ui {
class Switch;
class TextField;
} // namespace ui
class SHRFormController;

class SHRFormFieldCell : public ui::TableViewCell {
public:
    explicit SHRFormFieldCell(std::string reuseIdentifier);
    ~SHRFormFieldCell() override;

    const std::optional<SHRFormFieldSettings>& settings() const { return m_settings; }
    void setSettings(SHRFormFieldSettings settings);
    double labelWidth() const { return m_labelWidth; }
    void setLabelWidth(double width);
    // Not kept alive.
    SHRFormController* form() const { return m_form; }
    void setForm(SHRFormController* form) { m_form = form; }

    // Made on first use.
    ui::TextField& textField();
    bool hasTextField() const { return m_textField != nullptr; }
    // Made by the first layout of a switch row; null before and for other rows.
    ui::Switch* toggle() const { return m_toggle.get(); }

    void setValue(const std::optional<std::string>& value);
    // The text field's text, the switch as "1"/"0", or a choice row's chosen text.
    std::optional<std::string> getValue() const;

    void layoutSubviews() override;
    void setSelected(bool selected, bool animated = false) override;

private:
    // The text field's frame in the content view: after the label column, centred, 2 points down.
    gfx::Rect fieldFrame() const;

    std::optional<SHRFormFieldSettings> m_settings;
    double m_labelWidth = 0;
    std::shared_ptr<ui::TextField> m_textField;
    std::shared_ptr<ui::Switch> m_toggle;
    std::optional<std::string> m_tmpValue;
    SHRFormController* m_form = nullptr;
};

// The cell the forms make, so that an application can restyle it.
class SHRCustomFormFieldCell : public SHRFormFieldCell {
public:
    using SHRFormFieldCell::SHRFormFieldCell;
};

} // namespace lumentra
