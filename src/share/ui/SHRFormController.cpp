/*
 * Shows sections of row settings as a table and gathers what the user enters. A row's value lives
 * either in its visible cell or in m_values under the row's key: cells that leave the screen or
 * are reused hand theirs over through keepValue, and valueToShow supplies the value when a row
 * gets a cell. formValuesForSection asks the visible cells first and the map second. The right bar
 * button and the return key both end in the validate callback, while saving and closing wait for
 * saveForm. addSection does not reload the table, so sections belong in place before it is shown.
 */
#include "share/ui/SHRFormController.h"

#include <algorithm>

#include "share/core/SHRConfiguration.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRFormFieldCell.h"
#include "share/ui/SHRFormOptionController.h"
#include "text/StringDrawing.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationItem.h"

namespace lumentra {

namespace {
constexpr double kLabelFontSize = 17;

fnd::Value setting(const char* key)
{
    return SHRConfiguration::sharedInstance().configurationValue(key);
}

// The configured colour "<prefix>Red/Green/Blue" (0 to 255 each); none when its red is -1.
std::optional<gfx::Color> configuredColor(const std::string& prefix)
{
    // Red is read first because it doubles as the marker for "not configured"; at -1 the other two
    // channels are not looked up.
    const double red = setting((prefix + "Red").c_str()).asDouble();
    if (red == -1) return std::nullopt;
    // Channels are scaled to the range 0 to 1, so a configured 51 becomes 0.2 and 255 becomes 1.
    // The colour is opaque.
    return gfx::Color(red / 255, setting((prefix + "Green").c_str()).asDouble() / 255,
        setting((prefix + "Blue").c_str()).asDouble() / 255, 1);
}
} // namespace

SHRFormController::SHRFormController(
    ui::TableViewStyle style, std::optional<std::string> title, std::string rightButtonTitle)
    : ui::TableViewController(style)
{
    if (title) setTitle(*title);
    ui::NavigationItem& item = navigationItem();
    // The bar's items live no longer than this controller's navigation item.
    item.setLeftBarButtonItem(
        std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Cancel, [this](ui::BarButtonItem&) { cancel(); }));
    item.setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        std::move(rightButtonTitle), ui::BarButtonItemStyle::Done, [this](ui::BarButtonItem&) { validateForm(); }));
}

SHRFormController::~SHRFormController() = default;

// Needs a form already owned by a shared_ptr, so it cannot be used from the constructor. The weak
// result lets text fields report here without keeping the form alive.
std::weak_ptr<ui::TextFieldDelegate> SHRFormController::textFieldDelegate()
{
    return std::static_pointer_cast<SHRFormController>(shared_from_this());
}

void SHRFormController::addSection(
    std::vector<SHRFormFieldSettings> rows, std::optional<std::string> header, std::optional<std::string> footer)
{
    m_sections.push_back({ std::move(rows), std::move(header), std::move(footer) });
    // The label column is measured once, from the first section; later sections are laid out with
    // the same width. With placeholders the width stays 0.
    if (setting("usePlaceholders").asBool() || m_sections.size() != 1) return;
    const txt::FontRef font = txt::boldSystemFontOfSize(kLabelFontSize);
    double widest = 0;
    // The comparison relies on the order of the type constants: types after
    // SHRFormFieldTypePassword do not widen the column. Labels 62 and 80 points wide give a column
    // of 80; the huge size limit keeps a label from wrapping while it is measured.
    for (const SHRFormFieldSettings& row : m_sections.front().rows)
        if (row.type <= SHRFormFieldTypePassword)
            widest = std::max(widest, txt::sizeWithFont(row.labelText, font, { 1e6, 1e6 }).width);
    m_labelWidth = widest;
}

// Returns null for an index path outside the sections. The pointer leads into m_sections, so it
// must not be kept across addSection.
const SHRFormFieldSettings* SHRFormController::rowAt(ui::IndexPath indexPath) const
{
    if (indexPath.section < 0 || size_t(indexPath.section) >= m_sections.size()) return nullptr;
    const auto& rows = m_sections[size_t(indexPath.section)].rows;
    if (indexPath.row < 0 || size_t(indexPath.row) >= rows.size()) return nullptr;
    return &rows[size_t(indexPath.row)];
}

