#pragma once
// The shelf that shows the library as pages of covers over the grid view: a tap opens the book in the reading
// screen, edit mode deletes a book once the user confirms, a long press lifts a cover to drag it to another
// place that the library saves, the catalog button pushes the store and the gear opens the settings hub. It also
// picks a book for the feedback form (book pick mode, which it shares with the list: a bar at the top says to tap
// a cover and holds Cancel). Folders show by name, open nothing and are neither picked nor deleted.
//
// The grid shows a copy of the library's shelf order, taken again whenever the library reports a change, so
// that the covers always match the books a tap opens. While a cover is lifted the copy changes only by the
// shelf's own exchanges; changes the library reports meanwhile are applied by one reload after the drop. With
// its view unloaded the shelf only notes that the grid is stale. Main thread, except the scanning handlers,
// which hand their work to it.
#include <memory>
#include <optional>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "graphics/Rect.h"
#include "library/grid/GVGridViewActionDelegate.h"
#include "library/grid/GVGridViewDataSource.h"
#include "library/grid/GVGridViewSortingDelegate.h"
#include "library/service/BookOpener.h"
#include "library/service/BookPickingShelf.h"
#include "library/service/LibraryElement.h"
#include "reader/screen/EMBookViewDelegateOwner.h"
#include "ui/controllers/ViewController.h"
#include "ui/controls/ScrollViewDelegate.h"
#include "ui/presentation/AlertViewDelegate.h"

namespace lumentra {

namespace ui {
class Button;
class PageControl;
} // namespace ui

namespace library {
class GVGridView;
class GVGridViewCell;
} // namespace library
using library::GVGridView;
using library::GVGridViewCell;

class BookPick;
class BookPickBar;
class BooksManager;
class EMBookViewController;

class GridController : public ui::ViewController,
                       public library::GVGridViewDataSource,
                       public library::GVGridViewActionDelegate,
                       public library::GVGridViewSortingDelegate,
                       public EMBookViewDelegateOwner,
                       public ui::AlertViewDelegate,
                       public ui::ScrollViewDelegate,
                       public BookOpener,
                       public BookPickingShelf {
public:
    static constexpr int kDeleteAlertTag = 0;
    static constexpr double kMovingAnimationDuration = 0.3;
    static constexpr double kMovingShadowOpacity = 0.7;

    // Over `library` (the shared one in the application), which must outlive the shelf.
    explicit GridController(BooksManager& library);
    ~GridController() override;

    // --- State, for the application and tests
    // Null until the view is loaded and after it is unloaded.
    GVGridView* gridView() const { return m_gvGridView.get(); }
    const std::shared_ptr<GVGridView>& gridViewRef() const { return m_gvGridView; }
    ui::Button* optionsButton() const { return m_optionsButton.get(); }
    // The page dots in the gear's strip, for the grid's sideways pages; null while the view is unloaded.
    ui::PageControl* pageControl() const { return m_pageControl.get(); }
    // The bar shown at the top while a book pick is on; null otherwise.
    BookPickBar* pickBar() const { return m_pickBar.get(); }
    const std::vector<LibraryElement>& currentData() const { return m_currentData; }
    bool needToUpdate() const { return m_needToUpdate; }
    bool bookPickMode() const;
    // The pick this shelf starts for the feedback form, for the shelves that share it.
    const std::shared_ptr<BookPick>& bookPick() const { return m_pick; }
    bool isOpeningOrReading() const { return m_openBook; }
    std::shared_ptr<EMBookViewController> bookController() const { return m_bookController.lock(); }
    // The item size for the device (230 × 200 on a tablet, 140 × 110 on a phone), whatever the orientation.
    static gfx::Size itemSize();

    // --- Life
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void setEditing(bool editing, bool animated) override;

    // --- Opening (the reading screen's owner)
    void openBook(const LibraryElement& element);
    // The library's request (the store's Read): the book opens over this shelf, which registers for it each
    // time it appears.
    void openBook(const std::shared_ptr<EMBook>& book) override;
    void closeBook() override;

    // --- Actions and notifications
    void add();
    void optionsButtonTapped();
    void openFeedback();
    void setupActivityIndicator();
    void setupEditButton();
    void reportUpdate();
    void addMoreItem();
    void refreshItem(int index);
    void booksListUpdated();
    void dataSetChange();
    void removeItem(int index);
    void cancelPickMode();

    // --- Book pick mode
    void pickBookAndReportTo(BookReport report) override;
    void pickBookComplete(const std::shared_ptr<EMBook>& book);
    void bookChoosen(const std::shared_ptr<EMBook>& book) override;
    ui::ViewController& pickingShelfController() override { return *this; }

    // --- Grid data source
    int numberOfItemsInGVGridView(GVGridView& grid) override;
    gfx::Size sizeForItemsInInterfaceOrientation(GVGridView& grid, ui::InterfaceOrientation orientation) override;
    std::shared_ptr<GVGridViewCell> cellForItemAtIndex(GVGridView& grid, int index) override;
    bool canDeleteItemAtIndex(GVGridView& grid, int index) override;

    // --- Grid actions
    void didTapOnItemAtIndex(GVGridView& grid, int index) override;
    void didTapOnEmptySpace(GVGridView&) override { }
    bool implementsProcessDeleteAction() const override { return true; }
    void processDeleteActionForItemAtIndex(GVGridView& grid, int index) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    // --- The grid's scrolling, which the page dots follow
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;

    // --- Sorting
    void didStartMovingCell(GVGridView& grid, GVGridViewCell& cell) override;
    void didEndMovingCell(GVGridView& grid, GVGridViewCell& cell) override;
    bool shouldAllowShakingBehaviorWhenMovingCell(GVGridView&, GVGridViewCell&, int) override { return true; }
    void moveItemAtIndex(GVGridView& grid, int from, int to) override;
    void exchangeItemAtIndex(GVGridView& grid, int first, int second) override;

private:
    std::shared_ptr<GridController> self();
    // Posts "kUpdateReportTable" on the main thread and waits until the table shelf heard it.
    void reportToTable();
    // The grid to change now, or null when the change must wait: the view is unloaded (the grid is marked
    // stale) or a cover is lifted (the change is held for the drop).
    GVGridView* gridForChange();
    void reloadFromLibrary();
    void failOpening(const std::shared_ptr<EMBook>& book);
    // The hub (and, for feedback, the form on it) presented or pushed as the device wants.
    void showHub(bool withFeedback);
    // The dots: as many as the grid has pages, the one of the page shown lit. An animated scroll (a tap on the
    // dots moves the grid so) changes the lit dot only once it has arrived, so that the dot does not flicker.
    void syncPageControl();
    void pageControlTapped();
    // The pick's bar shown at the top while the pick is on, the grid below it.
    void showPickState();
    gfx::Rect gridFrame() const;

    BooksManager& m_library;
    std::vector<LibraryElement> m_currentData;
    std::shared_ptr<GVGridView> m_gvGridView;
    std::shared_ptr<ui::Button> m_optionsButton;
    std::shared_ptr<ui::PageControl> m_pageControl;
    // The element whose deletion the alert asks about.
    std::optional<LibraryElement> m_bookToDelete;
    bool m_openBook = false;
    std::weak_ptr<EMBookViewController> m_bookController;
    bool m_needToUpdate = false;
    bool m_moving = false;
    bool m_heldWhileMoving = false;
    std::shared_ptr<BookPick> m_pick;
    std::shared_ptr<BookPickBar> m_pickBar;
    std::vector<fnd::ScopedObserver> m_observers;
    std::vector<fnd::ScopedObserver> m_viewObservers;
};

} // namespace lumentra
