/*
 * Runs the list form of the bookshelf: sorting, searching, editing, opening a book and enlarging
 * its cover. The rows are m_result, which is derived from the library's live list, or from a
 * sorted copy of it, and then narrowed by the search text. Notifications from the library rebuild
 * it at once or set m_needToUpdate for the next appearance. The table is not told by the
 * rebuilding itself, so whoever changes m_result must reload or adjust the rows. A tap opens a
 * book, unless a shared book pick is active, in which case the tap answers the pick.
 */
#include "library/shelf/TableBookshelfController.h"

#include <algorithm>
#include <cmath>

#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/TextSearch.h"
#include "library/opening/ReadingScreenOpener.h"
#include "library/service/BooksManager.h"
#include "library/service/LibraryNotifications.h"
#include "library/service/StoreCatalog.h"
#include "library/service/epubFolder.h"
#include "library/shelf/BookPick.h"
#include "library/shelf/BookPickBar.h"
#include "reader/screen/EMBookViewController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/SearchBar.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/TableView.h"
#include "ui/controls/Toolbar.h"
#include "ui/core/Device.h"
#include "ui/core/ViewAnimation.h"
#include "ui/presentation/AlertView.h"

namespace lumentra {

namespace {

constexpr gfx::Color kBandGrey { 0.972549, 0.972549, 0.972549, 1 };
constexpr double kCoverButtonWidth = 60;
constexpr double kCoverButtonHeight = 46;

// The one name used for sorting, searching, the row's text and the delete question. An element
// that holds neither book nor folder has an empty name.
std::string nameOf(const LibraryElement& element)
{
    if (element.isBook()) return element.book()->bookName();
    return element.folder() ? element.folder()->name() : std::string();
}

// Folders have no author, so in author order they come before every book with a non-empty one.
std::string authorOf(const LibraryElement& element)
{
    return element.isBook() ? element.book()->authorName() : std::string();
}

// The platform's plain comparison: UTF-16 code units, case counting.
void sortBy(std::vector<LibraryElement>& elements, std::string (*key)(const LibraryElement&))
{
    // Stable, so elements with equal keys keep their catalog order: two books by one author stay
    // as they stood on the shelf. Capital letters sort before small ones, so "Zoo" comes before
    // "apple".
    std::stable_sort(elements.begin(), elements.end(), [key](const LibraryElement& a, const LibraryElement& b) {
        return fnd::toUtf16(key(a)) < fnd::toUtf16(key(b));
    });
}

} // namespace

TableBookshelfController::TableBookshelfController(BooksManager& library)
    : m_library(library)
    , m_books(&library.topLevelElements())
    , m_sortedBooks(library.topLevelElements())
{
    setTitle(fnd::localizedString("TABLE"));
    // A pick of its own, so that m_pick is not null from here on and the other methods can use it
    // unchecked. The view is not loaded yet, so showPickState returns before it needs a shared
    // pointer to this object.
    shareBookPick(std::make_shared<BookPick>());
}

void TableBookshelfController::shareBookPick(std::shared_ptr<BookPick> pick)
{
    if (!pick) return;
    m_pick = std::move(pick);
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // Observes this one pick only. The observation of an earlier pick is replaced along with it,
    // and the state of the new one is shown at once because it may already be active.
    m_pickObserver = fnd::ScopedObserver(center,
        center.addObserver(
            BookPick::kBookPickChanged, m_pick.get(), [this](const fnd::Notification&) { showPickState(); }));
    showPickState();
}

bool TableBookshelfController::bookPickMode() const
{
    return m_pick->active();
}

// Brings the bar into line with the pick: present exactly while the pick is active. It may be
// called repeatedly, since a bar is added only when there is none. Before the view is loaded it
// does nothing, and loadView calls it again at its end.
void TableBookshelfController::showPickState()
{
    if (!isViewLoaded() || !m_tableView) return;
    if (m_pick->active() && !m_pickBar) {
        // The controller owns the bar and the bar owns this closure, so a strong pointer would
        // keep both alive for good. Cancelling only changes the pick; the bar is taken away by
        // this method when it runs with the pick no longer active.
        std::weak_ptr<TableBookshelfController> weak = self();
        m_pickBar = std::make_shared<BookPickBar>(view().bounds().width(), [weak] {
            if (auto shelf = weak.lock()) shelf->m_pick->cancel();
        });
        view().addSubview(m_pickBar);
    } else if (!m_pick->active() && m_pickBar) {
        m_pickBar->removeFromSuperview();
        m_pickBar = nullptr;
    }
    layoutList();
}

// Stacks the pick bar, the list and the toolbar from top to bottom. The list takes what height is
// left, and the toolbar is placed from the list's lower edge, so the two stay in contact.
void TableBookshelfController::layoutList()
{
    const gfx::Rect bounds = view().bounds();
    const double top = m_pickBar ? BookPickBar::kHeight : 0;
    // The lower bound of 0 covers a view shorter than the two bars together, which would otherwise
    // give the list a negative height.
    m_tableView->setFrame({ 0, top, bounds.width(), std::max(0.0, bounds.height() - kToolbarHeight - top) });
    const gfx::Rect list = m_tableView->frame();
    m_toolBar->setFrame({ 0, list.maxY(), bounds.width(), kToolbarHeight });
}

TableBookshelfController::~TableBookshelfController() = default;

std::shared_ptr<TableBookshelfController> TableBookshelfController::self()
{
    // Needs a shared_ptr that already owns this object: in the constructor shared_from_this would
    // throw.
    return std::static_pointer_cast<TableBookshelfController>(shared_from_this());
}

// This and the accessors after it call view() first, because the controls are created in loadView
// and are null until then.
ui::TableView& TableBookshelfController::tableView()
{
    view();
    return *m_tableView;
}
ui::SearchBar& TableBookshelfController::searchBar()
{
    view();
    return *m_searchBar;
}
ui::View& TableBookshelfController::searchBarView()
{
    view();
    return *m_searchBarView;
}
ui::SegmentedControl& TableBookshelfController::sortController()
{
    view();
    return *m_sortController;
}
ui::Toolbar& TableBookshelfController::toolBar()
{
    view();
    return *m_toolBar;
}
ui::ImageView& TableBookshelfController::imageView()
{
    view();
    return *m_imageView;
}
ui::Button& TableBookshelfController::invisibleButton()
{
    view();
    return *m_invisibleButton;
}

// The width comes from the device kind and orientation, not from the view, so the band can be
// sized for the coming orientation before the view has turned.
gfx::Rect TableBookshelfController::searchBandRect(ui::InterfaceOrientation orientation)
{
    const bool landscape = ui::isLandscape(orientation);
    const double width = tabletFlag() ? (landscape ? 1024 : 768) : (landscape ? 480 : 320);
    return { 0, 0, width, 50 };
}

gfx::Rect TableBookshelfController::searchFieldRect(ui::InterfaceOrientation orientation)
{
    // 320 wide, centred in the screen's width, 3 below the band's top.
    const double width = searchBandRect(orientation).width();
    // On a phone the field starts at 0 in portrait and at (480 - 320) / 2 = 80 in landscape; on a
    // tablet it starts at 224 and 352.
    return { (width - 320) / 2, 3, 320, 44 };
}

// ---- The view

void TableBookshelfController::loadView()
{
    // The order of adding is the order of drawing: list, toolbar, the dark cover-up button, then
    // the enlarged cover on top. The search band is not among them; it is the table's header and
    // scrolls with the rows.
    QVViewController::loadView();
    ui::View& root = *viewRef();
    root.setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    // Shared by the handlers below. They are held by controls this controller owns, so a strong
    // pointer would make a cycle.
    std::weak_ptr<TableBookshelfController> weak = self();
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        fnd::localizedString("STRING_CATALOG"), ui::BarButtonItemStyle::Bordered, [weak](ui::BarButtonItem&) {
            if (auto shelf = weak.lock()) shelf->add();
        }));

    m_tableView = std::make_shared<ui::TableView>(root.bounds(), ui::TableViewStyle::Plain);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setOpaque(false);
    m_tableView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root.addSubview(m_tableView);

    m_sortController = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string> {
            fnd::localizedString("CATALOG"), fnd::localizedString("BOOK_NAME"), fnd::localizedString("AUTHORS") },
        gfx::Rect(0, 0, 250, 35));
    m_sortController->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    m_sortController->addTarget(ui::ControlEventValueChanged, [weak](ui::Control&) {
        if (auto shelf = weak.lock()) shelf->indexDidChangeForSegmentedControl();
    });
    m_toolBar = std::make_shared<ui::Toolbar>(
        gfx::Rect(0, root.bounds().height() - kToolbarHeight, root.bounds().width(), kToolbarHeight));
    m_toolBar->setBarStyle(ui::BarStyle::Black);
    // Also kept at the bottom when the view's height changes.
    m_toolBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    auto flexibleSpace = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace, nullptr);
    m_toolBar->setItems({ flexibleSpace, std::make_shared<ui::BarButtonItem>(m_sortController), flexibleSpace });
    root.addSubview(m_toolBar);

    // Lies over the list and toolbar while a cover is enlarged, both as the dark shade and as the
    // place to tap to close it. It is hidden until clickPicture shows it.
    m_invisibleButton = std::make_shared<ui::Button>(ui::ButtonType::Custom, root.bounds());
    m_invisibleButton->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_invisibleButton->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto shelf = weak.lock()) shelf->hideImage();
    });
    m_invisibleButton->setHidden(true);
    root.addSubview(m_invisibleButton);
    m_imageView = std::make_shared<ui::ImageView>();
    m_imageView->setHidden(true);
    m_imageView->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin
        | ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
    root.addSubview(m_imageView);

    const ui::InterfaceOrientation orientation = ui::Device::currentDevice().orientation();
    m_searchBarView = std::make_shared<ui::View>(searchBandRect(orientation));
    m_searchBarView->setBackgroundColor(kBandGrey);
    m_searchBar = std::make_shared<ui::SearchBar>(searchFieldRect(orientation));
    m_searchBar->setDelegate(this);
    m_searchBar->setTintColor(gfx::Color::blackColor());
    m_searchBar->setPlaceholder("Поиск");
    // Calling front() on an empty list is undefined, hence the check.
    if (!m_searchBar->subviews().empty()) m_searchBar->subviews().front()->removeFromSuperview();
    m_searchBarView->addSubview(m_searchBar);
    m_tableView->setTableHeaderView(m_searchBarView);
    // Last, because it lays out the table and the toolbar, which must both exist. It also shows
    // the bar for a pick that became active before the view was loaded.
    showPickState();
}