std::map<std::string, std::string> SHRFormController::formValuesForSection(int section)
{
    std::map<std::string, std::string> result;
    if (section < 0 || size_t(section) >= m_sections.size()) return result;
    const auto& rows = m_sections[size_t(section)].rows;
    for (size_t r = 0; r < rows.size(); ++r) {
        const SHRFormFieldSettings& row = rows[r];
        // Without a loaded view there are no cells to ask, and the values come from the map or the
        // start values.
        auto* cell = isViewLoaded()
            ? dynamic_cast<SHRFormFieldCell*>(tableView().cellForRowAtIndexPath({ section, int(r) }))
            : nullptr;
        // A cell counts only if it currently holds this row's settings; otherwise the value of
        // another row could be filed under this key.
        if (cell && cell->settings() && cell->settings()->key == row.key) {
            if (auto value = cell->getValue()) {
                // A picker still showing its start text has no choice made and is left out: with
                // the start "None", the text "None" gives no entry and "Holiday" gives one. The
                // row is finished either way, so the map is not consulted for it.
                if (!(row.type == SHRFormFieldTypeOptionPicker && value == row.start)) result[row.key] = *value;
                continue;
            }
        }
        if (auto kept = m_values.find(row.key); kept != m_values.end()) result[row.key] = kept->second;
        // A row never shown has its start value.
        else if (!cell && row.start && row.type != SHRFormFieldTypeOptionPicker)
            result[row.key] = *row.start;
    }
    return result;
}

// A missing value leaves the earlier one alone, and a row without a key has no place in the map.
// An empty string is stored, so a field the user cleared does not return to its start value.
void SHRFormController::keepValue(const SHRFormFieldSettings& settings, const std::optional<std::string>& value)
{
    if (!settings.key.empty() && value) m_values[settings.key] = *value;
}

// A kept value wins over everything else. Next, a picker with chosen indexes shows the texts of
// those options; a missing "curIndexes" counts as "-1", none chosen, and gives the start text. A
// row with neither a kept nor a start value shows nothing.
std::optional<std::string> SHRFormController::valueToShow(const SHRFormFieldSettings& settings) const
{
    if (auto kept = m_values.find(settings.key); kept != m_values.end()) return kept->second;
    if (!settings.start) return std::nullopt;
    if (settings.type == SHRFormFieldTypeOptionPicker) {
        const fnd::Value* indexes = settings.optionPickerInfo.find("curIndexes");
        const std::string chosen = indexes ? indexes->asString() : "-1";
        if (chosen != "-1") return settings.optionPickerValueForIndexes(chosen);
    }
    return settings.start;
}

void SHRFormController::validateForm()
{
    // Editing ends before validation. This may call textFieldDidEndEditing and clear
    // m_activeField, so the pointer is not used afterwards.
    if (m_activeField) m_activeField->resignFirstResponder();
    // The callback is copied before the call, so it stays alive even if it replaces the member or
    // lets go of the form.
    if (auto validate = validateSelector) validate(*this);
}

void SHRFormController::saveForm()
{
    // Closing can release the last owner of the form; this reference holds it until the method
    // returns. The save callback runs before closing, while the cells can still be read.
    auto keep = shared_from_this();
    if (auto save = saveSelector) save(*this);
    close();
}

void SHRFormController::cancel()
{
    // The cancel callback receives the form after it was closed, so the form has to be held across
    // both steps.
    auto keep = shared_from_this();
    close();
    if (auto cancelled = cancelSelector) cancelled(*this);
}

void SHRFormController::close()
{
    // The presenter hides whatever it currently shows; the form does not name itself.
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
}

bool SHRFormController::textFieldShouldReturn(ui::TextField&)
{
    validateForm();
    return true;
}

void SHRFormController::textFieldDidBeginEditing(ui::TextField& field)
{
    m_activeField = &field;
}

void SHRFormController::textFieldDidEndEditing(ui::TextField& field)
{
    // When focus moves from one field to another, the new field may begin before the old one ends.
    // The comparison keeps that late end from clearing the new field.
    if (m_activeField == &field) m_activeField = nullptr;
}

void SHRFormController::viewDidLoad()
{
    ui::TableViewController::viewDidLoad();
    if (auto ground = configuredColor("formBgColor")) tableView().setBackgroundColor(*ground);
}

