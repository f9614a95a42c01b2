/*
 * Feeds the cover grid from m_currentData, a copy of the library's top-level list, and reads the
 * indexes the grid hands back against that copy. Changes the library reports pass through
 * gridForChange(), which either yields the grid or records that the change must wait for the view
 * or for a dropped cover. A tap goes to the pick while one is on and to openBook() otherwise.
 * Deleting from the grid takes two steps, an alert and its answer, with the asked element kept in
 * between. Drags are written to the copy and to the library, so the order on screen and the saved
 * one move together.
 */
#include "library/shelf/GridController.h"

#include <algorithm>
#include <cmath>

#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "library/grid/GVGridView.h"
#include "library/grid/GVGridViewActionDelegate.h"
#include "library/grid/GVGridViewCell.h"
#include "library/opening/ReadingScreenOpener.h"
#include "library/service/BooksManager.h"
#include "library/service/LibraryNotifications.h"
#include "library/service/SettingsHubController.h"
#include "library/service/ShellScreens.h"
#include "library/service/StoreCatalog.h"
#include "library/service/epubFolder.h"
#include "library/shelf/BookPick.h"
#include "library/shelf/BookPickBar.h"
#include "library/shelf/SingleGridView.h"
#include "reader/screen/EMBookViewController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/PageControl.h"
#include "ui/core/Device.h"
#include "ui/core/Layer.h"
#include "ui/core/ViewAnimation.h"
#include "ui/presentation/AlertView.h"

namespace lumentra {

namespace {

// Also the height of the strip at the bottom: the grid's height and the frame of the page dots are
// both worked out from it, so a change here moves all three.
constexpr double kGearSize = 40;
constexpr double kGearX = 5;

// The grid ends above the gear's strip, so that the gear in the bottom-left corner never covers a cover's title
// (a phone in landscape then shows one row of covers), and starts under the bar at the top, when there is one.
gfx::Rect gridFrameIn(const gfx::Rect& bounds, double top = 0)
{
    // In bounds 320 by 480 with a 44 point bar, the grid starts at y 44 and is 480 - 40 - 44 = 396
    // high. Bounds lower than strip and bar together give height 0, not a negative one.
    return { bounds.x(), bounds.y() + top, bounds.width(), std::max(0.0, bounds.height() - kGearSize - top) };
}

// The page dots in the gear's strip, centred on the screen and clear of the gear on either side, so that a tap
// meant for the gear never turns a page.
gfx::Rect pageControlFrameIn(const gfx::Rect& bounds)
{
    // The same 45 points (5 + 40) are taken off both sides, though the gear stands on one, because
    // that keeps the dots in the middle: in a width of 320 they run from 45 to 275, centred on
    // 160.
    const double margin = kGearX + kGearSize;
    return { bounds.x() + margin, bounds.maxY() - kGearSize, std::max(0.0, bounds.width() - 2 * margin), kGearSize };
}
constexpr double kCellCornerRadius = 8;

// Gives null when the bundle has no such file, so a caller that reads the image's size must test
// it first, as cellForItemAtIndex() does.
gfx::ImageRef bundleImage(const char* name)
{
    const std::string path = fnd::Bundle::main().pathForResource(name, "");
    return path.empty() ? nullptr : gfx::Image::contentsOfFile(path);
}

bool isPad()
{
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

} // namespace

// The handlers below capture a bare this, since self() cannot work until a shared_ptr owns the
// shelf, which is not yet so in a constructor.
GridController::GridController(BooksManager& library)
    : m_library(library)
    , m_currentData(library.topLevelElements())
    , m_pick(std::make_shared<BookPick>())
{
    setTitle(fnd::localizedString("BOOKSHELF"));
    // Acted on whether or not the grid is on screen; the observations end with the shelf.
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // Bound to this shelf's own pick as the sender, so a change posted by another BookPick does
    // not move the bar here.
    m_observers.emplace_back(center,
        center.addObserver(
            BookPick::kBookPickChanged, m_pick.get(), [this](const fnd::Notification&) { showPickState(); }));
    // A notification without indexes becomes -1, which refreshItem() takes as a call to reload the
    // whole grid. Of several indexes the first alone is read.
    m_observers.emplace_back(center, center.addObserver(kSingleBookUpdate, [this](const fnd::Notification& n) {
        const fnd::Value indexes = n.userInfo.get(kSingleBookUpdateIndexesKey);
        refreshItem(indexes.asArray().empty() ? -1 : int(indexes.asArray().front().asInt()));
    }));
    m_observers.emplace_back(
        center, center.addObserver(kUpdateReportShelves, [this](const fnd::Notification&) { reportUpdate(); }));
    m_observers.emplace_back(
        center, center.addObserver(kBookAdded, [this](const fnd::Notification&) { addMoreItem(); }));
    // Books the library removes by itself (a failed download) leave the grid too.
    m_observers.emplace_back(
        center, center.addObserver(kBooksListUpdated, [this](const fnd::Notification&) { booksListUpdated(); }));
}

GridController::~GridController()
{
    // The observers go before the other members are torn down, because their handlers reach into
    // the grid and the copy through this.
    m_observers.clear();
    m_viewObservers.clear();
    if (m_gvGridView) m_gvGridView->setDelegate(nullptr);
}

// Needs a shared_ptr that already owns the shelf: shared_from_this() throws without one, so this
// must not be called from the constructor or the destructor.
std::shared_ptr<GridController> GridController::self()
{
    return std::static_pointer_cast<GridController>(shared_from_this());
}

// Used both for the size told to the grid and for the content view built in cellForItemAtIndex();
// the two must stay equal for covers to fill their places.
gfx::Size GridController::itemSize()
{
    return isPad() ? gfx::Size(230, 200) : gfx::Size(140, 110);
}

// ---- The view

void GridController::loadView()
{
    ui::ViewController::loadView();
    ui::View& root = view();
    root.setBackgroundColor(gfx::Color::blackColor());
    // The closures below hold the shelf weakly. The shelf owns the controls that keep them, so a
    // strong pointer would form a ring and the shelf would never be freed.
    std::weak_ptr<GridController> weak = self();
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        fnd::localizedString("STRING_CATALOG"), ui::BarButtonItemStyle::Bordered, [weak](ui::BarButtonItem&) {
            if (auto shelf = weak.lock()) shelf->add();
        }));