void TableBookshelfController::viewDidLoad()
{
    // The view can be loaded again after an unload, and clearing first keeps each notification
    // from being handled twice.
    m_observers.clear();
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<TableBookshelfController> weak = self();
    // Takes a member function as the handler, so each registration below is one line. The weak
    // pointer turns a notification that comes after the controller's end into nothing.
    auto on = [&](const char* name, void (TableBookshelfController::*handler)()) {
        m_observers.emplace_back(center, center.addObserver(name, [weak, handler](const fnd::Notification&) {
            if (auto shelf = weak.lock()) (shelf.get()->*handler)();
        }));
    };
    // These four differ in urgency. A changed list is reloaded at once if the view is loaded, an
    // added or updated book is shown only while on screen and otherwise noted, and a report from
    // elsewhere is only noted for the next appearance.
    on(kBooksListUpdated, &TableBookshelfController::booksListUpdated);
    on(kBookAdded, &TableBookshelfController::addBookByIndex);
    on(kSingleBookUpdate, &TableBookshelfController::updateCellView);
    on(kUpdateReportTable, &TableBookshelfController::reportUpdate);
    // The scanning notifications may come from the scan's thread: the bar changes on the main thread.
    auto onScanning = [&](const char* name, void (TableBookshelfController::*handler)()) {
        m_observers.emplace_back(center,
            center.addObserver(name, nullptr, fnd::RunLoop::main(), weak,
                [handler](TableBookshelfController& shelf, const fnd::Notification&) { (shelf.*handler)(); }));
    };
    onScanning(kManagerScanning, &TableBookshelfController::setupActivityIndicator);
    onScanning(kManagerScanningCompite, &TableBookshelfController::setupEditButton);
    // Gives m_result its first content, which is empty until then. It needs the segmented control
    // and the table that loadView made.
    firstUserExperience();
}

