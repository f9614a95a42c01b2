/*
 * Makes a table that fills the screen below the status bar and ties it to this controller.
 * loadView sets the data source and delegate links, and the destructor cuts them. Access to the
 * table casts view() to TableView without a check, so a subclass that overrides loadView must
 * still set a TableView.
 */
#include "ui/controllers/TableViewController.h"

#include "ui/core/Device.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

TableViewController::TableViewController(TableViewStyle style)
    : m_style(style)
{
}

TableViewController::~TableViewController()
{
    // The table may outlive its controller (a superview keeps it): it must not call back into a freed one.
    if (isViewLoaded()) {
        // Asking isViewLoaded() first matters: view() would otherwise load a table here only to
        // detach it.
        auto& table = static_cast<TableView&>(view());
        table.setDataSource(nullptr);
        table.setDelegate(nullptr);
    }
}

TableView& TableViewController::tableView()
{
    return static_cast<TableView&>(view());
}

void TableViewController::loadView()
{
    const gfx::Size screen = Device::currentDevice().orientedScreenSize();
    auto table = std::make_shared<TableView>(
        gfx::Rect(0, Window::kStatusBarHeight, screen.width, screen.height - Window::kStatusBarHeight), m_style);
    table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    table->setDataSource(this);
    table->setDelegate(this);
    setView(std::move(table));
}

void TableViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    TableView& table = tableView();
    if (!m_loadedRows) {
        m_loadedRows = true;
        table.reloadData();
    }
    if (m_clearsSelectionOnViewWillAppear) {
        if (auto selected = table.indexPathForSelectedRow()) table.deselectRowAtIndexPath(*selected, animated);
    }
}

} // namespace lumentra::ui
