#pragma once
// A form of labelled rows in a table (text, user name, password, switch and choice rows), with Cancel at the
// left of its bar and the right button that sends the form to its delegate's validate call. A validated form is
// saved (`saveForm`: the save call, then the form closes through the presenter); Cancel closes it and then makes
// the cancel call. Values of rows whose cells have scrolled away, and those the option picker set, are kept, so
// that `formValues` holds every row. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "share/ui/SHRFormFieldSettings.h"
#include "ui/controllers/TableViewController.h"
#include "ui/textinput/TextField.h"

namespace lumentra {

class SHRFormFieldCell;
class SHRFormOptionController;

class SHRFormOptionControllerClient {
public:
    virtual ~SHRFormOptionControllerClient() = default;
    // `value` is the picked option text (several joined by ","), "-1" for none chosen, nothing when cancelled.
    virtual void optionControllerPickedOption(SHRFormOptionController& picker, const std::optional<std::string>& value)
        = 0;
};

struct SHRFormSection {
    std::vector<SHRFormFieldSettings> rows;
    std::optional<std::string> header;
    std::optional<std::string> footer;
};

class SHRFormController : public ui::TableViewController,
                          public ui::TextFieldDelegate,
                          public SHRFormOptionControllerClient {
public:
    using Selector = std::function<void(SHRFormController&)>;

    SHRFormController(ui::TableViewStyle style, std::optional<std::string> title, std::string rightButtonTitle);
    ~SHRFormController() override;

    // Made by the delegate: each is called with the form.
    Selector validateSelector;
    Selector saveSelector;
    Selector cancelSelector;

    void addSection(std::vector<SHRFormFieldSettings> rows, std::optional<std::string> header = std::nullopt,
        std::optional<std::string> footer = std::nullopt);
    const std::vector<SHRFormSection>& sections() const { return m_sections; }
    // Key to value of every row of the section, in row order.
    std::map<std::string, std::string> formValues() { return formValuesForSection(0); }
    std::map<std::string, std::string> formValuesForSection(int section);
    // Values kept for rows whose cells left the screen or that the picker set.
    const std::map<std::string, std::string>& values() const { return m_values; }
    double labelWidth() const { return m_labelWidth; }
    bool autoSelect() const { return m_autoSelect; }
    void setAutoSelect(bool autoSelect) { m_autoSelect = autoSelect; }
    ui::TextField* activeField() const { return m_activeField; }
    void setActiveField(ui::TextField* field) { m_activeField = field; }

    void validateForm();
    void saveForm();
    void cancel();
    void close();

    // The cell keeps the value of the row it leaves (reuse), and asks what to show for a row.
    void keepValue(const SHRFormFieldSettings& settings, const std::optional<std::string>& value);
    std::optional<std::string> valueToShow(const SHRFormFieldSettings& settings) const;
    // What the cells' text fields report to.
    std::weak_ptr<ui::TextFieldDelegate> textFieldDelegate();
    // Return in a field validates the form.
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

    // --- Controller and table
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    int numberOfSectionsInTableView(ui::TableView&) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
        ui::TableView& table, ui::IndexPath indexPath) override;
    std::string tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    std::string tableViewTitleForFooterInSection(ui::TableView&, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    void tableViewDidEndDisplayingCell(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath) override;
    void optionControllerPickedOption(
        SHRFormOptionController& picker, const std::optional<std::string>& value) override;

private:
    const SHRFormFieldSettings* rowAt(ui::IndexPath indexPath) const;

    std::vector<SHRFormSection> m_sections;
    std::map<std::string, std::string> m_values;
    double m_labelWidth = 0;
    ui::TextField* m_activeField = nullptr;
    bool m_autoSelect = false;
    std::optional<ui::IndexPath> m_pickerRow;
};

// The form the sharers make, so that an application can restyle it.
class SHRCustomFormController : public SHRFormController {
public:
    using SHRFormController::SHRFormController;
};

} // namespace lumentra