void TableBookshelfController::viewDidUnload()
{
    // Ends the library observations only. The pick is observed through m_pickObserver, which
    // stays.
    m_observers.clear();
}

void TableBookshelfController::viewWillAppear(bool animated)
{
    QVViewController::viewWillAppear(animated);
    // Renewed at each appearance, so the library refers to the shelf shown last as its opener of
    // books. The pointer is weak, so the library does not keep the screen alive.
    m_library.setMainCatalogController(std::weak_ptr<BookOpener>(self()));
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
    if (m_needToUpdate) {
        // Changes that came while the screen was hidden are gathered into this one reload, however
        // many there were.
        m_needToUpdate = false;
        // The order shown stays the one selected, over the library as it is now.
        reloadDataForPageIndex(m_sortController->selectedSegmentIndex());
        m_tableView->reloadData();
    }
}

void TableBookshelfController::viewDidAppear(bool animated)
{
    QVViewController::viewDidAppear(animated);
    // The frames set in loadView came from the bounds of that time; this fits them to the size the
    // view has now that it is shown.
    layoutList();
    // Only fills an empty place. If a scanning notification has set the indicator or the edit
    // button already, that choice stays.
    if (!navigationItem().rightBarButtonItem()) {
        if (m_library.scanning())
            setupActivityIndicator();
        else
            setupEditButton();
    }
}

