#pragma once
// A settings screen for a grid view: its layout strategy, spacing, centring, edge insets, sorting style, edit
// gestures and a debug background, each applied to the grid at once. No screen of the application opens it; a
// caller creates it, sets the grid and pushes it. Its view is a grouped table of five sections. Main thread only.
#include <memory>
#include <string>

#include "ui/controls/PickerViewDelegate.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controls/TableViewDelegate.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace ui {
class TableView;
}

namespace library {
class GVGridView;
}
using library::GVGridView;

class OptionsViewController : public ui::ViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::PickerViewDataSource,
                              public ui::PickerViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "cell";
    static constexpr int kStrategyCount = 4;

    OptionsViewController();
    ~OptionsViewController() override;

    const std::shared_ptr<GVGridView>& gridView() const { return m_gridView; }
    void setGridView(std::shared_ptr<GVGridView> gridView);
    ui::TableView& tableView();

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    // --- Table
    int numberOfSectionsInTableView(ui::TableView&) override { return 5; }
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::string tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 35; }
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return false; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
        ui::TableView& tableView, ui::IndexPath indexPath) override;

    // --- Layout strategy picker: one wheel of four strategies
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int numberOfRowsInComponent(ui::PickerView&, int) override { return kStrategyCount; }
    static std::string titleForRow(int row);
    std::shared_ptr<ui::View> viewForRow(
        ui::PickerView& picker, int row, int component, std::shared_ptr<ui::View> reusing) override;
    void didSelectRow(ui::PickerView& picker, int row, int component) override;

private:
    void dressCell(ui::TableViewCell& cell, ui::IndexPath indexPath);
    // Relays the grid out with the fade.
    void relayout();

    std::shared_ptr<GVGridView> m_gridView;
    std::shared_ptr<ui::TableView> m_tableView;
};

} // namespace lumentra