    const bool tablet = isPad();
    const double spacing = tablet ? 15 : 10;
    // Laid out as if no pick were on; showPickState() at the end of this method sets the frame
    // again once it is known whether the bar is there.
    m_gvGridView = std::make_shared<GVGridView>(gridFrameIn(root.bounds()));
    m_gvGridView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_gvGridView->setBackgroundColor(std::nullopt);
    root.addSubview(m_gvGridView);
    m_gvGridView->setStyle(1);
    m_gvGridView->setItemSpacing(int(spacing));
    m_gvGridView->setMinEdgeInsets({ float(spacing), float(spacing), float(spacing), float(spacing) });
    m_gvGridView->setCenterGrid(true);
    m_gvGridView->setActionDelegate(this);
    m_gvGridView->setSortingDelegate(this);
    // Taken afresh before the data source is set, so the first count and covers the grid asks for
    // come from the present list. Clearing the stale mark with it spares a second reload in
    // viewWillAppear().
    m_currentData = m_library.topLevelElements();
    m_needToUpdate = false;
    m_gvGridView->setDataSource(this);
    m_gvGridView->setDisableEditOnEmptySpaceTap(false);

    // Books past the first page lie on sideways pages: the dots say there are more.
    m_pageControl = std::make_shared<ui::PageControl>(pageControlFrameIn(root.bounds()));
    m_pageControl->setHidesForSinglePage(false);
    m_pageControl->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    m_pageControl->addTarget(ui::ControlEventValueChanged, [weak](ui::Control&) {
        if (auto shelf = weak.lock()) shelf->pageControlTapped();
    });
    root.addSubview(m_pageControl);
    m_gvGridView->setDelegate(this);
    m_gvGridView->setContentSizeObserver([weak] {
        if (auto shelf = weak.lock()) shelf->syncPageControl();
    });
    // Sets the dots once by hand, as there may have been no scroll or change of content size since
    // the delegate and the observer were attached.
    syncPageControl();