void TableBookshelfController::viewWillDisappear(bool animated)
{
    QVViewController::viewWillDisappear(animated);
    if (m_searchBar && m_searchBar->isEditing()) m_searchBar->resignEditing();
}

// Also used as a moment to put the toolbar back under the list. The question may be asked before
// the view is loaded, hence the check on the table.
bool TableBookshelfController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    if (m_tableView) {
        const gfx::Rect list = m_tableView->frame();
        m_toolBar->setFrame({ 0, list.maxY(), list.width(), kToolbarHeight });
    }
    return true;
}

void TableBookshelfController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation fromOrientation)
{
    QVViewController::didRotateFromInterfaceOrientation(fromOrientation);
    // The list follows the view's new size through its autoresizing mask, so the toolbar is placed
    // from the list's frame after the turn.
    const gfx::Rect list = m_tableView->frame();
    m_toolBar->setFrame({ 0, list.maxY(), list.width(), kToolbarHeight });
}

void TableBookshelfController::setNeedsLayoutToInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    QVViewController::setNeedsLayoutToInterfaceOrientation(orientation);
    // The hook may run before loadView. The band and the field are made together there, so one
    // check covers both.
    if (!m_searchBarView) return;
    m_searchBarView->setFrame(searchBandRect(orientation));
    m_searchBar->setFrame(searchFieldRect(orientation));
}

bool TableBookshelfController::isOnScreen() const
{
    // The loaded check comes first, so that asking the question does not load the view. The cast
    // is needed only because view() is not const.
    return isViewLoaded() && const_cast<TableBookshelfController*>(this)->view().window();
}

// ---- Opening a book

void TableBookshelfController::openBook(const LibraryElement& element)
{
    // A set m_openBook means a book is already open or on its way, so a second tap is ignored. The
    // opening, failing and closing helpers all receive this same member.
    if (m_openBook) return;
    // A folder opens nothing here; a book still downloading is not opened.
    const std::shared_ptr<EMBook>& book = element.book();
    if (!book || !book->ready()) return;
    // A book opened leaves the pick: a later tap opens, as the user expects once reading has begun.
    m_pick->cancel();
    // The failure callback holds its own pointer to the book, so failOpening knows which book to
    // mark even if the row or the list has changed by then.
    openBookFromShelf(book, *this, std::weak_ptr<EMBookViewDelegateOwner>(self()), m_library, m_openBook,
        m_bookController, [this, book] { failOpening(book); });
}

void TableBookshelfController::openBook(const std::shared_ptr<EMBook>& book)
{
    // A book can be asked for from outside while this screen is in no navigation stack; the
    // request is then dropped. Otherwise it takes the same path as a tap, with the same checks.
    if (book && navigationController()) openBook(LibraryElement(book));
}

void TableBookshelfController::failOpening(const std::shared_ptr<EMBook>& book)
{
    fnd::log(fnd::LogLevel::Info, "openBook catch 1");
    failOpeningOnShelf(book, m_openBook);
    // Kept at once: the mark would otherwise wait for the library's next save, which may never come.
    m_library.saveState();
}

void TableBookshelfController::closeBook()
{
    closeBookOnShelf(m_openBook, m_bookController);
}

// ---- Actions

void TableBookshelfController::add()
{
    m_library.setOpenWhenFinished(false);
    if (auto* navigation = navigationController())
        navigation->pushViewController(StoreCatalog::shared()->makeCategoriesController(), true);
}

void TableBookshelfController::setEditing(bool editing, bool)
{
    // The caller's wish about animation is not used: the change is animated in every case. Both
    // the controller and the table are switched, so the edit button and the rows agree.
    QVViewController::setEditing(editing, true);
    if (m_tableView) m_tableView->setEditing(editing, true);
}

