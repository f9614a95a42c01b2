#pragma once
// The search screen: a search bar over a table of hits, 100 to a page, with a row at the top that leads to the
// previous page and one at the bottom that leads to the next. The search button starts a search; clearing the
// text starts an empty list. Paging beyond what is known asks the reading screen for one continuation and shows
// "in progress" until its hits arrive. Tapping a hit moves the reader there and closes the screen. Each hit row
// draws its chapter, page number and underlined excerpt once into an image.
//
// On a tablet it sits in a popover whose size follows the list; on a phone it is a modal screen whose table
// makes room for the keyboard while the bar has it. Main thread only.
#include <memory>
#include <string>

#include "graphics/Size.h"
#include "reader/search/SearchHost.h"
#include "ui/controls/SearchBarDelegate.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controls/TableViewDelegate.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace ui {
class SearchBar;
class TableView;
} // namespace ui

class epubSearchController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ui::SearchBarDelegate {
public:
    static constexpr int kPageSize = 100;
    static constexpr double kPagingRowHeight = 44;
    static constexpr double kPhoneKeyboardPortrait = 216;
    static constexpr double kPhoneKeyboardLandscape = 162;
    // What `size` adds to the list's height for the bar and the navigation bar.
    static constexpr double kChromeHeight = 98;

    // The host is not kept alive.
    explicit epubSearchController(std::weak_ptr<SearchHost> bookController);
    ~epubSearchController() override;

    // The reading screen; null once it is gone.
    std::shared_ptr<SearchHost> bookController() const { return m_bookController.lock(); }

    // (width, height + 98) of the stored size.
    gfx::Size size() const;
    // Stores the list's size; on a tablet the table takes (0, 54, width, height).
    void setSize(gfx::Size size);

    // The reading screen's list (the same object; null for none). Reloads, and takes the keyboard away when
    // the list holds hits.
    void setSearchResults(std::shared_ptr<SearchResultList> results);
    const std::shared_ptr<SearchResultList>& searchResults() const { return m_searchResults; }

    // Asks the reading screen for the hits after the last one.
    void continueSearch();
    void updateCaption();

    int displayedPage() const { return m_displayedPage; }
    int totalRowsCount() const { return m_totalRowsCount; }
    bool shouldShowPrevButton() const { return m_shouldShowPrevButton; }
    bool shouldShowNextButton() const { return m_shouldShowNextButton; }
    // The record row `row` of the displayed page shows; null for a paging row or a row beyond the list.
    epubSearchResultRef recordForRow(int row) const;

    ui::SearchBar& searchBar() { return *m_searchBar; }
    ui::TableView& tableView() { return *m_tableView; }

    // --- Table
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
        ui::TableView& tableView, ui::IndexPath indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return false; }
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    // --- Search bar
    void searchBarTextDidBeginEditing(ui::SearchBar& searchBar) override;
    void searchBarTextDidEndEditing(ui::SearchBar& searchBar) override;
    void searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;

    // --- View life
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;
    // The phone's table around the keyboard.
    void correctViewForInterfaceOrientation(ui::InterfaceOrientation orientation);

private:
    static bool isPad();
    // The title by the rules of the row count, for `n` hits.
    std::string captionFor(size_t n) const;
    size_t hitCount() const { return m_searchResults ? m_searchResults->size() : 0; }
    bool continuationPending() const;

    std::weak_ptr<SearchHost> m_bookController;
    std::shared_ptr<ui::SearchBar> m_searchBar;
    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<SearchResultList> m_searchResults;
    gfx::Size m_size;
    int m_displayedPage = 0;
    int m_totalRowsCount = 0;
    bool m_shouldShowPrevButton = false;
    bool m_shouldShowNextButton = false;
};

} // namespace lumentra
