/*
 * Runs the grid shelf: as the grid's data source and delegate it turns the library's top-level
 * items into tiles, and taps into opening a book or, in pick mode, reporting it to a waiting
 * caller. Notices from the library reload the grid, and each count the grid asks for takes the
 * list afresh. While m_filteredBooks holds a list, even an empty one, it stands in for m_books,
 * and the grid's indexes refer to whichever of the two is shown. The launch picture, the pick
 * toolbar and the scanning box are laid over the grid and come and go with their own state.
 */
#include "library/springboard/epubSpringboardController.h"

#include <algorithm>
#include <cmath>

#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/TextSearch.h"
#include "foundation/UserDefaults.h"
#include "library/opening/ReadingScreenOpener.h"
#include "library/service/BooksManager.h"
#include "library/service/LibraryNotifications.h"
#include "library/service/SettingsHubController.h"
#include "library/service/ShellScreens.h"
#include "library/service/StoreCatalog.h"
#include "library/service/epubFolder.h"
#include "library/springboard/epubBookView.h"
#include "library/springboard/epubFolderView.h"
#include "library/springboard/epubSpringboardView.h"
#include "reader/screen/EMBookViewController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/SearchBar.h"
#include "ui/controls/Toolbar.h"
#include "ui/core/Device.h"
#include "ui/core/Layer.h"
#include "ui/core/ShapeLayer.h"
#include "ui/core/TextDrawing.h"
#include "ui/core/ViewAnimation.h"
#include "ui/presentation/AlertView.h"

namespace lumentra {

namespace {

// Not owning. It is set by the first shelf made while the slot is free and cleared by that shelf's
// destructor; another shelf already alive does not take its place.
epubSpringboardController* s_firstInstance = nullptr;
// Shared by all shelves, so once one of them has finished the fade, no later one puts the launch
// picture up again.
bool s_launchImageRemoved = false;

gfx::Rect mainScreenBounds()
{
    const gfx::Size size = ui::Device::currentDevice().screenSize();
    return { 0, 0, size.width, size.height };
}

gfx::ImageRef bundleImage(const std::string& name)
{
    // A resource that is not in the bundle gives a null image, without trying to read a file.
    const std::string path = fnd::Bundle::main().pathForResource(name, "");
    return path.empty() ? nullptr : gfx::Image::contentsOfFile(path);
}

// An item's name for the filter; none for an item without one (which the filter keeps).
std::optional<std::string> nameOf(const LibraryElement& element)
{
    std::string name;
    if (element.isBook()) name = element.book()->bookName();
    if (element.isFolder()) name = element.folder()->name();
    if (name.empty()) return std::nullopt;
    return name;
}

} // namespace

std::shared_ptr<epubSpringboardController> epubSpringboardController::create(BooksManager& library)
{
    // The registrations below need weak pointers to the screen, and these exist only once a shared
    // pointer owns it. That is why they are made here and not in the constructor.
    auto screen = std::make_shared<epubSpringboardController>(PrivateTag {}, library);
    library.setMainCatalogController(std::weak_ptr<BookOpener>(screen));
    std::weak_ptr<epubSpringboardController> weak = screen;
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    screen->m_firstLoadObserver = fnd::ScopedObserver(
        center, center.addObserver(epubSpringboardView::kFirstLoadComplete, [weak](const fnd::Notification&) {
            if (auto shelf = weak.lock()) shelf->hideLoadingLabel();
        }));
    // The library tells its scanning observers on the main thread.
    screen->m_scanningToken = library.addScanningObserver([weak](bool scanning) {
        if (auto shelf = weak.lock()) shelf->scanningChanged(scanning);
    });
    return screen;
}

epubSpringboardController::epubSpringboardController(PrivateTag, BooksManager& library)
    : m_library(library)
{
    if (!s_firstInstance) s_firstInstance = this;
    setTitle(fnd::localizedString("BOOKSHELF"));
}

epubSpringboardController::~epubSpringboardController()
{
    if (s_firstInstance == this) s_firstInstance = nullptr;
    // The scanning registration is a bare token and has to be handed back by hand, while the
    // notification observers end with their ScopedObserver members.
    m_library.removeScanningObserver(m_scanningToken);
    if (m_springboard) {
        // The grid was given plain pointers to this screen. Others may still hold the grid when
        // the screen goes, so both pointers are cut here.
        m_springboard->setDataSource(nullptr);
        m_springboard->setDelegate(nullptr);
    }
}

epubSpringboardController* epubSpringboardController::firstInstance()
{
    return s_firstInstance;
}

bool epubSpringboardController::launchImageRemoved()
{
    return s_launchImageRemoved;
}

void epubSpringboardController::resetLaunchImageForTesting()
{
    s_launchImageRemoved = false;
}

std::shared_ptr<epubSpringboardController> epubSpringboardController::self()
{
    return std::static_pointer_cast<epubSpringboardController>(shared_from_this());
}

epubSpringboardView& epubSpringboardController::springboard()
{
    // Asking for the view first gets it loaded, and loadView is what creates the grid dereferenced
    // on the next line. The two button accessors below rely on the same order.
    view();
    return *m_springboard;
}

ui::Button& epubSpringboardController::feedbackButton()
{
    view();
    return *m_feedbackButton;
}

ui::Button& epubSpringboardController::settingsButton()
{
    view();
    return *m_settingsButton;
}

// ---- The view

void epubSpringboardController::loadView()
{
    const gfx::Rect screen = mainScreenBounds();
    m_container = std::make_shared<ui::View>(screen);
    m_container->setBackgroundColor(gfx::Color::blackColor());
    m_container->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    // Set before the rest is built: when pick mode is already on, showPickToolbar at the end of
    // this method reaches makeToolbar, which asks for view() and must find this container.
    setView(m_container);
    ui::View& root = *m_container;
    std::weak_ptr<epubSpringboardController> weak = self();

    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        fnd::localizedString("STRING_CATALOG"), ui::BarButtonItemStyle::Bordered, [weak](ui::BarButtonItem&) {
            if (auto shelf = weak.lock()) shelf->add();
        }));
    navigationItem().setRightBarButtonItem(editButtonItem());

    const gfx::Rect bounds = root.bounds();
    m_springboard = std::make_shared<epubSpringboardView>(gfx::Rect(0, 0, bounds.width(), bounds.height()));
    m_springboard->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_springboard->setMultipleTouchEnabled(false);
    if (ui::Device::currentDevice().isPad()) {
        m_springboard->setElementSize(kTabletTileSize);
        m_springboard->setMinHorizontalSpacing(0);
        m_springboard->setMinVerticalSpacing(0);
    } else {
        m_springboard->setElementSize(kPhoneTileSize);
        m_springboard->setMinHorizontalSpacing(1);
        m_springboard->setMinVerticalSpacing(1);
    }
    // The grid gets plain pointers, so the destructor and viewDidUnload both take them back before
    // letting the grid go.
    m_springboard->setDataSource(this);
    m_springboard->setDelegate(this);
    root.addSubview(m_springboard);

    m_feedbackButton = std::make_shared<ui::Button>(ui::ButtonType::InfoLight);
    const gfx::Size info = m_feedbackButton->frame().size;
    // Leaves 3 points to the left of the button and below it: a 20 by 20 button in bounds 480 high
    // is centred at (13, 467).
    m_feedbackButton->setCenter({ info.width / 2 + 3, bounds.height() - 3 - info.height / 2 });
    m_feedbackButton->setAutoresizingMask(
        ui::ViewAutoresizingFlexibleRightMargin | ui::ViewAutoresizingFlexibleTopMargin);
    m_feedbackButton->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto shelf = weak.lock()) shelf->infoButtonTapped();
    });
    root.addSubview(m_feedbackButton);

    // Made as the shelf always made it, and not placed: the info button leads to the settings.
    m_settingsButton = std::make_shared<ui::Button>(
        ui::ButtonType::Custom, gfx::Rect(bounds.width() - 27, bounds.height() - 27, 24, 24));
    m_settingsButton->setAutoresizingMask(
        ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleTopMargin);
    m_settingsButton->setImage(bundleImage(screenScale() == 1 ? "gear.png" : "gear@2x.png"));
    m_settingsButton->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto shelf = weak.lock()) shelf->settingsButtonTapped();
    });

    // A scan that began before the view was loaded was passed over by scanningChanged, so the
    // library's present state is asked for here.
    if (m_library.scanning()) showScanningIndicator();
    showPickToolbar();
}