void TableBookshelfController::setupEditButton()
{
    navigationItem().setRightBarButtonItem(editButtonItem());
}

// Takes the bar place of the edit button, so editing cannot be started from there until
// setupEditButton puts the button back.
void TableBookshelfController::setupActivityIndicator()
{
    auto indicator = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
    indicator->setFrame({ 0, 0, 44, 44 });
    indicator->startAnimating();
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(indicator));
}

void TableBookshelfController::indexDidChangeForSegmentedControl()
{
    reloadDataForPageIndex(m_sortController->selectedSegmentIndex());
    m_tableView->reloadData();
    // A tiny rectangle at the content's origin is enough to bring the list back to its top, search
    // field included.
    m_tableView->scrollRectToVisible({ 0, 0, 1, 1 }, false);
}

// Rebuilds m_result for an order and the text now in the search field, without touching the table.
// Titles and authors sort a fresh copy of the library's list, and any other index, even one for no
// selection, means catalog order. With titles selected and "war" in the field, the result is the
// name-sorted list reduced to names containing "war".
void TableBookshelfController::reloadDataForPageIndex(int index)
{
    m_searchText = m_searchBar ? m_searchBar->text() : std::string();
    if (index == OrderTitles || index == OrderAuthors) {
        // Must be set before applySearchText runs, as that method chooses between the sorted copy
        // and the live list by this flag.
        m_showSortResult = true;
        m_sortedBooks = m_library.topLevelElements();
        sortBy(m_sortedBooks, index == OrderTitles ? nameOf : authorOf);
        m_result = m_sortedBooks;
    } else {
        m_showSortResult = false;
        m_result = m_library.topLevelElements();
    }
    applySearchText(m_searchText);
}

void TableBookshelfController::firstUserExperience()
{
    // The handler is called directly afterwards, so the list is rebuilt whether or not setting the
    // segment from code sends an event.
    m_sortController->setSelectedSegmentIndex(OrderCatalog);
    indexDidChangeForSegmentedControl();
}

void TableBookshelfController::reportUpdate()
{
    // Nothing is reloaded here; viewWillAppear does it and clears the flag.
    m_needToUpdate = true;
}

void TableBookshelfController::booksListUpdated()
{
    // The pointer and the copy are refreshed even without a view, so what is loaded later starts
    // from the present list.
    m_books = &m_library.topLevelElements();
    m_sortedBooks = m_library.topLevelElements();
    if (!isViewLoaded()) return;
    reloadDataForPageIndex(m_sortController->selectedSegmentIndex());
    m_tableView->reloadData();
}

void TableBookshelfController::addBookByIndex()
{
    if (!isOnScreen()) {
        m_needToUpdate = true;
        return;
    }
    fnd::logf(fnd::LogLevel::Info, "%d", int(m_result.size()));
    // A copy, since the reload below overwrites m_result and the two have to be compared.
    const std::vector<LibraryElement> before = m_result;
    m_sortController->setSelectedSegmentIndex(OrderCatalog);
    reloadDataForPageIndex(OrderCatalog);
    // Row 0 slides in only when the new list is the old one with that row in front; otherwise the rows are
    // read again, so that the table's count always agrees with the list.
    const bool oneInFront = m_result.size() == before.size() + 1
        && std::equal(before.begin(), before.end(), m_result.begin() + 1)
        && m_tableView->numberOfRowsInSection(0) == int(before.size());
    if (oneInFront)
        m_tableView->insertRowsAtIndexPaths({ { 0, 0 } }, ui::TableViewRowAnimation::Right);
    else
        m_tableView->reloadData();
    m_tableView->scrollRectToVisible({ 0, 0, 1, 1 }, false);
    reportToGridShelf();
}

void TableBookshelfController::updateCellView()
{
    if (!isOnScreen()) {
        m_needToUpdate = true;
        return;
    }
    // Returns the list to catalog order, with any search text still applied, before the rows are
    // redrawn.
    firstUserExperience();
    m_tableView->reloadSections({ 0 }, ui::TableViewRowAnimation::Automatic);
    reportToGridShelf();
}

// Tells the other shelf that the library changed. It goes through the main run loop because the
// receivers may touch views. The name differs from the one reportUpdate is registered for, so the
// report does not come back to this screen.
void TableBookshelfController::reportToGridShelf()
{
    fnd::RunLoop::main().performOrRun(
        [] { fnd::NotificationCenter::defaultCenter().post(kUpdateReportShelves, nullptr); });
}

