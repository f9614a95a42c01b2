#pragma once
// The shelf that lists the library: a row per top-level element with its cover thumbnail, name and author; an
// order switch in the bottom bar (catalog order, titles, authors); a search field in the band above the list
// that filters by name without regard to case or diacritics; edit mode that deletes a book once the user
// confirms and, in catalog order without a search, moves rows; a tap on a row opens the book in the reading
// screen and a tap on its thumbnail shows the cover enlarged. While the book pick that it shares with the grid
// shelf is on, a bar at the top says to tap a book and holds Cancel, and a tap on a row hands its book to the
// feedback form. Folders show as rows with their name that open nothing and cannot be deleted. Main thread, except the
// scanning handlers, which hand their work to it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "graphics/Rect.h"
#include "library/service/BookOpener.h"
#include "library/service/LibraryElement.h"
#include "library/shelf/QVViewController.h"
#include "reader/screen/EMBookViewDelegateOwner.h"
#include "ui/controls/SearchBarDelegate.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controls/TableViewDelegate.h"
#include "ui/presentation/AlertViewDelegate.h"

namespace lumentra {

namespace ui {
class Button;
class ImageView;
class SearchBar;
class SegmentedControl;
class TableView;
class Toolbar;
class View;
} // namespace ui

class BookPick;
class BookPickBar;
class BooksManager;
class EMBook;
class EMBookViewController;

class TableBookshelfController : public QVViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::AlertViewDelegate,
                                 public ui::SearchBarDelegate,
                                 public BookOpener,
                                 public EMBookViewDelegateOwner {
public:
    static constexpr double kToolbarHeight = 45;
    static constexpr double kCoverAnimationDuration = 0.3;
    static constexpr const char* kCellIdentifier = "BookCell";
    static constexpr int kDeleteAlertTag = 0;
    enum Order { OrderCatalog = 0, OrderTitles = 1, OrderAuthors = 2 };

    // Over `library` (the shared one in the application), which must outlive the shelf.
    explicit TableBookshelfController(BooksManager& library);
    ~TableBookshelfController() override;

    // --- State, for the application and tests
    ui::TableView& tableView();
    ui::SearchBar& searchBar();
    ui::View& searchBarView();
    ui::SegmentedControl& sortController();
    ui::Toolbar& toolBar();
    ui::ImageView& imageView();
    ui::Button& invisibleButton();
    const std::vector<LibraryElement>& result() const { return m_result; }
    bool showSortResult() const { return m_showSortResult; }
    bool needToUpdate() const { return m_needToUpdate; }
    bool isOpeningOrReading() const { return m_openBook; }
    std::shared_ptr<EMBookViewController> bookController() const { return m_bookController.lock(); }
    gfx::Rect coverOrign() const { return m_coverOrign; }
    bool bookPickMode() const;
    // The bar shown at the top while the book pick is on; null otherwise.
    BookPickBar* pickBar() const { return m_pickBar.get(); }
    // Takes part in `pick` (the grid shelf's) instead of a pick of its own.
    void shareBookPick(std::shared_ptr<BookPick> pick);
    // The band's and the field's rectangles for an orientation (as the tablet flag says).
    static gfx::Rect searchBandRect(ui::InterfaceOrientation orientation);
    static gfx::Rect searchFieldRect(ui::InterfaceOrientation orientation);

    // --- Life
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation fromOrientation) override;
    void setNeedsLayoutToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    void setEditing(bool editing, bool animated) override;

    // --- Opening (the reading screen's owner)
    void openBook(const LibraryElement& element);
    // The library's request (the store's Read): the book opens over this shelf, which registers for it each
    // time it appears.
    void openBook(const std::shared_ptr<EMBook>& book) override;
    void closeBook() override;

    // --- Actions and notifications
    void add();
    void setupEditButton();
    void setupActivityIndicator();
    void indexDidChangeForSegmentedControl();
    void reloadDataForPageIndex(int index);
    void firstUserExperience();
    void reportUpdate();
    void booksListUpdated();
    void addBookByIndex();
    void updateCellView();
    void clickPicture(int row);
    void hideImage();
    void finish();

    // --- Table
    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(
        ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewCommitEditingStyle(
        ui::TableView& tableView, ui::TableViewCellEditingStyle style, ui::IndexPath indexPath) override;
    bool implementsMoveRow() const override { return true; }
    bool tableViewCanMoveRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewMoveRowAtIndexPath(ui::TableView& tableView, ui::IndexPath from, ui::IndexPath to) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    // --- Search field
    void searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& text) override;
    void searchBarTextDidBeginEditing(ui::SearchBar& searchBar) override;
    void searchBarTextDidEndEditing(ui::SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& searchBar) override;
    void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;

private:
    bool isOnScreen() const;
    void applySearchText(const std::string& text);
    void reportToGridShelf();
    void failOpening(const std::shared_ptr<EMBook>& book);
    std::shared_ptr<TableBookshelfController> self();
    // The pick's bar shown at the top while the pick is on, the list between it and the bottom bar.
    void showPickState();
    void layoutList();

    BooksManager& m_library;
    // The library's live list.
    const std::vector<LibraryElement>* m_books;
    std::vector<LibraryElement> m_sortedBooks;
    std::vector<LibraryElement> m_result;
    std::vector<LibraryElement> m_filtredElements;
    std::string m_searchText;
    bool m_showSortResult = false;
    bool m_needToUpdate = false;
    bool m_openBook = false;
    std::weak_ptr<EMBookViewController> m_bookController;
    // The element whose deletion the alert asks about.
    std::optional<LibraryElement> m_bookToDelete;
    gfx::Rect m_coverOrign;

    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<ui::SegmentedControl> m_sortController;
    std::shared_ptr<ui::Toolbar> m_toolBar;
    std::shared_ptr<ui::SearchBar> m_searchBar;
    std::shared_ptr<ui::View> m_searchBarView;
    std::shared_ptr<ui::ImageView> m_imageView;
    std::shared_ptr<ui::Button> m_invisibleButton;
    std::vector<fnd::ScopedObserver> m_observers;
    std::shared_ptr<BookPick> m_pick;
    std::shared_ptr<BookPickBar> m_pickBar;
    fnd::ScopedObserver m_pickObserver;
};

} // namespace lumentra
