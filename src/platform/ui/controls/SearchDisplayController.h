#pragma once
// Searching over a screen's contents: a search bar that, once the user starts editing it, makes the search active
// (the bar shows its cancel button) and, while its text is not empty, a results table of its own over the
// contents below the bar. Each typed change asks the delegate whether to reload that table; Cancel ends the search
// (text cleared, keyboard given up, table gone). The controller is the bar's delegate and passes each of the bar's
// calls on to searchBarDelegate after acting on it. Main thread only.
#include <memory>
#include <string>

#include "ui/controls/SearchBarDelegate.h"

namespace lumentra::ui {

class SearchBar;
class SearchDisplayDelegate;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
class ViewController;

class SearchDisplayController : public SearchBarDelegate {
public:
    // The contents controller is not owned and must outlive this controller.
    SearchDisplayController(std::shared_ptr<SearchBar> searchBar, ViewController& contentsController);
    ~SearchDisplayController() override;

    SearchBar& searchBar() const { return *m_searchBar; }
    ViewController& searchContentsController() const { return m_contents; }
    // Plain style; made with the controller.
    TableView& searchResultsTableView() const { return *m_resultsTable; }

    // None is owned.
    SearchDisplayDelegate* delegate() const { return m_delegate; }
    void setDelegate(SearchDisplayDelegate* delegate) { m_delegate = delegate; }
    void setSearchResultsDataSource(TableViewDataSource* dataSource);
    void setSearchResultsDelegate(TableViewDelegate* delegate);
    SearchBarDelegate* searchBarDelegate() const { return m_searchBarDelegate; }
    void setSearchBarDelegate(SearchBarDelegate* delegate) { m_searchBarDelegate = delegate; }

    bool isActive() const { return m_active; }
    void setActive(bool active, bool animated);
    // Whether the results table is on screen.
    bool showsResultsTable() const;

    void searchBarTextDidBeginEditing(SearchBar& bar) override;
    void searchBarTextDidEndEditing(SearchBar& bar) override;
    void searchBarTextDidChange(SearchBar& bar, const std::string& text) override;
    void searchBarCancelButtonClicked(SearchBar& bar) override;
    void searchBarSearchButtonClicked(SearchBar& bar) override;

private:
    void showResultsTable(bool shown);

    std::shared_ptr<SearchBar> m_searchBar;
    ViewController& m_contents;
    std::shared_ptr<TableView> m_resultsTable;
    SearchDisplayDelegate* m_delegate = nullptr;
    SearchBarDelegate* m_searchBarDelegate = nullptr;
    bool m_active = false;
};

} // namespace lumentra::ui