    m_optionsButton = std::make_shared<ui::Button>(
        ui::ButtonType::Custom, gfx::Rect(kGearX, root.bounds().height() - kGearSize, kGearSize, kGearSize));
    m_optionsButton->setImage(bundleImage("gear.png"));
    m_optionsButton->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin
        | ui::ViewAutoresizingFlexibleRightMargin | ui::ViewAutoresizingFlexibleTopMargin);
    m_optionsButton->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto shelf = weak.lock()) shelf->optionsButtonTapped();
    });
    root.addSubview(m_optionsButton);
    // A pick can outlast an unloaded view, so a view loaded again may have to put the bar back at
    // once.
    showPickState();
}

void GridController::viewDidLoad()
{
    if (auto* navigation = navigationController()) m_gvGridView->setMainSuperView(&navigation->view());
    // Drops what an earlier load registered, so that a view loaded twice does not handle one
    // notification twice.
    m_viewObservers.clear();
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<GridController> weak = self();
    // The scanning notifications may come from the scan's thread: the bar changes on the main thread.
    auto onScanning = [&](const char* name, void (GridController::*handler)()) {
        m_viewObservers.emplace_back(center,
            center.addObserver(name, nullptr, fnd::RunLoop::main(), weak,
                [handler](GridController& shelf, const fnd::Notification&) { (shelf.*handler)(); }));
    };
    // The two handlers fill the same right-hand place in the bar: the spinner takes it when a scan
    // starts and the Edit button gets it back when the scan ends.
    onScanning(kManagerScanning, &GridController::setupActivityIndicator);
    onScanning(kManagerScanningCompite, &GridController::setupEditButton);
}

void GridController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    m_library.setMainCatalogController(std::weak_ptr<BookOpener>(self()));
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, false);
        // The navigation's view holds a lifted cover above the bar; it is known once the shelf is in it.
        if (m_gvGridView) m_gvGridView->setMainSuperView(&navigation->view());
    }
    showPickState();
    if (m_gvGridView) m_gvGridView->setFrame(gridFrame());
    // The mark may come from reportUpdate() or from a change that found no grid. However many
    // changes set it, one reload here covers them.
    if (m_needToUpdate) {
        m_needToUpdate = false;
        reloadFromLibrary();
    }
    // The scanning observers live no longer than the view, so a scan that began or ended without
    // them is caught by asking the library for its state.
    if (m_library.scanning())
        setupActivityIndicator();
    else
        setupEditButton();
}

void GridController::viewDidUnload()
{
    // Only the scanning observers end here. Those made in the constructor stay, and their handlers
    // find no grid and leave the work to the stale mark.
    m_viewObservers.clear();
    m_gvGridView = nullptr;
    m_optionsButton = nullptr;
    m_pageControl = nullptr;
    // The bar goes with the view even if the pick is still on; showPickState() builds a new one
    // when it finds a pick without a bar.
    m_pickBar = nullptr;
    // Whatever happens meanwhile shows when the view is back.
    m_needToUpdate = true;
}

void GridController::setEditing(bool editing, bool animated)
{
    if (editing) m_library.setOpenWhenFinished(false);
    ui::ViewController::setEditing(editing, animated);
    if (m_gvGridView) m_gvGridView->setEditing(editing, animated);
}

// ---- Opening a book

