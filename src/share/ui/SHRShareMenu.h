#pragma once
// The framework's full share menu: every service of "SHRSharers.plist" that can share the item, actions first,
// then services (in the list's order, or by title in the user's locale with "shareMenuAlphabeticalOrder"). Edit
// mode shows a switch on each row; switching a service off logs it out, and Done keeps the services switched off
// out of later menus ("SHRExcluded"); Cancel leaves the stored choice as it was. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "share/core/SHRItem.h"
#include "ui/controllers/TableViewController.h"
#include "ui/controls/TableViewCell.h"

namespace lumentra {

class SHRShareItemDelegate;

struct SHRShareMenuRow {
    std::string className;
    std::string name;
};

class SHRShareMenu : public ui::TableViewController {
public:
    explicit SHRShareMenu(ui::TableViewStyle style = ui::TableViewStyle::Grouped);
    ~SHRShareMenu() override;

    const SHRItem& item() const { return m_item; }
    // Rebuilds the table.
    void setItem(SHRItem item);
    void setShareDelegate(std::shared_ptr<SHRShareItemDelegate> delegate) { m_shareDelegate = std::move(delegate); }
    const std::vector<std::vector<SHRShareMenuRow>>& tableData() const { return m_tableData; }
    const std::map<std::string, std::string>& exclusions() const { return m_exclusions; }

    // The rows for "actions" or "services" that can share the item, before exclusions.
    std::vector<SHRShareMenuRow> section(const std::string& key) const;
    void rebuildTableDataAnimated(bool animated);
    const SHRShareMenuRow& rowDataAtIndexPath(ui::IndexPath path) const;
    void edit();
    void save();
    void cancel();

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfSectionsInTableView(ui::TableView&) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::string tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView&, ui::IndexPath) override
    {
        return ui::TableViewCellEditingStyle::None;
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    void showEditButton();
    std::vector<std::vector<SHRShareMenuRow>> fullData() const;

    SHRItem m_item;
    std::vector<std::vector<SHRShareMenuRow>> m_tableData;
    std::map<std::string, std::string> m_exclusions;
    std::shared_ptr<SHRShareItemDelegate> m_shareDelegate;
};

// Kept for applications that restyle the menu; the framework makes its menus and cells of these classes.
class SHRCustomShareMenu : public SHRShareMenu {
public:
    using SHRShareMenu::SHRShareMenu;
};
class SHRCustomShareMenuCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
};

} // namespace lumentra