void epubSpringboardController::viewDidLoad()
{
    m_books = m_library.topLevelElements();
    observeNotifications();
}

void epubSpringboardController::observeNotifications()
{
    // Emptied first, so that loading the view again does not leave two observers for the same
    // notice.
    m_observers.clear();
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<epubSpringboardController> weak = self();
    // A book added or pre-opened changes the list as a whole does: the tiles are loaded again from it.
    for (const char* name : { kBooksListUpdated, kBookAdded, kSingleBookUpdate }) {
        m_observers.emplace_back(center, center.addObserver(name, [weak](const fnd::Notification&) {
            if (auto shelf = weak.lock()) shelf->booksListUpdated();
        }));
    }
}

void epubSpringboardController::booksListUpdated()
{
    m_books = m_library.topLevelElements();
    if (m_springboard) m_springboard->reloadData();
}

void epubSpringboardController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // Back in front of another shelf, it is again the one the library asks to open books.
    m_library.setMainCatalogController(std::weak_ptr<BookOpener>(self()));
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
    fnd::log(fnd::LogLevel::Info, fnd::format("viewWillAppear %s", "epubSpringboardController"));
    // Puts back the page that viewWillDisappear saved, before the tiles are loaded again.
    m_springboard->setDisplayedPage(m_lastDisplayedPage);
    m_springboard->reloadData();
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    // Leaves a breadcrumb and the present time in the defaults, and asks for them to be stored at
    // once rather than at some later moment that an abrupt end of the program might prevent.
    defaults.setObject(fnd::Value(std::string(kBreadcrumb)), "lastRanBlock");
    defaults.setObject(fnd::Value::date(fnd::Date::now().secondsSinceReferenceDate), "crashDate");
    defaults.synchronize();
}

void epubSpringboardController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    m_lastDisplayedPage = m_springboard->displayedPage();
}