void GridController::openBook(const LibraryElement& element)
{
    // m_openBook stays set while a book is being opened or read, so a second tap is dropped. This
    // return and the next come before the pick is cancelled, so a refused opening leaves the pick
    // on.
    if (m_openBook) return;
    // A folder opens nothing here; a book still downloading is not opened.
    const std::shared_ptr<EMBook>& book = element.book();
    if (!book || !book->ready()) return;
    // A book opened leaves the pick: a later tap opens, as the user expects once reading has begun.
    m_pick->cancel();
    openBookFromShelf(book, *this, std::weak_ptr<EMBookViewDelegateOwner>(self()), m_library, m_openBook,
        m_bookController, [this, book] { failOpening(book); });
}

void GridController::openBook(const std::shared_ptr<EMBook>& book)
{
    // Wrapping the book in an element sends it through the same checks as a tap. Without a
    // navigation controller the request is dropped.
    if (book && navigationController()) openBook(LibraryElement(book));
}

void GridController::failOpening(const std::shared_ptr<EMBook>& book)
{
    failOpeningOnShelf(book, m_openBook);
    // Kept at once: the mark would otherwise wait for the library's next save, which may never come.
    m_library.saveState();
}

void GridController::closeBook()
{
    closeBookOnShelf(m_openBook, m_bookController);
}

// ---- Actions

void GridController::add()
{
    m_library.setOpenWhenFinished(false);
    if (auto* navigation = navigationController())
        navigation->pushViewController(StoreCatalog::shared()->makeCategoriesController(), true);
}

void GridController::showHub(bool withFeedback)
{
    std::shared_ptr<GridController> shelf = self();
    // Passed on as a weak pointer, so the hub and the form do not keep the shelf alive through it.
    const std::weak_ptr<BookPickingShelf> springboard = std::static_pointer_cast<BookPickingShelf>(shelf);
    std::shared_ptr<SettingsHubController> hub = ShellScreens::shared()->makeSettingsController(springboard);
    if (!hub) return;
    // A tablet gets a form sheet with a navigation of its own, whose root is the hub; a phone
    // pushes the hub on the navigation the shelf is in, and does nothing when there is none.
    if (tabletFlag()) {
        auto navigation = std::make_shared<ui::NavigationController>(hub);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        navigation->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
        presentModalViewController(navigation, true);
        if (withFeedback) {
            // The null book means none is chosen yet; bookChoosen() passes the picked one to the
            // same maker. The form is pushed over the hub without animation, so going back from it
            // leads to the hub.
            if (auto form = ShellScreens::shared()->makeFeedbackController(nullptr, springboard))
                navigation->pushViewController(form, false);
        }
        return;
    }
    auto* navigation = navigationController();
    if (!navigation) return;
    navigation->pushViewController(hub, true);
    if (withFeedback) hub->showFeedback();
}

void GridController::optionsButtonTapped()
{
    showHub(false);
}

void GridController::openFeedback()
{
    showHub(true);
}

void GridController::setupActivityIndicator()
{
    // While the spinner stands in the Edit button's place, edit mode cannot be started from the
    // bar.
    auto indicator = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
    indicator->setFrame({ 0, 0, 44, 44 });
    indicator->startAnimating();
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(indicator));
}

void GridController::setupEditButton()
{
    // Without a view there is nothing to put right now: viewWillAppear() chooses between spinner
    // and button when the shelf comes back.
    if (!isViewLoaded()) return;
    navigationItem().setRightBarButtonItem(editButtonItem());
}

void GridController::reportToTable()
{
    fnd::RunLoop::main().performOrRun(
        [] { fnd::NotificationCenter::defaultCenter().post(kUpdateReportTable, nullptr); });
}

void GridController::reportUpdate()
{
    // Just a mark, even when the grid is on screen: the reload waits for the next
    // viewWillAppear().
    m_needToUpdate = true;
}

// Asking has an effect: a null answer has already noted the change, so the caller needs to do
// nothing more. viewWillAppear() acts on the first mark and the task queued by didEndMovingCell()
// on the second. Call it only when there is a change to show.
GVGridView* GridController::gridForChange()
{
    if (!m_gvGridView) {
        m_needToUpdate = true;
        return nullptr;
    }
    if (m_moving) {
        m_heldWhileMoving = true;
        return nullptr;
    }
    return m_gvGridView.get();
}

