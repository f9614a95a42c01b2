#pragma once
// The picker of a form's choice row: one row per option, a check mark on the chosen ones. A static list is
// shown as given; otherwise the row's provider is asked for the options ("Loading..." meanwhile) and answers
// with `optionsEnumerated` or `optionsEnumerationFailedWithError` on the main thread. One pick goes to the client
// at once; with several allowed, each tap adds or removes its option and Done hands the choice over. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "share/ui/SHRFormFieldSettings.h"
#include "ui/controllers/TableViewController.h"
#include "ui/presentation/AlertViewDelegate.h"

namespace lumentra {

class SHRFormOptionController;
class SHRFormOptionControllerClient;

class SHRFormOptionControllerOptionProvider {
public:
    virtual ~SHRFormOptionControllerOptionProvider() = default;
    virtual void optionControllerEnumerateOptions(SHRFormOptionController& picker) = 0;
    virtual void optionControllerCancelEnumerateOptions(SHRFormOptionController& picker) = 0;
};

class SHRFormOptionController : public ui::TableViewController, public ui::AlertViewDelegate {
public:
    // The client is not kept alive.
    SHRFormOptionController(SHRFormFieldSettings settings, SHRFormOptionControllerClient* client);
    ~SHRFormOptionController() override;

    const SHRFormFieldSettings& settings() const { return m_settings; }
    bool didLoad() const { return m_didLoad; }

    void optionsEnumerated(std::vector<std::string> options);
    void optionsEnumerationFailedWithError(const fnd::Error& error);
    void cancel();
    void done();

    void viewDidLoad() override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
        ui::TableView& table, ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    void alertViewClickedButtonAtIndex(ui::AlertView&, int) override { cancel(); }

private:
    void updateFromOptions();
    std::vector<std::string> options() const;
    std::vector<long> chosenIndexes() const;
    std::string curIndexes() const;
    void setCurIndexes(const std::string& indexes);
    bool flag(const char* key) const;

    SHRFormFieldSettings m_settings;
    SHRFormOptionControllerClient* m_client;
    std::shared_ptr<SHRFormOptionControllerOptionProvider> m_provider;
    bool m_didLoad = false;
};

} // namespace lumentra