void epubSpringboardController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // Nothing is put up once the launch picture has been removed in this run, nor a second time
    // while this shelf's picture is still fading.
    if (s_launchImageRemoved || m_loadingScreen) return;
    // The screen as it is turned now: the window takes the turned screen's size.
    const bool landscape = ui::isLandscape(ui::Device::currentDevice().orientation());
    gfx::Rect screen = mainScreenBounds();
    // The sides are swapped when the device's turn and the screen's shape disagree: a 320 by 480
    // screen held sideways becomes 480 by 320.
    if (landscape != (screen.width() > screen.height())) screen = { 0, 0, screen.height(), screen.width() };
    const char* name = "Default.png";
    if (tabletFlag()) name = landscape ? "Default-Landscape.png" : "Default-Portrait.png";
    m_loadingScreen = std::make_shared<ui::ImageView>(screen);
    m_loadingScreen->setImage(bundleImage(name));
    // Inside a navigation controller the picture goes over that controller's whole view, so it
    // covers the bar as well as the shelf.
    ui::View* cover = navigationController() ? &navigationController()->view() : m_container.get();
    cover->addSubview(m_loadingScreen);
    // Touches stay off until finish turns them on again for this same view, which it finds as the
    // picture's superview.
    cover->setUserInteractionEnabled(false);
    // The grid may have loaded before the image came up: then it fades at once.
    if (epubSpringboardView::firstLoadPosted()) hideLoadingLabel();
}

void epubSpringboardController::hideLoadingLabel()
{
    // Reached from the first-load notice and from viewDidAppear, in either order. If the notice
    // comes before the picture is up, this returns and viewDidAppear makes the call later.
    if (!m_loadingScreen || s_launchImageRemoved) return;
    fnd::log(fnd::LogLevel::Info, "Типо анимация");
    std::weak_ptr<epubSpringboardController> weak = self();
    ui::ViewAnimation::beginAnimations();
    ui::ViewAnimation::setAnimationDuration(kLaunchImageFade);
    // The picture has to stay in the view tree while it fades, so its removal waits for the end of
    // the animation. The weak pointer covers a shelf that is gone by then.
    ui::ViewAnimation::setAnimationDidStop([weak](const std::string&, bool) {
        if (auto shelf = weak.lock()) shelf->finish();
    });
    m_loadingScreen->setAlpha(0);
    ui::ViewAnimation::commitAnimations();
    fnd::log(fnd::LogLevel::Info, "UIView commitAnimations");
}

void epubSpringboardController::finish()
{
    if (!m_loadingScreen) return;
    // Read before the removal: a view taken out has no superview, and touches would then stay off.
    ui::View* cover = m_loadingScreen->superview();
    m_loadingScreen->removeFromSuperview();
    m_loadingScreen.reset();
    if (cover) cover->setUserInteractionEnabled(true);
    s_launchImageRemoved = true;
}

void epubSpringboardController::viewDidUnload()
{
    // The observers go first, so no notice reaches a shelf whose grid is being taken down. Pick
    // mode, its waiting report and the last search text are left alone, and loadView puts the pick
    // bar back if picking is still on.
    m_observers.clear();
    m_books.clear();
    m_topBar.reset();
    m_searchBar.reset();
    m_addButton.reset();
    m_flexibleSpace.reset();
    m_cancellButton.reset();
    if (m_springboard) {
        m_springboard->setDataSource(nullptr);
        m_springboard->setDelegate(nullptr);
    }
    m_springboard.reset();
    // Must be let go with the container: showScanningIndicator returns early while it is set, and
    // a view loaded again during a scan would then get no box.
    m_listUpdateView.reset();
    m_feedbackButton.reset();
    m_settingsButton.reset();
    m_container.reset();
}

void epubSpringboardController::didReceiveMemoryWarning()
{
    ui::ViewController::didReceiveMemoryWarning();
    m_library.purgeCache();
}

void epubSpringboardController::willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double)
{
    // The pick's caption takes the turned screen's shape.
    if (m_bookPickMode && m_topBar) updateToolbarItemsAnimated(false, orientation);
    if (!s_launchImageRemoved || !m_springboard) return;
    // A turn from one upright position to the other leaves the shape of the screen as it was, so
    // the frame is set only when the old or the new orientation is landscape.
    if (!ui::isLandscape(interfaceOrientation()) && !ui::isLandscape(orientation)) return;
    m_springboard->setFrame(springboardFrame());
}

void epubSpringboardController::setEditing(bool editing, bool animated)
{
    if (editing) {
        m_library.setOpenWhenFinished(false);
    } else {
        fnd::log(fnd::LogLevel::Info, "setEditing");
        // This shelf observes the same notice, so leaving the editing state also loads the tiles
        // again through booksListUpdated.
        fnd::NotificationCenter::defaultCenter().post(kBooksListUpdated);
    }
    ui::ViewController::setEditing(editing, animated);
    if (m_springboard) m_springboard->setEditing(editing, animated);
}

// ---- Scanning

void epubSpringboardController::scanningChanged(bool scanning)
{
    // Before the view exists there is nowhere to put the box; loadView asks the library about
    // scanning itself.
    if (!isViewLoaded()) return;
    if (scanning)
        showScanningIndicator();
    else
        hideScanningIndicator();
}