void GridController::reloadFromLibrary()
{
    // The copy is renewed before the grid reloads, because the grid reads its count and its covers
    // from it.
    m_currentData = m_library.topLevelElements();
    if (m_gvGridView) m_gvGridView->reloadData();
}

void GridController::addMoreItem()
{
    if (GVGridView* grid = gridForChange()) {
        // With A, B shown and N, A, B in the library, the sizes fit (3 = 2 + 1) and the list from
        // its second place equals the copy, so N slides in at 0. With A, N, B the sizes fit but
        // the order does not, and the grid reloads. Testing the size first also keeps the
        // comparison within the list.
        const std::vector<LibraryElement>& live = m_library.topLevelElements();
        // The new item slides in only when the library's list is the one shown with it in front; otherwise the
        // grid reads everything again, so that its count always agrees with the list.
        const bool oneInFront = live.size() == m_currentData.size() + 1
            && std::equal(m_currentData.begin(), m_currentData.end(), live.begin() + 1);
        m_currentData = live;
        if (oneInFront)
            grid->insertObjectAtIndex(0, GVGridView::kFade | GVGridView::kScrollToItem);
        else
            grid->reloadData();
    }
    // Runs even when this grid's own change was put off, since the table does not depend on this
    // view or on a drag here.
    reportToTable();
}

void GridController::refreshItem(int index)
{
    if (GVGridView* grid = gridForChange()) {
        const std::vector<LibraryElement>& live = m_library.topLevelElements();
        // Compared before the copy is replaced. An index fits the grid only if both lists hold the
        // same elements in the same order; with one more book in front, item 2 in the library
        // would still be item 1 here, so everything is read again.
        const bool sameList = live == m_currentData;
        m_currentData = live;
        if (sameList && index >= 0 && index < int(live.size()))
            grid->reloadObjectAtIndex(index, GVGridView::kFade | GVGridView::kScrollToItem);
        else
            grid->reloadData();
    }
    reportToTable();
}

void GridController::booksListUpdated()
{
    // The grid returned serves only as a yes or no here; a no has been noted for later by
    // gridForChange() itself.
    if (gridForChange()) reloadFromLibrary();
}

void GridController::dataSetChange()
{
    if (gridForChange()) reloadFromLibrary();
}

void GridController::removeItem(int index)
{
    // This road deletes without an alert. An index out of range or a folder changes nothing.
    if (index < 0 || index >= int(m_currentData.size())) return;
    const LibraryElement element = m_currentData[size_t(index)];
    if (!element.isBook()) return;
    m_library.deleteBook(element.book());
    m_currentData.erase(m_currentData.begin() + index);
    if (m_gvGridView) m_gvGridView->removeObjectAtIndex(index, GVGridView::kFade | GVGridView::kScrollToItem);
}

void GridController::cancelPickMode()
{
    m_pick->cancel();
}

// ---- Book pick mode

bool GridController::bookPickMode() const
{
    return m_pick->active();
}

void GridController::pickBookAndReportTo(BookReport report)
{
    m_pick->begin(std::move(report));
}

void GridController::pickBookComplete(const std::shared_ptr<EMBook>& book)
{
    m_pick->complete(book, *this);
}

void GridController::bookChoosen(const std::shared_ptr<EMBook>& book)
{
    // Given to the new form so that it can start another pick from this shelf.
    const std::weak_ptr<BookPickingShelf> springboard = std::static_pointer_cast<BookPickingShelf>(self());
    auto form = ShellScreens::shared()->makeFeedbackController(book, springboard);
    if (!form) return;
    auto navigation = std::make_shared<ui::NavigationController>(form);
    if (tabletFlag()) {
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        navigation->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
    }
    // The form comes back over the shelf the book was picked on (the list, when the user went there).
    std::shared_ptr<ui::ViewController> presenter = m_pick->pickedOn();
    // A controller without a loaded view in a window has nothing on screen to present over, which
    // is the case for a list the user has since left; the grid then presents the form itself.
    if (!presenter || !presenter->isViewLoaded() || !presenter->view().window()) presenter = self();
    presenter->presentModalViewController(navigation, true);
}