void SHRFormController::viewDidAppear(bool animated)
{
    ui::TableViewController::viewDidAppear(animated);
    // Selecting the first row passes the focus to its text field through the cell's setSelected.
    // The checks matter because the index path 0, 0 must exist.
    if (m_autoSelect && !m_sections.empty() && !m_sections.front().rows.empty())
        tableView().selectRowAtIndexPath(ui::IndexPath { 0, 0 }, false);
}

void SHRFormController::viewDidDisappear(bool animated)
{
    ui::TableViewController::viewDidDisappear(animated);
    // Pushing the option picker also makes this view disappear, but the navigation controller then
    // still has a top controller. Only an emptied one means that the form was dismissed.
    if (auto* navigation = navigationController(); navigation && !navigation->topViewController())
        SHR::currentHelper().viewWasDismissed(this);
}

int SHRFormController::numberOfSectionsInTableView(ui::TableView&)
{
    return int(m_sections.size());
}

int SHRFormController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    return section >= 0 && size_t(section) < m_sections.size() ? int(m_sections[size_t(section)].rows.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> SHRFormController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    const SHRFormFieldSettings* row = rowAt(indexPath);
    const bool choice = row && row->type == SHRFormFieldTypeOptionPicker;
    // Choice rows and field rows are reused from separate pools, so a cell that served as a picker
    // row does not come back as a text row.
    const std::string identifier = choice ? "OptionCell" : "Cell";
    auto cell = std::dynamic_pointer_cast<SHRFormFieldCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = std::make_shared<SHRCustomFormFieldCell>(identifier);
        // The form has to be known before the value is set, because a text field takes its
        // delegate from the form at the moment it is created.
        cell->setForm(this);
        if (auto color = configuredColor("formFontColor")) cell->textLabel().setTextColor(*color);
    } else if (cell->settings()) {
        // The cell leaves its earlier row: that row's value stays with the form.
        keepValue(*cell->settings(), cell->getValue());
    }
    if (!row) return cell;
    // The order matters: the old value was read under the old settings above, and setValue below
    // picks the control to fill by the new settings' type.
    cell->setSettings(*row);
    // With placeholders the label text moves into the text field, so the label is blanked. A
    // checkbox has no field to carry it and keeps its label.
    if (setting("usePlaceholders").asBool() && !choice) {
        cell->textLabel().setText(row->type == SHRFormFieldTypeCheckbox ? row->labelText : "");
    } else {
        cell->setLabelWidth(m_labelWidth);
        cell->textLabel().setText(row->labelText);
    }
    cell->setValue(valueToShow(*row));
    return cell;
}

void SHRFormController::tableViewDidEndDisplayingCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath)
{
    // Saves the value as soon as the cell goes off screen, since formValuesForSection can no
    // longer reach it through the table.
    if (auto* field = dynamic_cast<SHRFormFieldCell*>(&cell); field && field->settings())
        keepValue(*field->settings(), field->getValue());
}

std::string SHRFormController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return section >= 0 && size_t(section) < m_sections.size() ? m_sections[size_t(section)].header.value_or("") : "";
}

std::string SHRFormController::tableViewTitleForFooterInSection(ui::TableView&, int section)
{
    return section >= 0 && size_t(section) < m_sections.size() ? m_sections[size_t(section)].footer.value_or("") : "";
}

void SHRFormController::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath)
{
    const SHRFormFieldSettings* row = rowAt(indexPath);
    if (!row || row->type != SHRFormFieldTypeOptionPicker) return;
    // The picker's answer does not say which row it is for, so the row is remembered here.
    m_pickerRow = indexPath;
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::make_shared<SHRFormOptionController>(*row, this), true);
}

void SHRFormController::optionControllerPickedOption(
    SHRFormOptionController& picker, const std::optional<std::string>& value)
{
    // No value means the picker was cancelled: the row and its kept value stay as they are, and
    // only the pop at the end happens.
    if (value && m_pickerRow) {
        if (const SHRFormFieldSettings* row = rowAt(*m_pickerRow)) {
            if (*value == "-1")
                m_values.erase(row->key);
            else
                m_values[row->key] = *value;
            // The picker's list and choice belong to the row from now on.
            m_sections[size_t(m_pickerRow->section)].rows[size_t(m_pickerRow->row)].optionPickerInfo
                = picker.settings().optionPickerInfo;
        }
        if (isViewLoaded()) tableView().reloadData();
    }
    if (auto* navigation = picker.navigationController()) navigation->popViewControllerAnimated(true);
}

} // namespace lumentra