// ---- The enlarged cover

void TableBookshelfController::clickPicture(int row)
{
    // The row comes from a button's tag, so it is checked against the list as it is now. Folders
    // have no cover to enlarge.
    if (row < 0 || row >= int(m_result.size()) || !m_result[size_t(row)].isBook()) return;
    const std::shared_ptr<EMBook> book = m_result[size_t(row)].book();
    const gfx::Rect bounds = view().bounds();
    const gfx::Rect rowRect = m_tableView->rectForRowAtIndexPath({ 0, row });
    // Row rectangles are in the coordinates of the scrolled content. A row at 500 in a list
    // scrolled by 380 appears at 120.
    const double offset = m_tableView->contentOffset().y;
    m_invisibleButton->setHidden(false);
    m_imageView->setHidden(false);
    m_imageView->setAlpha(1);
    m_imageView->setFrame({ rowRect.x(), rowRect.y() - offset, 30, 44 });
    // Kept for hideImage, which shrinks the cover back to this frame.
    m_coverOrign = { rowRect.x() + 10, rowRect.y() - offset, 30, 44 };
    m_invisibleButton->setFrame(bounds);
    // With the bar blocked, the user cannot leave through it while the cover is up. finish allows
    // it again, so closing the cover has to end there.
    if (auto* navigation = navigationController()) navigation->navigationBar().setUserInteractionEnabled(false);
    const gfx::ImageRef cover = book->simpleCover();
    m_imageView->setImage(cover);
    gfx::Size size = cover ? cover->size() : gfx::Size(30, 44);
    // A cover larger than the screen is shown whole.
    const double fit
        = std::min({ 1.0, bounds.width() / std::max(1.0, size.width), bounds.height() / std::max(1.0, size.height) });
    size = { std::floor(size.width * fit), std::floor(size.height * fit) };
    // The small frame was set before this block, so the cover grows out of its row. The final
    // corner is rounded to whole points.
    ui::ViewAnimation::animate(kCoverAnimationDuration, [&] {
        m_invisibleButton->setBackgroundColor(gfx::Color::blackColor().withAlpha(0.7));
        m_imageView->setFrame({ std::round(bounds.midX() - size.width / 2), std::round(bounds.midY() - size.height / 2),
            size.width, size.height });
    });
}

void TableBookshelfController::hideImage()
{
    std::weak_ptr<TableBookshelfController> weak = self();
    ui::ViewAnimation::beginAnimations();
    ui::ViewAnimation::setAnimationDuration(kCoverAnimationDuration);
    // The cover and the shade are hidden only when the shrinking has stopped; hiding them at once
    // would leave nothing to see of it. The controller may be gone by then, hence the weak
    // pointer.
    ui::ViewAnimation::setAnimationDidStop([weak](const std::string&, bool) {
        if (auto shelf = weak.lock()) shelf->finish();
    });
    m_imageView->setFrame(m_coverOrign);
    ui::ViewAnimation::commitAnimations();
}

// Undoes what clickPicture set up: both views are hidden and emptied of size, the shade loses its
// colour and the navigation bar responds again.
void TableBookshelfController::finish()
{
    m_imageView->setAlpha(1);
    m_imageView->setFrame({});
    m_invisibleButton->setFrame({});
    m_invisibleButton->setBackgroundColor(std::nullopt);
    m_imageView->setHidden(true);
    m_invisibleButton->setHidden(true);
    if (auto* navigation = navigationController()) navigation->navigationBar().setUserInteractionEnabled(true);
}

// ---- Table

int TableBookshelfController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    // Rows follow m_result at all times. Changing that list without telling the table would let it
    // ask for a row that no longer exists, and the cell method below does not check the index.
    return int(m_result.size());
}