void epubSpringboardController::showScanningIndicator()
{
    // Repeated calls keep the box already shown instead of laying a second one over it.
    if (m_listUpdateView || !m_container) return;
    const gfx::Rect bounds = m_container->bounds();
    // Two points are left to the right and below: in bounds of 320 by 480 the box starts at (203,
    // 440) and ends at (318, 478).
    m_listUpdateView = std::make_shared<ui::View>(gfx::Rect(bounds.width() - 117, bounds.height() - 40, 115, 38));
    m_listUpdateView->setBackgroundColor(gfx::Color::whiteColor());
    m_listUpdateView->layer().setBorderWidth(2);
    m_listUpdateView->layer().setBorderColor(gfx::Color::grayColor());
    m_listUpdateView->layer().setCornerRadius(5);
    m_listUpdateView->setAutoresizingMask(
        ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleTopMargin);
    auto label = std::make_shared<ui::Label>(gfx::Rect(5, 0, 80, 38));
    label->setFont(ui::systemFontOfSize(14));
    label->setTextColor(gfx::Color::blackColor());
    label->setBackgroundColor(std::nullopt);
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setNumberOfLines(2);
    label->setText(fnd::localizedString("STRING_PARSE_DOCUMENTS_FOLDER"));
    m_listUpdateView->addSubview(label);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    // Half of the box's height of 38, and to the right of the label, which ends at x 85.
    spinner->setCenter({ 100, 19 });
    spinner->startAnimating();
    m_listUpdateView->addSubview(spinner);
    m_container->addSubview(m_listUpdateView);
}

void epubSpringboardController::hideScanningIndicator()
{
    if (!m_listUpdateView) return;
    m_listUpdateView->removeFromSuperview();
    m_listUpdateView.reset();
}

// ---- Opening

void epubSpringboardController::openBook(const std::shared_ptr<EMBook>& book)
{
    // A book opened leaves the pick: a later tap opens, as the user expects once reading has begun.
    if (book && !m_openBook && m_bookPickMode) cancelPickMode();
    // Opening works on m_openBook and m_bookController, the same pair that closeBook passes on
    // later. The callback holds the book by shared pointer, so the book is still there if the
    // opening fails.
    openBookFromShelf(book, *this, std::weak_ptr<EMBookViewDelegateOwner>(self()), m_library, m_openBook,
        m_bookController, [this, book] { failOpening(book); });
}

void epubSpringboardController::failOpening(const std::shared_ptr<EMBook>& book)
{
    fnd::log(fnd::LogLevel::Info, "openBook catch 1");
    // Comes before the save, so that what it marks on the book is part of the state being stored.
    failOpeningOnShelf(book, m_openBook);
    // Kept at once: the mark would otherwise wait for the library's next save, which may never come.
    m_library.saveState();
}

void epubSpringboardController::closeBook()
{
    closeBookOnShelf(m_openBook, m_bookController);
}

// ---- Buttons

void epubSpringboardController::add()
{
    m_library.setOpenWhenFinished(false);
    if (auto* navigation = navigationController())
        navigation->pushViewController(StoreCatalog::shared()->makeCategoriesController(), true);
}

void epubSpringboardController::presentFormSheet(const std::shared_ptr<ui::ViewController>& content, bool tablet)
{
    auto navigation = std::make_shared<ui::NavigationController>(content);
    // Without the flag the navigation controller keeps its own default presentation and
    // transition.
    if (tablet) {
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        navigation->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
    }
    presentModalViewController(navigation, true);
}

void epubSpringboardController::infoButtonTapped()
{
    auto hub = ShellScreens::shared()->makeSettingsController(std::weak_ptr<BookPickingShelf>(self()));
    // An installed factory may return no hub, and then the tap does nothing.
    if (!hub) return;
    // With the tablet flag the hub comes up as a sheet and needs no navigation controller;
    // otherwise it is pushed, which does need one.
    if (tabletFlag()) {
        presentFormSheet(hub, true);
    } else if (auto* navigation = navigationController()) {
        navigation->pushViewController(hub, true);
    }
}

