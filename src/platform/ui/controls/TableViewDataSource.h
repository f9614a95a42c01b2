#pragma once
// What a table asks of the object that holds its rows. The counts and the cells are required; the rest has
// the platform's defaults. A table offers reorder handles only when its data source implements moving
// (implementsMoveRow answers true).
#include <memory>
#include <string>

#include "ui/controls/IndexPath.h"
#include "ui/controls/TableViewCell.h"

namespace lumentra::ui {

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView& tableView, int section) = 0;
    // Never null: a cell made or taken from the table's reuse queue.
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView, IndexPath indexPath)
        = 0;

    // The section's header title; empty (the default) shows none.
    virtual std::string tableViewTitleForHeaderInSection(TableView&, int /*section*/) { return {}; }
    // The text under the section's rows; empty (the default) shows none. A delegate's footer view comes first.
    virtual std::string tableViewTitleForFooterInSection(TableView&, int /*section*/) { return {}; }
    virtual bool tableViewCanEditRowAtIndexPath(TableView&, IndexPath) { return true; }
    // The user confirmed a deletion (or pressed an insert control).
    virtual void tableViewCommitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) { }

    virtual bool implementsMoveRow() const { return false; }
    virtual bool tableViewCanMoveRowAtIndexPath(TableView&, IndexPath) { return true; }
    // The user dropped the row from `from` at `to`; the table's rows already show the move.
    virtual void tableViewMoveRowAtIndexPath(TableView&, IndexPath /*from*/, IndexPath /*to*/) { }
};

} // namespace lumentra::ui