std::shared_ptr<ui::TableViewCell> TableBookshelfController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath)
{
    const int row = indexPath.row;
    // A copy, because the deferred cover step below uses it after m_result may have been replaced.
    const LibraryElement element = m_result[size_t(row)];
    std::shared_ptr<ui::TableViewCell> cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        cell->setIndentationLevel(1);
        // One cover button per cell, made with it; reuse only retags it.
        auto button = std::make_shared<ui::Button>(
            ui::ButtonType::Custom, gfx::Rect(0, 0, kCoverButtonWidth, kCoverButtonHeight));
        std::weak_ptr<TableBookshelfController> weak = self();
        // The handler belongs to the button, so a shared pointer to it would keep the button alive
        // for ever. The plain pointer is valid whenever the handler runs. The tag is read at the
        // tap, so a reused cell reports its current row.
        ui::Button* raw = button.get();
        button->addTarget(ui::ControlEventTouchUpInside, [weak, raw](ui::Control&) {
            if (auto shelf = weak.lock()) shelf->clickPicture(raw->tag());
        });
        cell->contentView().addSubview(button);
    }
    // The button's tag tells clickPicture which row was tapped; the cell's tag lets the deferred
    // step below see whether the cell has moved to another row.
    for (const auto& subview : cell->contentView().subviews())
        if (dynamic_cast<ui::Button*>(subview.get())) subview->setTag(row);
    cell->setTag(row);
    const gfx::ImageRef placeholder = element.isBook() ? element.book()->placeHolder() : m_library.placeholderCover();
    cell->imageView().setImage(placeholder);
    cell->setNeedsLayout();
    if (element.isBook()) {
        // The cover is decoded on the next turn, so that the list scrolls first; only into a cell that still
        // shows this book.
        std::weak_ptr<ui::TableViewCell> weakCell = cell;
        std::weak_ptr<TableBookshelfController> weak = self();
        fnd::RunLoop::main().perform([weakCell, weak, element, row] {
            auto shelf = weak.lock();
            auto shown = weakCell.lock();
            // A cell made for row 3 and reused for row 12 before this runs has tag 12 and is left
            // alone. The element is compared as well, since after a new sort or search row 3 may
            // hold another book. A cell no longer in the table is skipped, which spares the
            // decoding.
            if (!shelf || !shown || shown->tag() != row || row >= int(shelf->m_result.size())
                || !(shelf->m_result[size_t(row)] == element) || !shown->superview())
                return;
            shown->imageView().setImage(element.book()->simpleCover());
            shown->setNeedsLayout();
        });
    }
    cell->textLabel().setText(nameOf(element));
    cell->detailTextLabel()->setText(authorOf(element));
    return cell;
}

void TableBookshelfController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row >= int(m_result.size())) return;
    const LibraryElement& element = m_result[size_t(indexPath.row)];
    // While a pick is active a tap never opens anything: a book completes the pick and a folder is
    // ignored.
    if (m_pick->active()) {
        // A folder is no book to attach: the pick waits for a book.
        if (element.isBook()) m_pick->complete(element.book(), *this);
        return;
    }
    openBook(element);
}

bool TableBookshelfController::tableViewCanEditRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath)
{
    // A folder cannot be deleted from here.
    return indexPath.row < int(m_result.size()) && m_result[size_t(indexPath.row)].isBook();
}

void TableBookshelfController::tableViewCommitEditingStyle(
    ui::TableView&, ui::TableViewCellEditingStyle style, ui::IndexPath indexPath)
{
    // Nothing is deleted yet: the row stays until the alert is answered.
    if (style != ui::TableViewCellEditingStyle::Delete || indexPath.row >= int(m_result.size())) return;
    const LibraryElement element = m_result[size_t(indexPath.row)];
    if (!element.isBook()) return;
    std::string message = fnd::localizedString("STRING_DELETE_PROMT_FOR_BOOK_S");
    // The name fills the format's one place; it is never read as a format itself.
    if (const size_t at = message.find("%@"); at != std::string::npos) message.replace(at, 2, nameOf(element));
    auto alert = ui::AlertView::create(fnd::localizedString("WARNING"), message,
        std::weak_ptr<ui::AlertViewDelegate>(self()), fnd::localizedString("Cancel"), { "OK" });
    alert->setTag(kDeleteAlertTag);
    // The element is kept rather than its row number, because the rows can shift while the alert
    // is up. It is set before the alert is shown, as the answer reads it.
    m_bookToDelete = element;
    alert->show();
}

