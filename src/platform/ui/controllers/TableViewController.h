#pragma once
// A controller whose view is one table, of the style it was made with, filling the screen; the controller is
// the table's data source and delegate. When it appears it reloads an empty table and lets go of the selection.
// Subclasses give the rows. Main thread only.
#include <memory>

#include "ui/controllers/ViewController.h"
#include "ui/controls/TableView.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controls/TableViewDelegate.h"

namespace lumentra::ui {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain);
    ~TableViewController() override;

    TableViewStyle style() const { return m_style; }
    // Loads the view when it is not loaded.
    TableView& tableView();
    bool clearsSelectionOnViewWillAppear() const { return m_clearsSelectionOnViewWillAppear; }
    void setClearsSelectionOnViewWillAppear(bool clears) { m_clearsSelectionOnViewWillAppear = clears; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    int tableViewNumberOfRowsInSection(TableView&, int) override { return 0; }

private:
    const TableViewStyle m_style;
    bool m_clearsSelectionOnViewWillAppear = true;
    bool m_loadedRows = false;
};

} // namespace lumentra::ui
