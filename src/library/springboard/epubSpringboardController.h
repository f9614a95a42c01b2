#pragma once
// The springboard shelf: the library's top-level books and folders as tiles in the paged springboard grid.
// A tap opens a ready book in the reading screen (or, in pick mode, hands it to the feedback form); editing
// shows delete marks on books (a deletion is confirmed, then the tile fades out); a long press enters editing
// and drags a tile to a new place; a search bar filters by name; the info button opens the settings hub. While
// the library scans for new book files a small indicator shows it; on the first appearance in the process the
// launch image covers the screen until the grid has loaded, then fades in 1.0 second.
//
// It is the library's main catalog controller (not kept alive by the library) while it exists, so the
// library's openBook and downloads made to open when finished reach it. Folders are shown but open nothing,
// carry no delete mark and cannot be picked. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "graphics/Rect.h"
#include "library/service/BookOpener.h"
#include "library/service/BookPickingShelf.h"
#include "library/service/LibraryElement.h"
#include "library/springboard/epubSpringboardViewDataSource.h"
#include "library/springboard/epubSpringboardViewDelegate.h"
#include "reader/screen/EMBookViewDelegateOwner.h"
#include "ui/controllers/ViewController.h"
#include "ui/controls/SearchBarDelegate.h"

namespace lumentra {

namespace ui {
class BarButtonItem;
class Button;
class ImageView;
class Label;
class SearchBar;
class ShapeLayer;
class Toolbar;
class View;
} // namespace ui

class BooksManager;
class EMBook;
class EMBookViewController;
class epubSpringboardView;

class epubSpringboardController : public ui::ViewController,
                                  public epubSpringboardViewDataSource,
                                  public epubSpringboardViewDelegate,
                                  public ui::SearchBarDelegate,
                                  public EMBookViewDelegateOwner,
                                  public BookOpener,
                                  public BookPickingShelf {
    struct PrivateTag { };

public:
    static constexpr const char* kBookIdentifier = "book";
    static constexpr const char* kFolderIdentifier = "folder";
    static constexpr const char* kBreadcrumb = "Springboard view controller";
    static constexpr double kLaunchImageFade = 1.0;
    static constexpr gfx::Size kPhoneTileSize { 140, 110 };
    static constexpr gfx::Size kTabletTileSize { 220, 200 };
    static constexpr double kToolbarHeight = 44;
    static constexpr double kMaskInset = 22;
    static constexpr double kMaskRadius = 15;

    // Registers the screen with `library` (which must outlive it) as its main catalog controller.
    static std::shared_ptr<epubSpringboardController> create(BooksManager& library);
    epubSpringboardController(PrivateTag, BooksManager& library);
    ~epubSpringboardController() override;
    // The first screen made in the process while it lives; null otherwise.
    static epubSpringboardController* firstInstance();
    // Whether the launch image has been shown and removed in this process; tests may start over.
    static bool launchImageRemoved();
    static void resetLaunchImageForTesting();

    // --- View life
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    void didReceiveMemoryWarning() override;
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void setEditing(bool editing, bool animated) override;

    // --- Books
    void openBook(const std::shared_ptr<EMBook>& book) override;
    void closeBook() override;
    void booksListUpdated();

    // --- Buttons
    void add();
    void infoButtonTapped();
    void settingsButtonTapped();
    void openFeedback();

    // --- Book picking
    void pickBookAndReportTo(BookReport report) override;
    void pickBookComplete(const LibraryElement& item);
    void bookChoosen(const std::shared_ptr<EMBook>& book) override;
    void cancelPickMode();
    ui::ViewController& pickingShelfController() override { return *this; }

    // --- Scanning and the launch image
    void scanningChanged(bool scanning);
    void showScanningIndicator();
    void hideScanningIndicator();
    void hideLoadingLabel();
    void finish();

    // --- Grid
    unsigned numberOfElementsInSpringboardView(epubSpringboardView& view) override;
    std::shared_ptr<epubSpringboardElement> springboardViewElementForIndexPath(
        epubSpringboardView& view, int index) override;
    void springboardViewDidSelectElementAtIndexPath(epubSpringboardView& view, int index) override;
    bool implementsEditingStyle() const override { return true; }
    int springboardViewEditingStyleForElementAtIndexPath(epubSpringboardView& view, int index) override;
    bool implementsDeleteConfirmation() const override { return true; }
    std::string springboardViewTitleForDeleteConfirmationMessageForElementAtIndexPath(
        epubSpringboardView& view, int index) override;
    std::string springboardViewMessageForDeleteonfirmationMessageForElementAtIndexPath(
        epubSpringboardView& view, int index) override;
    void springboardViewCommitEditingStyle(epubSpringboardView& view, int editingStyle, int index) override;
    bool implementsCanMoveElement() const override { return true; }
    bool springboardViewCanMoveElementAtIndexPath(epubSpringboardView& view, int index) override;
    void springboardViewMoveElementAtIndexPath(epubSpringboardView& view, int from, int to) override;

    // --- Toolbar and search (built on request: nothing places them by itself)
    void setupToolbarForOrientation(ui::InterfaceOrientation orientation);
    void applyMaskOnSearchBar();
    void updateToolbarItemsAnimated(bool animated, ui::InterfaceOrientation orientation);
    void setSearchBarFullWidth(bool fullWidth, bool animated, ui::InterfaceOrientation orientation);
    void filterWithText(const std::string& text);
    void cancellSearch();
    void searchBarTextDidBeginEditing(ui::SearchBar& searchBar) override;
    void searchBarTextDidEndEditing(ui::SearchBar& searchBar) override;
    void searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;

    // --- State, for the application and tests
    epubSpringboardView& springboard();
    const std::vector<LibraryElement>& books() const { return m_books; }
    const std::optional<std::vector<LibraryElement>>& filteredBooks() const { return m_filteredBooks; }
    const std::string& lastSearchText() const { return m_lastSearchText; }
    std::shared_ptr<EMBookViewController> bookController() const { return m_bookController.lock(); }
    std::shared_ptr<ui::ViewController> settingsController() const { return m_settingsController.lock(); }
    std::shared_ptr<ui::ViewController> feedbackController() const { return m_feedbackController; }
    void setFeedbackController(std::shared_ptr<ui::ViewController> controller)
    {
        m_feedbackController = std::move(controller);
    }
    bool isOpeningOrReading() const { return m_openBook; }
    bool bookPickMode() const { return m_bookPickMode; }
    int lastDisplayedPage() const { return m_lastDisplayedPage; }
    bool toolbarSearchMode() const { return m_toolbarSearchMode; }
    ui::ImageView* loadingScreen() const { return m_loadingScreen.get(); }
    ui::View* listUpdateView() const { return m_listUpdateView.get(); }
    ui::Button& feedbackButton();
    ui::Button& settingsButton();
    ui::Toolbar* topBar() const { return m_topBar.get(); }
    ui::SearchBar* searchBar() const { return m_searchBar.get(); }
    ui::ShapeLayer* maskLayer() const { return m_maskLayer.get(); }
    ui::Label* pickModeCaption() const { return m_pickModeCaption.get(); }

private:
    std::shared_ptr<epubSpringboardController> self();
    // The list the grid shows: the filtered one while a filter is active.
    const std::vector<LibraryElement>& shownList() const;
    std::optional<LibraryElement> shownItem(int index) const;
    void failOpening(const std::shared_ptr<EMBook>& book);
    void presentFormSheet(const std::shared_ptr<ui::ViewController>& content, bool tablet);
    void observeNotifications();
    // The toolbar and its items, made when missing (the search bar is not among them).
    void makeToolbar();
    // While a pick is on, the toolbar at the top with the pick's caption and Cancel, the grid below it.
    void showPickToolbar();
    gfx::Rect springboardFrame() const;

    BooksManager& m_library;
    std::vector<LibraryElement> m_books;
    std::optional<std::vector<LibraryElement>> m_filteredBooks;
    std::string m_lastSearchText;
    // The element a drag lifted, so that the release moves only that one.
    std::optional<LibraryElement> m_draggedElement;
    bool m_toolbarSearchMode = false;
    int m_lastDisplayedPage = 0;
    bool m_bookPickMode = false;
    BookReport m_pickReport;
    bool m_openBook = false;

    std::shared_ptr<ui::View> m_container;
    std::shared_ptr<epubSpringboardView> m_springboard;
    std::shared_ptr<ui::Toolbar> m_topBar;
    std::shared_ptr<ui::SearchBar> m_searchBar;
    std::shared_ptr<ui::ShapeLayer> m_maskLayer;
    std::shared_ptr<ui::BarButtonItem> m_addButton;
    std::shared_ptr<ui::BarButtonItem> m_flexibleSpace;
    std::shared_ptr<ui::BarButtonItem> m_cancellButton;
    std::shared_ptr<ui::View> m_listUpdateView;
    std::shared_ptr<ui::Button> m_feedbackButton;
    std::shared_ptr<ui::Button> m_settingsButton;
    std::shared_ptr<ui::Label> m_pickModeCaption;
    std::shared_ptr<ui::ImageView> m_loadingScreen;
    std::weak_ptr<EMBookViewController> m_bookController;
    std::weak_ptr<ui::ViewController> m_settingsController;
    std::shared_ptr<ui::ViewController> m_feedbackController;

    std::vector<fnd::ScopedObserver> m_observers;
    fnd::ScopedObserver m_firstLoadObserver;
    uint64_t m_scanningToken = 0;
};

} // namespace lumentra