void GridController::showPickState()
{
    // May be called at any time and as often as wanted: it compares the pick with the bar that
    // exists and adds or removes one only when they disagree.
    if (!isViewLoaded() || !m_gvGridView) return;
    if (m_pick->active() && !m_pickBar) {
        std::weak_ptr<GridController> weak = self();
        m_pickBar = std::make_shared<BookPickBar>(view().bounds().width(), [weak] {
            if (auto shelf = weak.lock()) shelf->cancelPickMode();
        });
        view().addSubview(m_pickBar);
    } else if (!m_pick->active() && m_pickBar) {
        m_pickBar->removeFromSuperview();
        m_pickBar = nullptr;
    }
    // Comes after the bar has been added or dropped, because gridFrame() judges by m_pickBar. In a
    // view 480 high the grid is 440 high without the bar and 396 with it.
    m_gvGridView->setFrame(gridFrame());
}

gfx::Rect GridController::gridFrame() const
{
    // The cast is there because view() is not const. Both callers have checked that the grid
    // exists, so the view is loaded by then.
    const gfx::Rect bounds = const_cast<GridController*>(this)->view().bounds();
    return gridFrameIn(bounds, m_pickBar ? BookPickBar::kHeight : 0);
}

// ---- Grid data source

int GridController::numberOfItemsInGVGridView(GVGridView&)
{
    // Counted from the copy, not from the library, so that the count fits the elements
    // cellForItemAtIndex() will find even while a library change is being held back.
    return int(m_currentData.size());
}

gfx::Size GridController::sizeForItemsInInterfaceOrientation(GVGridView&, ui::InterfaceOrientation)
{
    return itemSize();
}

std::shared_ptr<GVGridViewCell> GridController::cellForItemAtIndex(GVGridView& grid, int index)
{
    const gfx::Size size = itemSize();
    std::shared_ptr<GVGridViewCell> cell = grid.dequeueReusableCell();
    // What is set in this block is the same for every item, so a reused cell keeps it; what
    // depends on the index is set further down for new and reused cells alike.
    if (!cell) {
        cell = std::make_shared<GVGridViewCell>();
        const gfx::ImageRef icon = bundleImage("delete.png");
        cell->setDeleteButtonIcon(icon);
        const bool tablet = isPad();
        const double d = tablet ? 42 : 30;
        const double iconWidth = icon ? icon->size().width : 0;
        // On a phone with an icon 30 wide this gives 140 / 2 - 30 - (50 - 15) = 5 across and -37
        // down. A missing icon counts as width 0, which gives -10 across.
        cell->setDeleteButtonOffset({ size.width / 2 - d - (50 - iconWidth / 2), tablet ? -42.0 : -37.0 });
        auto content = std::make_shared<SingleGridView>(gfx::Rect({ 0, 0 }, size));
        content->layer().setCornerRadius(kCellCornerRadius);
        // The shadow that didStartMovingCell() turns on is drawn outside the content's bounds, and
        // clipping would cut it off.
        content->setClipsToBounds(false);
        cell->setContentView(content);
    }
    if (index >= 0 && index < int(m_currentData.size())) {
        if (auto* content = dynamic_cast<SingleGridView*>(cell->contentView().get())) {
            const LibraryElement& element = m_currentData[size_t(index)];
            if (element.isBook())
                content->setBook(element.book());
            else
                content->setFolder(element.folder(), m_library.placeholderCover());
        }
    }
    return cell;
}

bool GridController::canDeleteItemAtIndex(GVGridView&, int index)
{
    return index >= 0 && index < int(m_currentData.size()) && m_currentData[size_t(index)].isBook();
}

// ---- Grid actions