void epubSpringboardController::openFeedback()
{
    const std::weak_ptr<BookPickingShelf> shelf = self();
    if (tabletFlag()) {
        // Made before the stack is popped, so that a factory returning no form leaves the user on
        // the present screen.
        auto form = ShellScreens::shared()->makeFeedbackController(nullptr, shelf);
        if (!form) return;
        if (auto* navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
        presentFormSheet(form, true);
        return;
    }
    auto* navigation = navigationController();
    if (!navigation) return;
    // Both screens are made before either is pushed, so a missing one leaves the stack unchanged.
    // The hub goes under the form, and going back from the form therefore leads to the settings.
    auto hub = ShellScreens::shared()->makeSettingsController(shelf);
    auto form = ShellScreens::shared()->makeFeedbackController(nullptr, shelf);
    if (!hub || !form) return;
    navigation->pushViewController(hub, true);
    navigation->pushViewController(form, true);
}

void epubSpringboardController::settingsButtonTapped()
{
    auto settings = ShellScreens::shared()->makeSettingsViewController();
    m_settingsController = settings;
    presentFormSheet(settings, ui::Device::currentDevice().isPad());
}

// ---- Book picking

void epubSpringboardController::pickBookAndReportTo(BookReport report)
{
    // Set before feedbackButton(), which may load the view: loadView then finds the mode on and
    // lays out the pick bar. A report still waiting from an earlier pick is replaced without being
    // called.
    m_bookPickMode = true;
    m_pickReport = std::move(report);
    feedbackButton().setHidden(true);
    showPickToolbar();
}

void epubSpringboardController::pickBookComplete(const LibraryElement& item)
{
    m_bookPickMode = false;
    feedbackButton().setHidden(false);
    showPickToolbar();
    // The shelf is out of pick mode and the report is in a local before it is called, so a report
    // that starts another pick does not have its new callback wiped afterwards.
    BookReport report = std::move(m_pickReport);
    // A moved-from callable need not be empty, so the member is cleared explicitly.
    m_pickReport = nullptr;
    // A folder ends the pick without a report, though the grid's tap handler already keeps folders
    // from getting here.
    if (report && item.isBook()) report(item.book());
}

void epubSpringboardController::bookChoosen(const std::shared_ptr<EMBook>& book)
{
    if (auto form = ShellScreens::shared()->makeFeedbackController(book, std::weak_ptr<BookPickingShelf>(self())))
        presentFormSheet(form, tabletFlag());
}

void epubSpringboardController::cancelPickMode()
{
    m_bookPickMode = false;
    // The waiting report is dropped without being called, so whoever asked for the pick is not
    // told that it was cancelled.
    m_pickReport = nullptr;
    feedbackButton().setHidden(false);
    showPickToolbar();
}

void epubSpringboardController::showPickToolbar()
{
    // Picking can be switched before the view exists; loadView calls this again once there is a
    // container.
    if (!m_container) return;
    if (m_bookPickMode) {
        makeToolbar();
        if (m_topBar->superview() != m_container.get()) m_container->addSubview(m_topBar);
        updateToolbarItemsAnimated(false, interfaceOrientation());
    } else {
        // The phone's caption is a label in the root view and not an item of the bar, so taking
        // the bar away would leave it behind.
        if (m_pickModeCaption) {
            m_pickModeCaption->removeFromSuperview();
            m_pickModeCaption.reset();
        }
        if (m_topBar && m_topBar->superview() == m_container.get()) m_topBar->removeFromSuperview();
    }
    // Only a change moves the grid: setting its frame makes it ignore the next scroll it hears of.
    if (m_springboard && !(m_springboard->frame() == springboardFrame())) m_springboard->setFrame(springboardFrame());
}

gfx::Rect epubSpringboardController::springboardFrame() const
{
    // Needs the container. The grid starts below the bar while the bar is in the container and at
    // 0 otherwise; the maximum keeps the height from going negative when the container is lower
    // than the bar.
    const gfx::Rect bounds = m_container->bounds();
    const double top = m_topBar && m_topBar->superview() == m_container.get() ? kToolbarHeight : 0;
    return { 0, top, bounds.width(), std::max(0.0, bounds.height() - top) };
}

// ---- Grid

const std::vector<LibraryElement>& epubSpringboardController::shownList() const
{
    // The test is whether a filter is set, not whether it found anything: a search without hits
    // shows an empty grid, not the whole shelf.
    return m_filteredBooks ? *m_filteredBooks : m_books;
}

std::optional<LibraryElement> epubSpringboardController::shownItem(int index) const
{
    const auto& list = shownList();
    // An index the grid kept from an earlier, longer list gives no item, which the callers check
    // for. The item is returned as a copy, so it stays usable after the lists change.
    if (index < 0 || size_t(index) >= list.size()) return std::nullopt;
    return list[size_t(index)];
}

unsigned epubSpringboardController::numberOfElementsInSpringboardView(epubSpringboardView&)
{
    // Each load takes the library's list as it is now, so that the tiles and the indexes they answer for
    // come from one list.
    m_books = m_library.topLevelElements();
    // The filtered list was copied from an older m_books, so it is made again from the new one;
    // otherwise a book that has left the library would still be shown.
    if (m_filteredBooks) filterWithText(m_lastSearchText);
    return unsigned(shownList().size());
}

std::shared_ptr<epubSpringboardElement> epubSpringboardController::springboardViewElementForIndexPath(
    epubSpringboardView& view, int index)
{
    const std::optional<LibraryElement> item = shownItem(index);
    if (!item) return nullptr;
    // Separate identifiers keep book tiles and folder tiles apart when tiles are reused, which the
    // cast below depends on.
    const char* identifier = item->isBook() ? kBookIdentifier : kFolderIdentifier;
    std::shared_ptr<epubSpringboardElement> tile = view.dequeueReusableElementWithIdentifier(identifier);
    if (!tile) {
        if (item->isBook())
            tile = std::make_shared<epubBookView>(identifier);
        else
            tile = std::make_shared<epubFolderView>(identifier);
    }
    // A tile under the book identifier was made above as an epubBookView, so the cast holds. A
    // reused tile may still show another book, and setBook replaces it.
    if (item->isBook()) static_cast<epubBookView&>(*tile).setBook(item->book());
    return tile;
}

void epubSpringboardController::springboardViewDidSelectElementAtIndexPath(epubSpringboardView&, int index)
{
    m_library.setOpenWhenFinished(false);
    const std::optional<LibraryElement> item = shownItem(index);
    // A folder opens nothing and is not picked.
    if (!item || !item->isBook()) return;
    // Comes before the ready check, so a book that is still loading can be picked although it
    // could not be opened.
    if (m_bookPickMode) return pickBookComplete(*item);
    if (!item->book()->ready()) {
        fnd::log(fnd::LogLevel::Info, "book not ready");
        return;
    }
    openBook(item->book());
}

int epubSpringboardController::springboardViewEditingStyleForElementAtIndexPath(epubSpringboardView&, int index)
{
    const std::optional<LibraryElement> item = shownItem(index);
    // 1 allows deletion and is the one style that springboardViewCommitEditingStyle acts on;
    // folders get 0.
    return item && item->isBook() ? 1 : 0;
}

std::string epubSpringboardController::springboardViewTitleForDeleteConfirmationMessageForElementAtIndexPath(
    epubSpringboardView&, int)
{
    return fnd::localizedString("STRING_DELETE_BOOK");
}

std::string epubSpringboardController::springboardViewMessageForDeleteonfirmationMessageForElementAtIndexPath(
    epubSpringboardView&, int index)
{
    const std::optional<LibraryElement> item = shownItem(index);
    // An index without an item, or an item without a name, puts an empty name into the question.
    const std::string name = item ? nameOf(*item).value_or("") : "";
    return fnd::substituteFormat(fnd::localizedString("STRING_DELETE_PROMT_FOR_BOOK_S"), { name });
}

void epubSpringboardController::springboardViewCommitEditingStyle(epubSpringboardView& view, int style, int index)
{
    if (style != 1) return;
    // This has to be a copy: std::erase below shifts the elements of both lists, and a reference
    // into the shown one would change while it is being compared.
    const std::optional<LibraryElement> item = shownItem(index);
    if (!item || !item->isBook()) return;
    m_library.deleteBook(item->book());
    // The shown lists lose the item now, so that the indexes the grid keeps after the fade still hold.
    std::erase(m_books, *item);
    if (m_filteredBooks) std::erase(*m_filteredBooks, *item);
    view.deleteElementsAtIndexPaths({ index }, epubSpringboardView::DeleteAnimationFade);
    if (m_filteredBooks) filterWithText(m_searchBar ? m_searchBar->text() : m_lastSearchText);
    fnd::log(fnd::LogLevel::Info, "commitEditingStyle");
    // This shelf hears the notice too, so the grid is also loaded again from the library's own
    // list.
    fnd::NotificationCenter::defaultCenter().post(kBooksListUpdated);
}

bool epubSpringboardController::springboardViewCanMoveElementAtIndexPath(epubSpringboardView&, int index)
{
    // In a filtered grid the indexes are not the library's: with A, B and C on the shelf and only
    // C found, index 0 would mean A to the library.
    if (m_filteredBooks) return false;
    const std::optional<LibraryElement> item = shownItem(index);
    if (!item) return false;
    // Remembered so that the drop can check it is still moving the same element.
    m_draggedElement = item;
    setEditing(true, true);
    return true;
}

void epubSpringboardController::springboardViewMoveElementAtIndexPath(epubSpringboardView& view, int from, int to)
{
    const std::optional<LibraryElement> dragged = std::move(m_draggedElement);
    // A moved-from optional still counts as holding a value, so it is emptied here; a later move
    // without a lift then fails the check below.
    m_draggedElement.reset();
    const auto& live = m_library.topLevelElements();
    // The library may have changed under the drag: move only the element that was lifted, from where it was.
    const bool holds = dragged && !m_filteredBooks && from >= 0 && size_t(from) < live.size()
        && live[size_t(from)] == *dragged && to >= 0 && size_t(to) < live.size();
    // Say B was lifted from index 1 and a new book has since come in at the front: index 1 now
    // holds A, the check fails, and the grid goes back to the library's order instead of moving
    // the wrong book.
    if (!holds) {
        booksListUpdated();
        return;
    }
    if (from != to) m_library.moveTopLevelElementFrom(size_t(from), size_t(to));
    m_books = m_library.topLevelElements();
    (void)view;
}

// ---- Toolbar and search

void epubSpringboardController::setupToolbarForOrientation(ui::InterfaceOrientation orientation)
{
    ui::View& root = view();
    std::weak_ptr<epubSpringboardController> weak = self();
    // Made once for each loaded view. It starts with the last search text, which outlives the
    // view, so a bar made after an unload still shows it.
    if (!m_searchBar) {
        m_searchBar = std::make_shared<ui::SearchBar>(gfx::Rect(0, -1, 120, 44));
        m_searchBar->setDelegate(this);
        m_searchBar->setText(m_lastSearchText);
        applyMaskOnSearchBar();
        root.addSubview(m_searchBar);
    }
    makeToolbar();
    (void)orientation;
}

// Makes whichever pieces are missing, so it can be called repeatedly and again after viewDidUnload
// has let them go. The bar is not put into the view here; showPickToolbar does that, and
// springboardFrame leaves room only for a bar that is in place.
void epubSpringboardController::makeToolbar()
{
    ui::View& root = view();
    std::weak_ptr<epubSpringboardController> weak = self();
    if (!m_addButton) {
        m_addButton = std::make_shared<ui::BarButtonItem>(
            fnd::localizedString("STRING_CATALOG"), ui::BarButtonItemStyle::Bordered, [weak](ui::BarButtonItem&) {
                if (auto shelf = weak.lock()) shelf->add();
            });
    }
    if (!m_flexibleSpace)
        m_flexibleSpace = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace, nullptr);
    if (!m_cancellButton) {
        m_cancellButton = std::make_shared<ui::BarButtonItem>(
            fnd::localizedString("STRING_CANCELL"), ui::BarButtonItemStyle::Bordered, [weak](ui::BarButtonItem&) {
                if (auto shelf = weak.lock()) shelf->cancellSearch();
            });
    }
    if (!m_topBar) {
        m_topBar = std::make_shared<ui::Toolbar>(gfx::Rect(0, 0, root.bounds().width(), kToolbarHeight));
        m_topBar->setBarStyle(ui::BarStyle::Black);
        m_topBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    }
}