void TableBookshelfController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    // A cancelled question forgets the book, and so does an alert with another tag.
    if (buttonIndex == alertView.cancelButtonIndex() || alertView.tag() != kDeleteAlertTag) {
        m_bookToDelete.reset();
        return;
    }
    if (!m_bookToDelete) return;
    // Taken out and cleared before anything is deleted, so a repeated answer finds no book and
    // does nothing.
    const LibraryElement element = std::move(*m_bookToDelete);
    m_bookToDelete.reset();
    // The library may have let the book go while the alert was up (a download that failed, another screen).
    const std::vector<LibraryElement>& live = m_library.topLevelElements();
    if (std::find(live.begin(), live.end(), element) == live.end()) return;
    m_library.deleteBook(element.book());
    // Searched after the deletion, in the list as it then is. If the library's notification has
    // already refreshed m_result, the book is not found and no row is removed a second time.
    const auto it = std::find(m_result.begin(), m_result.end(), element);
    if (it != m_result.end()) {
        const int row = int(it - m_result.begin());
        // The element is erased between the two calls, so that the count the table reads
        // afterwards is smaller by exactly the row deleted.
        m_tableView->beginUpdates();
        m_result.erase(it);
        m_tableView->deleteRowsAtIndexPaths({ { 0, row } }, ui::TableViewRowAnimation::Fade);
        m_tableView->endUpdates();
    }
    // The sorted copy is the source for later searches in a sorted order, so leaving the book
    // there would bring it back at the next keystroke.
    std::erase(m_sortedBooks, element);
    std::erase(m_filtredElements, element);
    reportToGridShelf();
}

bool TableBookshelfController::tableViewCanMoveRowAtIndexPath(ui::TableView&, ui::IndexPath)
{
    // Rows move only in catalog order over the whole list: a filtered row's place is not its place on the shelf.
    return !m_showSortResult && m_searchText.empty();
}

void TableBookshelfController::tableViewMoveRowAtIndexPath(ui::TableView&, ui::IndexPath from, ui::IndexPath to)
{
    if (m_showSortResult || !m_searchText.empty()) return;
    // Row numbers can serve as shelf positions here, since the check above leaves only the full
    // list in catalog order. No reload follows, because the table has moved the row itself.
    m_library.moveTopLevelElementFrom(size_t(from.row), size_t(to.row));
    m_result = m_library.topLevelElements();
    reportToGridShelf();
}

void TableBookshelfController::scrollViewWillBeginDragging(ui::ScrollView&)
{
    // Dragging the list puts the search field out of editing, so the keyboard does not cover the
    // rows being looked at.
    if (m_searchBar->isEditing()) m_searchBar->resignEditing();
}

// ---- Search

void TableBookshelfController::applySearchText(const std::string& text)
{
    // Stored for the two move methods, which refuse to move rows while a search is active.
    m_searchText = text;
    // The rows are about to change, so editing is ended first. Going through the controller's
    // setEditing also resets the edit button.
    if (m_tableView && m_tableView->isEditing()) setEditing(false, true);
    const std::vector<LibraryElement>& source = m_showSortResult ? m_sortedBooks : *m_books;
    if (!text.empty()) {
        m_filtredElements.clear();
        // Converted once, outside the loop. Only names are searched, not authors, and a match may
        // lie anywhere in the name, with case and accents ignored: "cafe" finds "My Café". The
        // order of the source is kept.
        const std::u16string target = fnd::toUtf16(text);
        for (const LibraryElement& element : source)
            if (fnd::containsStringIgnoringCaseAndDiacritics(fnd::toUtf16(nameOf(element)), target))
                m_filtredElements.push_back(element);
        m_result = m_filtredElements;
    } else {
        m_result = source;
    }
}

void TableBookshelfController::searchBarTextDidChange(ui::SearchBar&, const std::string& text)
{
    // Filters at each change of the text, starting again from the whole source, so deleting a
    // letter brings rows back.
    applySearchText(text);
    m_tableView->reloadData();
}

void TableBookshelfController::searchBarTextDidBeginEditing(ui::SearchBar& searchBar)
{
    // The cancel button is shown on phones only, and just while the field is being edited.
    if (!tabletFlag()) searchBar.setShowsCancelButton(true, true);
    if (m_tableView->isEditing()) setEditing(false, true);
}

void TableBookshelfController::searchBarTextDidEndEditing(ui::SearchBar& searchBar)
{
    if (!tabletFlag()) searchBar.setShowsCancelButton(false, true);
}

void TableBookshelfController::searchBarCancelButtonClicked(ui::SearchBar& searchBar)
{
    m_filtredElements.clear();
    m_result = m_library.topLevelElements();
    m_tableView->reloadData();
    searchBar.resignEditing();
}

void TableBookshelfController::searchBarSearchButtonClicked(ui::SearchBar& searchBar)
{
    // The list already matches the text, having been filtered while typing, so this only ends the
    // editing.
    searchBar.resignEditing();
}

} // namespace lumentra