void GridController::didTapOnItemAtIndex(GVGridView&, int index)
{
    if (index < 0 || index >= int(m_currentData.size())) return;
    // Taken by value: openBook() holds a reference into the element, and a list replaced on the
    // way would leave a reference into m_currentData dangling.
    const LibraryElement element = m_currentData[size_t(index)];
    if (m_pick->active()) {
        // A folder is no book to attach: pick mode waits for a book.
        if (element.isBook()) pickBookComplete(element.book());
        return;
    }
    openBook(element);
}

void GridController::processDeleteActionForItemAtIndex(GVGridView&, int index)
{
    if (index < 0 || index >= int(m_currentData.size()) || !m_currentData[size_t(index)].isBook()) return;
    const LibraryElement element = m_currentData[size_t(index)];
    // A translation without %@ is shown as it stands, without the book's name.
    std::string message = fnd::localizedString("STRING_DELETE_PROMT_FOR_BOOK_S");
    // The name fills the format's one place; it is never read as a format itself.
    if (const size_t at = message.find("%@"); at != std::string::npos)
        message.replace(at, 2, element.book()->bookName());
    auto alert = ui::AlertView::create(fnd::localizedString("WARNING"), message,
        std::weak_ptr<ui::AlertViewDelegate>(self()), fnd::localizedString("Cancel"), { "OK" });
    alert->setTag(kDeleteAlertTag);
    // The book itself is remembered: the shelf may change while the alert is up.
    m_bookToDelete = element;
    alert->show();
}

void GridController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    if (alertView.tag() != kDeleteAlertTag) return;
    // Emptied whichever button was tapped, so Cancel also forgets the book and no later answer can
    // act on it.
    std::optional<LibraryElement> asked = std::exchange(m_bookToDelete, std::nullopt);
    // Cancel has index 0 and OK, the one other button, has index 1.
    if (buttonIndex != 1 || !asked) return;
    const std::vector<LibraryElement>& live = m_library.topLevelElements();
    // The book may have left the library while the alert was up; then there is nothing to delete.
    if (std::find(live.begin(), live.end(), *asked) == live.end()) return;
    m_library.deleteBook(asked->book());
    // Looked up after deleteBook(), because a notification raised there may replace m_currentData
    // and make an earlier iterator invalid. If the item is already gone from the copy, the branch
    // below reloads instead.
    const auto shown = std::find(m_currentData.begin(), m_currentData.end(), *asked);
    if (m_gvGridView && !m_moving && shown != m_currentData.end()) {
        // Worked out before the erase, which invalidates the iterator. With A, B, C shown and B
        // deleted, a library of A, C lets B fade out at index 1; a library of N, A, C leads to a
        // full reload.
        const int index = int(shown - m_currentData.begin());
        m_currentData.erase(shown);
        // What else changed while the alert was up is read again; the asked item leaves with a fade.
        if (m_currentData == m_library.topLevelElements())
            m_gvGridView->removeObjectAtIndex(index, GVGridView::kFade);
        else
            reloadFromLibrary();
    } else if (gridForChange()) {
        reloadFromLibrary();
    }
    reportToTable();
}

// ---- Page dots

void GridController::syncPageControl()
{
    if (!m_pageControl || !m_gvGridView) return;
    const GVGridView& grid = *m_gvGridView;
    const double width = grid.bounds().width();
    // A grid not laid out yet has no width, and the divisions below need one.
    if (width <= 0) return;
    // A content width of 960 in a grid 320 wide makes 3 dots. The number is renewed even during an
    // animated scroll; just the lit dot waits.
    m_pageControl->setNumberOfPages(int(std::lround(grid.contentSize().width / width)));
    if (grid.isScrollAnimating()) return;
    // The dot changes at half a page: at width 320 an offset of 150 gives floor(0.97) = 0, and one
    // of 170 gives floor(1.03) = 1.
    m_pageControl->setCurrentPage(int(std::floor(grid.contentOffset().x / width + 0.5)));
}