void epubSpringboardController::applyMaskOnSearchBar()
{
    if (!m_searchBar) return;
    if (!m_maskLayer) m_maskLayer = std::make_shared<ui::ShapeLayer>();
    // A capsule over the bar's width: half circles of radius 15 at both ends.
    const double width = m_searchBar->bounds().width();
    // The right-hand centre depends on the bar's present width: a bar 120 wide has it at 120 less
    // kMaskInset. Each change of width therefore needs a new path, which is why
    // setSearchBarFullWidth ends by calling this method.
    m_maskLayer->setPath({ { { kMaskInset, kMaskInset }, kMaskRadius, M_PI / 2, 3 * M_PI / 2 },
        { { width - kMaskInset, kMaskInset }, kMaskRadius, -M_PI / 2, -3 * M_PI / 2 } });
    m_searchBar->layer().setMask(m_maskLayer);
}

void epubSpringboardController::updateToolbarItemsAnimated(bool animated, ui::InterfaceOrientation orientation)
{
    if (!m_topBar) return;
    // The caption is made anew for each layout, so the old one goes first; otherwise every turn of
    // the screen would leave another label behind.
    if (m_pickModeCaption) {
        m_pickModeCaption->removeFromSuperview();
        m_pickModeCaption.reset();
    }
    std::weak_ptr<epubSpringboardController> weak = self();
    // Builds a new Cancel item at each call, holding the shelf weakly so that the bar's items do
    // not keep it alive.
    auto cancelPick = [weak] {
        return std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Cancel, [weak](ui::BarButtonItem&) {
            if (auto shelf = weak.lock()) shelf->cancelPickMode();
        });
    };
    const std::string pickTitle = fnd::localizedString("STRING_SPRINGBOARD_PICK_MODE_TITLE");
    // An open search comes before pick mode in the choice of items.
    if (m_toolbarSearchMode) {
        m_topBar->setItems({ m_flexibleSpace, m_cancellButton }, animated);
    } else if (m_bookPickMode && ui::Device::currentDevice().isPad()) {
        auto caption = std::make_shared<ui::BarButtonItem>(pickTitle, ui::BarButtonItemStyle::Plain, nullptr);
        // The flexible spaces on both sides of the caption share the free width and push Cancel to
        // the right end.
        m_topBar->setItems({ m_flexibleSpace, caption, m_flexibleSpace, cancelPick() }, animated);
    } else if (m_bookPickMode) {
        // On a phone the caption is a separate label laid over the bar, and the bar itself holds
        // just Cancel at its right.
        m_topBar->setItems({ m_flexibleSpace, cancelPick() }, false);
        const bool landscape = ui::isLandscape(orientation);
        m_pickModeCaption = std::make_shared<ui::Label>(gfx::Rect(120, 0, landscape ? 230 : 110, landscape ? 33 : 44));
        m_pickModeCaption->setNumberOfLines(2);
        m_pickModeCaption->setTextAlignment(ui::TextAlignment::Center);
        m_pickModeCaption->setTextColor(gfx::Color::whiteColor());
        m_pickModeCaption->setFont(ui::boldSystemFontOfSize(16));
        m_pickModeCaption->setBackgroundColor(std::nullopt);
        m_pickModeCaption->setText(pickTitle);
        // A caption longer than its room's two lines (Russian, on a phone held upright) takes room to its left, where
        // the bar holds nothing, rather than being cut.
        gfx::Rect frame = m_pickModeCaption->frame();
        auto fits = [&](double width) {
            // The probe has no line limit and is offered ten times the height, so it reports how
            // tall the whole text would be at this width instead of a height already cut to two
            // lines.
            ui::Label probe(gfx::Rect(0, 0, width, frame.size.height));
            probe.setFont(m_pickModeCaption->font());
            probe.setNumberOfLines(0);
            probe.setText(pickTitle);
            return probe.sizeThatFits({ width, 10 * frame.size.height }).height <= frame.size.height;
        };
        // The right edge stays where it is: from x 120 and width 110, three steps give x 90 and
        // width 140. The loop ends when the text fits or at x 10, so a text that fits at no width
        // cannot keep it running.
        while (frame.origin.x > 10 && !fits(frame.size.width)) {
            const double grown = std::min(10.0, frame.origin.x - 10);
            frame.origin.x -= grown;
            frame.size.width += grown;
        }
        m_pickModeCaption->setFrame(frame);
        view().addSubview(m_pickModeCaption);
    } else {
        // The edit button is left out when the shelf is empty or the search has found nothing, as
        // there would be nothing to edit.
        const bool anyShown = !m_books.empty() && (!m_filteredBooks || !m_filteredBooks->empty());
        if (anyShown)
            m_topBar->setItems({ m_flexibleSpace, editButtonItem(), m_addButton }, animated);
        else
            m_topBar->setItems({ m_flexibleSpace, m_addButton }, animated);
    }
}

