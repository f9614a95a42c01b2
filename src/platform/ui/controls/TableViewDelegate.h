#pragma once
// What a table tells, and asks of, its delegate beside the scroll view's calls. Defaults as on the platform.
#include <memory>
#include <string>

#include "ui/controls/IndexPath.h"
#include "ui/controls/ScrollViewDelegate.h"
#include "ui/controls/TableViewCell.h"

namespace lumentra::ui {

class TableView;

class TableViewDelegate : public ScrollViewDelegate {
public:
    // A negative answer means the table's rowHeight.
    virtual double tableViewHeightForRowAtIndexPath(TableView&, IndexPath) { return -1; }
    // A negative answer means the table's default for the section (see TableView).
    virtual double tableViewHeightForHeaderInSection(TableView&, int /*section*/) { return -1; }
    // A negative answer means the default band under the section: 10 points in a grouped table, none in a plain one.
    virtual double tableViewHeightForFooterInSection(TableView&, int /*section*/) { return -1; }
    // Shown in the band under the section, as wide as the table and as high as the band; null (the default)
    // shows none.
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, int /*section*/) { return nullptr; }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath) { }
    // A row scrolled off the screen: its cell went back to the reuse queue (its content as the row left it).
    virtual void tableViewDidEndDisplayingCell(TableView&, TableViewCell&, IndexPath) { }
    virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&, IndexPath)
    {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, IndexPath)
    {
        return "Delete";
    }
};

} // namespace lumentra::ui