void GridController::pageControlTapped()
{
    if (!m_pageControl || !m_gvGridView) return;
    GVGridView& grid = *m_gvGridView;
    // The control already holds the page asked for: page 2 at width 320 scrolls to x 640, and the
    // height stays as it was. As the scroll is animated, syncPageControl() leaves the lit dot
    // alone on the way.
    grid.setContentOffset({ grid.bounds().width() * m_pageControl->currentPage(), grid.contentOffset().y }, true);
}

void GridController::scrollViewDidScroll(ui::ScrollView&)
{
    syncPageControl();
}

void GridController::scrollViewDidEndScrollingAnimation(ui::ScrollView&)
{
    // The lit dot was left alone while the scroll was animated, so this last call sets it from the
    // place where the grid came to rest.
    syncPageControl();
}

// ---- Sorting

void GridController::didStartMovingCell(GVGridView&, GVGridViewCell& cell)
{
    // From here gridForChange() holds library changes back. Set before the test for a content
    // view, so that a cell without one counts as lifted too.
    m_moving = true;
    m_heldWhileMoving = false;
    ui::View* content = cell.contentView().get();
    if (!content) return;
    ui::ViewAnimation::animate(kMovingAnimationDuration, 0, ui::ViewAnimationOptionAllowUserInteraction, [content] {
        content->setBackgroundColor(std::nullopt);
        content->layer().setShadowOpacity(kMovingShadowOpacity);
    });
}

void GridController::didEndMovingCell(GVGridView&, GVGridViewCell& cell)
{
    if (ui::View* content = cell.contentView().get()) {
        ui::ViewAnimation::animate(kMovingAnimationDuration, 0, ui::ViewAnimationOptionAllowUserInteraction,
            [content] { content->layer().setShadowOpacity(0); });
    }
    // What the library reported while the cover was lifted, in one reload once the grid has let the cover go
    // (it keeps a lifted cell through a reload).
    fnd::RunLoop::main().perform([weak = std::weak_ptr<GridController>(self())] {
        auto shelf = weak.lock();
        if (!shelf) return;
        // Still true between the drop and this task, so a change reported in that gap is held as
        // well and joins the one reload below.
        shelf->m_moving = false;
        if (std::exchange(shelf->m_heldWhileMoving, false)) shelf->reloadFromLibrary();
    });
}

void GridController::moveItemAtIndex(GVGridView&, int from, int to)
{
    const int count = int(m_currentData.size());
    // Because to is below the count, it is still a valid place to insert once one element has been
    // taken out.
    if (from < 0 || to < 0 || from >= count || to >= count) return;
    const std::vector<LibraryElement>& live = m_library.topLevelElements();
    // Searched for in the library's own list, since its place there may differ from the one shown
    // while changes are held back.
    const auto at = std::find(live.begin(), live.end(), m_currentData[size_t(from)]);
    LibraryElement element = m_currentData[size_t(from)];
    // The element goes in at its final place: with A, B, C, D, a move from 0 to 2 first leaves B,
    // C, D and then gives B, C, A, D.
    m_currentData.erase(m_currentData.begin() + from);
    m_currentData.insert(m_currentData.begin() + to, element);
    if (at != live.end()) m_library.moveTopLevelElementFrom(size_t(at - live.begin()), size_t(to));
    reportToTable();
}

void GridController::exchangeItemAtIndex(GVGridView&, int first, int second)
{
    const int count = int(m_currentData.size());
    if (first < 0 || second < 0 || first >= count || second >= count || first == second) return;
    // The two books shown trade places, in the copy shown and, found by identity, in the library.
    std::swap(m_currentData[size_t(first)], m_currentData[size_t(second)]);
    // After the swap the element that stood at first is found at second, so the arguments name the
    // pair in its old order: with A, B, C and places 0 and 2, the copy is C, B, A and the library
    // is given A and C.
    m_library.exchangeTopLevelElements(m_currentData[size_t(second)], m_currentData[size_t(first)]);
    reportToTable();
}

} // namespace lumentra