void epubSpringboardController::setSearchBarFullWidth(
    bool fullWidth, bool animated, ui::InterfaceOrientation orientation)
{
    if (animated) ui::ViewAnimation::beginAnimations();
    // Kept as state because updateToolbarItemsAnimated reads it to choose the items for searching.
    m_toolbarSearchMode = fullWidth;
    if (m_searchBar) {
        if (!m_maskLayer) m_maskLayer = std::make_shared<ui::ShapeLayer>();
        // On a phone held sideways the bar and its mask are both scaled to 0.8, which brings a
        // height of 44 down to 35.2. The other branch resets both transforms and the mask's
        // position, so nothing of this remains after turning back.
        if (!ui::Device::currentDevice().isPad() && ui::isLandscape(orientation)) {
            const gfx::AffineTransform small { 0.8, 0, 0, 0.8, 0, 0 };
            m_searchBar->setTransform(small);
            m_maskLayer->setAffineTransform(small);
            m_maskLayer->setPosition({ 0, 9 });
            m_searchBar->setFrame({ 0, -5, fullWidth ? 400.0 : 150.0, 44 });
        } else {
            m_searchBar->setTransform(gfx::AffineTransform::identity());
            m_maskLayer->setAffineTransform(gfx::AffineTransform::identity());
            m_maskLayer->setPosition({ 0, 0 });
            const double full = ui::Device::currentDevice().isPad() ? 693 : 245;
            // The narrow width of 120 is the one setupToolbarForOrientation gives a new bar.
            m_searchBar->setFrame({ 0, 0, fullWidth ? full : 120.0, 44 });
        }
        applyMaskOnSearchBar();
    }
    if (animated) ui::ViewAnimation::commitAnimations();
}

void epubSpringboardController::filterWithText(const std::string& text)
{
    // Starts from the whole list and not from the previous result, so deleting a letter brings
    // items back.
    std::vector<LibraryElement> filtered = m_books;
    if (!text.empty()) {
        std::erase_if(filtered, [&](const LibraryElement& element) {
            const std::optional<std::string> name = nameOf(element);
            // A name stays if the text occurs anywhere in it, whatever the case: "art" keeps
            // "Heart of Darkness".
            return name && fnd::rangesOfStringCaseInsensitive(fnd::toUtf16(*name), fnd::toUtf16(text), 0, 1).empty();
        });
    }
    // Empty text keeps every item but still leaves a filter set, so
    // springboardViewCanMoveElementAtIndexPath goes on refusing drags until cancellSearch removes
    // it.
    m_filteredBooks = std::move(filtered);
}

void epubSpringboardController::searchBarTextDidBeginEditing(ui::SearchBar&)
{
    m_library.setOpenWhenFinished(false);
    setSearchBarFullWidth(true, true, interfaceOrientation());
    // Also posts the list notice, so the grid is loaded again as the search begins.
    setEditing(false, true);
}

void epubSpringboardController::searchBarTextDidEndEditing(ui::SearchBar&)
{
    setSearchBarFullWidth(false, true, interfaceOrientation());
}

void epubSpringboardController::searchBarTextDidChange(ui::SearchBar&, const std::string& text)
{
    // Stored before the reload, because numberOfElementsInSpringboardView filters again with this
    // text and would otherwise bring back the previous search.
    m_lastSearchText = text;
    filterWithText(text);
    m_springboard->reloadData();
}

void epubSpringboardController::searchBarSearchButtonClicked(ui::SearchBar& searchBar)
{
    // The results are already in the grid, put there by searchBarTextDidChange at each change of
    // the text, so the key just ends the editing.
    searchBar.resignEditing();
}

void epubSpringboardController::cancellSearch()
{
    // Cleared along with the bar's own text, so that a search bar made later does not come up with
    // the cancelled search.
    m_lastSearchText.clear();
    if (m_searchBar) {
        m_searchBar->resignEditing();
        m_searchBar->setText("");
    }
    // Removed altogether rather than filtered with empty text, which makes dragging possible
    // again. It comes after setText, so a filter set in answer to that change is dropped as well.
    m_filteredBooks.reset();
    m_springboard->reloadData();
}

} // namespace lumentra
