/*
 * Carries an open book from creation to closing: a factory wires the screen to the pagers' failure
 * posts, the brightness changes and an autosave timer, and the first appearance builds a pager,
 * asks for the saved place and puts a drawing surface over it. Button taps and marks come back
 * from that surface as delegate calls. The two pager slots, chosen by orientation, are the state
 * that saving, marking and drawing share. The library button and leaving the navigation stack both
 * end in finishReading, which takes effect once.
 */
#include "reader/screen/EMBookViewController.h"

#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/css/epubCSSManager.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/marks/epubMark.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pager/epubPager.h"
#include "engine/settings/EMSettingsManager.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/Timer.h"
#include "foundation/UserDefaults.h"
#include "gl/Context.h"
#include "reader/brightness/ShadingWindow.h"
#include "reader/brightness/epubFullscreenBrightness.h"
#include "reader/fonts/FontPickerView.h"
#include "reader/nib/EMBookViewControllerNib.h"
#include "reader/screen/EMBookViewDelegateOwner.h"
#include "reader/search/SearchSession.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "text/Font.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controllers/NavigationController.h"
#include "ui/presentation/PopoverController.h"

namespace lumentra {

namespace {

// The colour schemes: text colour i goes with background colour i.
constexpr uint8_t kTextColors[5][3]
    = { { 0, 0, 0 }, { 40, 35, 30 }, { 255, 255, 255 }, { 255, 237, 209 }, { 93, 68, 48 } };
// Row 1 is dark 40, 35, 30 on cream 255, 237, 209, and row 3 is the same pair swapped. A row added
// or moved here needs the same change in the text table, and the loop in the constructor counts to
// 5.
constexpr uint8_t kBackgroundColors[5][3]
    = { { 255, 255, 255 }, { 255, 237, 209 }, { 0, 0, 0 }, { 40, 35, 30 }, { 245, 239, 227 } };

gfx::Color colorOf(const fnd::ColorComponents& c)
{
    return { c.red, c.green, c.blue, c.alpha };
}

} // namespace

// The wiring is done here and not in the constructor because a weak pointer to the screen exists
// only once make_shared has returned. The callbacks hold that weak pointer, so neither the
// notification center nor the run loop keeps the screen alive.
std::shared_ptr<EMBookViewController> EMBookViewController::initWithCache(std::shared_ptr<CommonBookCache> cache)
{
    if (!cache || !cache->currentBook()) return nullptr;
    auto screen = std::make_shared<EMBookViewController>(Passkey {}, std::move(cache));
    std::weak_ptr<EMBookViewController> weak = screen;

    // A pager posts its failure on the thread that met it; the main thread decides whether it counts.
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // The poster arrives as a bare pointer, which tells pagerFault which pager failed.
    screen->m_observers.emplace_back(center,
        center.addObserver(PagerNotification::CriticalError, nullptr, fnd::RunLoop::main(), weak,
            [](EMBookViewController& alive, const fnd::Notification& note) { alive.pagerFault(note.object); }));

    screen->m_observers.emplace_back(center,
        center.addObserver(
            epubFullscreenBrightness::kBrightnessChangedNotification, [weak](const fnd::Notification& note) {
                if (auto alive = weak.lock()) alive->brightnessChanged(note);
            }));
    // The pointer is null until this line. The appearance methods and brightnessChanged use it
    // unchecked, so they count on a screen made by this factory.
    screen->m_shader = &ShadingWindow::sharedInstance();

    // The timer starts before any pager exists. A tick that comes before the first appearance
    // finds an empty slot in saveBookState and stores nothing.
    screen->m_autosaveTimer = fnd::RunLoop::main().addTimer(kAutosaveInterval, fnd::Repeats::Yes, [weak](fnd::Timer&) {
        if (auto alive = weak.lock()) alive->saveBookState();
    });
    return screen;
}

// The book is read from the cache before the cache is moved into its member. Members are
// initialized in the order the class declares them, so m_currentBook must stay declared ahead of
// m_cache, or it would be read through an emptied pointer.
EMBookViewController::EMBookViewController(Passkey, std::shared_ptr<CommonBookCache> cache)
    : m_currentBook(cache->currentBook())
    , m_cache(std::move(cache))
    , m_lastSearchResults(std::make_shared<SearchResultList>())
    , m_searchSession(SearchSession::create())
    , m_switchWorker(std::make_unique<ChapterSwitchWorker>())
{
    EMBook& book = *m_currentBook;
    SettingsManager::manager().rememberBook(book.bookId());
    m_contents = m_cache->contents();
    EMSettingsManager::manager().setCurrentBook(m_currentBook);

    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    // Written and synchronized before a pager is made, so the defaults already name this book when
    // its first layout begins.
    defaults.setObject(
        fnd::Value(fnd::format("Reading book: %s id: %s", book.bookName().c_str(), book.bookId().c_str())),
        "lastRanBlock");
    defaults.setObject(fnd::Value::date(fnd::Date::now().secondsSinceReferenceDate), "crashDate");
    defaults.synchronize();

    // A book with no font of its own gets CharterC, and a size below 1 becomes 16: a stored 0
    // gives 16, a stored 14 stays 14. fontButtonTapped repeats these fallbacks, and the two must
    // agree or the picker would open on a font other than the one in use.
    const std::string fontName = book.fontName().empty() ? "CharterC" : book.fontName();
    const double fontSize = book.fontSize() < 1 ? 16 : book.fontSize();
    m_currentFont = txt::Font::create(fontName, fontSize);

    for (int i = 0; i < 5; ++i) {
        m_possibleTextColors.push_back(gfx::Color::fromBytes(kTextColors[i][0], kTextColors[i][1], kTextColors[i][2]));
        m_possibleBackgroundColors.push_back(
            gfx::Color::fromBytes(kBackgroundColors[i][0], kBackgroundColors[i][1], kBackgroundColors[i][2]));
    }
}

// By now the weak pointers no longer lock, so a late callback finds no screen, and
// shared_from_this would throw: a step added here must not call self() or weakSelf(). The reading
// place is not saved here; that belongs to the timer and viewWillDisappear.
EMBookViewController::~EMBookViewController()
{
    m_observers.clear();
    m_searchSession->close();
    stopAutosave();
    dismissPopovers();
    m_brigtnessController.reset();
    // The pagers are aborted first, so that no loader goes on for them and nothing they post reaches anyone.
    for (std::shared_ptr<epubPager>* pager : { &m_portraitPager, &m_landscapePager })
        if (*pager) (*pager)->abort();
    // What the worker had queued is dropped; a switch under way ends on the worker's thread, holding its pager,
    // and its completion finds no screen. The main thread does not wait for it.
    m_switchWorker.reset();
    for (std::shared_ptr<epubPager>* pager : { &m_portraitPager, &m_landscapePager }) pager->reset();
    // The settings manager was given the book too, so the book can outlast the screen.
    // finishReading cuts the same tie, but a screen may be destroyed without having been closed.
    m_currentBook->setBookCache(nullptr);
    discardBookView();
}

std::shared_ptr<EMBookViewController> EMBookViewController::self()
{
    return std::static_pointer_cast<EMBookViewController>(shared_from_this());
}

std::weak_ptr<EMBookViewController> EMBookViewController::weakSelf()
{
    return self();
}

// The slot is chosen anew at each call and returned by reference. It is null until a pager has
// been made for that orientation, and a caller that needs one pager across a rotation must copy
// the pointer.
const std::shared_ptr<epubPager>& EMBookViewController::pager() const
{
    return ui::isLandscape(interfaceOrientation()) ? m_landscapePager : m_portraitPager;
}

// Takes the orientation as an argument, so a slot can be filled for an orientation other than the
// present one.
std::shared_ptr<epubPager>& EMBookViewController::pagerSlot(ui::InterfaceOrientation orientation)
{
    return ui::isLandscape(orientation) ? m_landscapePager : m_portraitPager;
}

PageGeometry EMBookViewController::geometryFor(ui::InterfaceOrientation o) const
{
    return pageGeometry(
        ui::Device::currentDevice().userInterfaceIdiom(), o, SettingsManager::manager().singlePageLandscape());
}

// Lays the book out for the page frame of that orientation, in the current font. The pager is
// returned unfiled: the caller puts it in its slot.
std::shared_ptr<epubPager> EMBookViewController::makePager(ui::InterfaceOrientation orientation)
{
    const PageGeometry geometry = geometryFor(orientation);
    std::shared_ptr<epubPager> pager
        = epubPager::initWithBook(m_currentBook, m_contents, m_currentFont, geometry.pagerFrame);
    if (geometry.doublePages) pager->setDoublePageMode(true);
    return pager;
}

std::string EMBookViewController::supportAddress()
{
    return fnd::Bundle::main().configurationString(kSupportAddressKey, kSupportAddressEnvironment);
}

// ---- The view

void EMBookViewController::loadView()
{
    const bool pad = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
    EMBookViewControllerNib nib
        = EMBookViewControllerNib::load(pad ? EMBookViewControllerNib::kPadName : EMBookViewControllerNib::kPhoneName);
    // Each load replaces both views, while the surface and the busy square live on in their own
    // members. viewWillAppear moves them over to the new ones.
    m_containerView = nib.containerView;
    m_overlayingView = nib.overlayingView;
    setView(nib.root);
}

void EMBookViewController::paintContainer()
{
    if (m_containerView) m_containerView->setBackgroundColor(colorOf(m_currentBook->bgColor()));
}

void EMBookViewController::viewWillAppear(bool animated)
{
    // Called for its effect: the view must be loaded before the container and the overlay are used
    // below.
    view();
    if (ui::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
    // Until the first pager is made the container is plain dark grey; viewDidAppear then paints it
    // in the book's background colour.
    if (m_initialized)
        paintContainer();
    else
        m_containerView->setBackgroundColor(gfx::Color::withWhite(0.3));
    m_overlayingView->setBackgroundColor(std::nullopt);
    m_shader->setShaderVisible(true, false);
    makeSearchController();
    if (m_roundedRectSubcontainer && m_roundedRectSubcontainer->superview() != m_overlayingView.get())
        m_overlayingView->addSubview(m_roundedRectSubcontainer);
    // Skipped while the surface already sits in this container, so an ordinary return to the
    // screen does not disturb the order of the subviews.
    if (m_bookView && m_bookView->superview() != m_containerView.get()) {
        m_containerView->addSubview(m_bookView);
        m_containerView->sendSubviewToBack(m_bookView.get());
    }
    makeContentsController();
}

void EMBookViewController::buildBusySquare()
{
    const gfx::Rect overlay = m_overlayingView->bounds();
    m_roundedRectSubcontainer = std::make_shared<ui::View>(gfx::Rect(0, 0, 160, 160));
    m_roundedRectSubcontainer->setBackgroundColor(gfx::Color(0, 0, 0, 0.4));
    m_roundedRectSubcontainer->layer().setCornerRadius(5);
    // Centred once, then kept centred by the four flexible margins when the overlay changes size.
    // In an overlay of 320 by 480 the centre is 160, 240 and the square spans 80 to 240 across.
    m_roundedRectSubcontainer->setCenter({ overlay.midX(), overlay.midY() });
    m_roundedRectSubcontainer->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin
        | ui::ViewAutoresizingFlexibleRightMargin | ui::ViewAutoresizingFlexibleTopMargin
        | ui::ViewAutoresizingFlexibleBottomMargin);
    m_activityIndicator = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    m_activityIndicator->setHidesWhenStopped(true);
    // Half of the square's 160 points, in the square's own coordinates.
    m_activityIndicator->setCenter({ 80, 80 });
    m_roundedRectSubcontainer->addSubview(m_activityIndicator);
    m_overlayingView->addSubview(m_roundedRectSubcontainer);
}

void EMBookViewController::viewDidAppear(bool animated)
{
    // Stands ahead of the early return because viewWillDisappear blocks rotation each time, so a
    // later appearance has to lift the block too.
    m_blockInterfaceRotation = false;
    if (m_initialized || m_closed) return;
    buildBusySquare();
    paintContainer();
    const ui::InterfaceOrientation orientation = interfaceOrientation();
    const PageGeometry geometry = geometryFor(orientation);
    // The slot is filled before setChapterToDefault, and the busy square is built before both, so
    // that the switch has a pager to work on and an overlay to show.
    pagerSlot(orientation) = makePager(orientation);
    setChapterToDefault();
    m_initialized = true;
    installBookView(view().bounds(), geometry.mode, pager());
    // The busy square lives in the overlay, which has to lie above the new surface to be seen.
    if (ui::View* root = m_overlayingView->superview()) root->bringSubviewToFront(m_overlayingView.get());
}

void EMBookViewController::viewWillDisappear(bool animated)
{
    m_blockInterfaceRotation = true;
    m_shader->setShaderVisible(false, false);
    saveBookState();
    // The tablet's popovers go with the screen (the phone's modal tools are left alone: one may be coming up).
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) dismissPopovers();
}

// On the way out through close(), m_closed is already set and nothing is done twice. A modal
// screen on top or a place still held in a navigation stack means the reader is coming back, so
// reading goes on.
void EMBookViewController::viewDidDisappear(bool animated)
{
    // Gone from its navigation stack by any road (not merely covered): reading ends here.
    if (navigationController() || modalViewController() || m_closed) return;
    // As the library button closes it: the marks are saved first.
    if (m_cache->notes()) m_cache->notes()->saveMarks();
    // The screen is already off the stack, so the steps of closing run without the pop that
    // close() adds.
    finishReading();
}

// ---- The surface

bool EMBookViewController::installBookView(const gfx::Rect& frame, int mode, const std::shared_ptr<epubPager>& pager)
{
    // A missing pager or a closed screen gives false silently, while a surface that cannot be made
    // gives false with an alert.
    if (!pager || m_closed) return false;
    // The search waits for the pager shown, whichever it is now.
    m_searchSession->publishPager(pager);
    m_bookView = EMEAGLBookView::initWithFrame(frame, mode, pager);
    if (!m_bookView) {
        showNoSurfaceAlert();
        return false;
    }
    m_bookView->setDelegate(this);
    // A replaced surface takes over the button visibility and the orientation lock that
    // discardBookView noted from the one before. The first surface starts with the buttons hidden
    // and the orientation unlocked.
    m_bookView->setHUDHidden(m_oldBookHUDHidden);
    m_bookView->setInterfaceOrientationLocked(m_oldBookInterfaceOrientationLocked);
    m_bookView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_containerView->addSubview(m_bookView);
    m_containerView->sendSubviewToBack(m_bookView.get());
    return true;
}

void EMBookViewController::discardBookView()
{
    if (!m_bookView) return;
    // Read while the surface still exists; installBookView gives both values to the next one.
    m_oldBookHUDHidden = m_bookView->hudHidden();
    m_oldBookInterfaceOrientationLocked = m_bookView->interfaceOrientationLocked();
    // Cut first, so that nothing the surface does while it is taken down calls back into the
    // screen.
    m_bookView->setDelegate(nullptr);
    m_bookView->removeFromSuperview();
    // OpenGL calls act on whichever context is current on the thread, so the surface's own must be
    // current before its resources are freed. Otherwise the names would be deleted in another
    // context.
    if (gles::Context::currentContext() != m_bookView->renderingContext())
        gles::Context::setCurrentContext(m_bookView->renderingContext());
    m_bookView->cleanGLContext();
    m_bookView.reset();
}

// ---- Saving and closing

void EMBookViewController::saveBookState()
{
    if (const std::shared_ptr<epubPager>& current = pager()) setDefaultChapterPositionUsingPager(*current);
}

// A place is a chapter's read order plus a character offset, not a page number, so it still holds
// when another font or orientation breaks the pages elsewhere. Page 7 of a chapter with 5400
// characters before it is stored as 5400.
void EMBookViewController::setDefaultChapterPositionUsingPager(const epubPager& pager)
{
    std::shared_ptr<epubContentsElement> entry;
    long offset = 0;
    // With no chapter shown yet, the place already stored in the book stays as it is.
    if (!pager.getCurrentChapterDescription(entry, offset) || !entry) return;
    m_currentBook->setSymbolOffset(offset);
    m_currentBook->setChapterNumber(entry->readOrder());
}

bool EMBookViewController::bookIsLoad() const
{
    return m_bookView && m_bookView->loadingComplete();
}

// Forgetting the timer makes a second call harmless: after finishReading, the destructor finds
// nothing to stop.
void EMBookViewController::stopAutosave()
{
    if (m_autosaveTimer) m_autosaveTimer->invalidate();
    m_autosaveTimer.reset();
}

bool EMBookViewController::finishReading()
{
    if (m_closed) return false;
    // Set before the other steps, so a call that comes back in while the owner is being told
    // returns false at once. The result tells close() whether the pop is its to make.
    m_closed = true;
    m_searchSession->close();
    stopAutosave();
    m_currentBook->setBookCache(nullptr);
    epubCSSManager::sharedManager().clean();
    if (auto owner = m_owner.lock()) owner->closeBook();
    return true;
}

void EMBookViewController::close()
{
    // The owner may let go of the screen when told; it stays alive until it has popped itself.
    std::shared_ptr<EMBookViewController> keep = self();
    // A second close() ends here. Without this test it would pop again and could take away the
    // screen underneath.
    if (!finishReading()) return;
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- Marks

void EMBookViewController::libraryButtonTapped(EMEAGLButton&, const gfx::Rect&)
{
    // close() does not save marks itself, so this has to come first.
    if (m_cache->notes()) m_cache->notes()->saveMarks();
    close();
}

// The mark goes into the notes first, because the pages are then marked from the notes. Both
// orientations are updated, so the mark is there after a rotation.
void EMBookViewController::addMark(const std::shared_ptr<epubMark>& mark)
{
    if (!mark || !m_cache->notes()) return;
    m_cache->notes()->addMark(mark);
    reloadMarksForChapter(mark->chapter(), m_landscapePager);
    reloadMarksForChapter(mark->chapter(), m_portraitPager);
}

void EMBookViewController::removeMark(const std::shared_ptr<epubMark>& mark)
{
    if (!mark || !m_cache->notes()) return;
    m_cache->notes()->removeMark(mark);
    reloadMarksForChapter(mark->chapter(), m_landscapePager);
    reloadMarksForChapter(mark->chapter(), m_portraitPager);
    // The pages have been marked afresh by now, so the surface is updated from their new state.
    if (m_bookView) m_bookView->updateMarks();
}

void EMBookViewController::reloadMarksForChapter(
    const std::shared_ptr<epubContentsElement>& chapter, const std::shared_ptr<epubPager>& pager)
{
    if (!pager || !chapter || !m_cache->notes()) return;
    // A long chapter may still be shown from its opening pages, laid out apart from the whole one the loader files:
    // the pages on screen take the mark too.
    const DIZIdaChapterRef filed = pager->chapterForEntry(*chapter);
    // With a mark in read order 4, a shown chapter numbered 4 but laid out apart from the filed
    // one is marked as well. If it is the filed one it is dropped here, so its pages are not
    // marked twice, and a shown chapter numbered 5 is left alone.
    DIZIdaChapterRef shown = pager->currentChapter();
    if (shown == filed || !shown || shown->chapterNumber() != chapter->readOrder()) shown = nullptr;
    for (const DIZIdaChapterRef& laidOut : { filed, shown }) {
        if (!laidOut) continue;
        for (const DIZIdaPageRef& page : laidOut->pages())
            if (page) m_cache->notes()->markPage(*page);
    }
}

// ---- Requests that other tools answer

const std::vector<std::string>& EMBookViewController::availableFonts()
{
    // Built on the first call and kept for the life of the process, so the reference stays valid.
    // The fallback font CharterC is among the names, as the fallback size 16 is among the sizes
    // below.
    static const std::vector<std::string> fonts { "CharterC", "ArialMT", "TimesNewRomanPSMT", "Helvetica", "Verdana",
        "Georgia", "GillSans", "Cochin", "HelveticaNeue", "TrebuchetMS" };
    return fonts;
}

const std::vector<std::string>& EMBookViewController::possibleSizes()
{
    static const std::vector<std::string> sizes { "12", "14", "16", "18", "20", "24", "28", "32" };
    return sizes;
}

void EMBookViewController::fontButtonTapped(EMEAGLButton&, const gfx::Rect& rect)
{
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) {
        presentFontPopover(rect);
        return;
    }
    // A phone shows one modal screen at a time, so a tap while another is up is ignored.
    if (modalViewController()) return;
    const std::string fontName = m_currentBook->fontName().empty() ? "CharterC" : m_currentBook->fontName();
    const double fontSize = m_currentBook->fontSize() < 1 ? 16 : m_currentBook->fontSize();
    auto picker = std::make_shared<FontPickerView>(this, m_currentBook, fontName, fontSize, availableFonts(),
        possibleSizes(), m_possibleTextColors, m_possibleBackgroundColors);
    picker->setTitle(fnd::localizedString("STRING_PICK_FONT"));
    picker->setDelegate(this);
    presentModalViewController(picker, true);
}

void EMBookViewController::hideFontPopover()
{
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) {
        // The member is emptied before the dismissal begins, so anything called during it already
        // finds no font popover.
        if (std::shared_ptr<ui::PopoverController> popover = std::move(m_fontPopover))
            popover->dismissPopoverAnimated(true);
        return;
    }
    // The type is checked so that some other modal screen, such as the note editor, is not closed
    // in the picker's place.
    if (dynamic_cast<FontPickerView*>(modalViewController().get())) dismissModalViewControllerAnimated(true);
}

void EMBookViewController::brightnessButtonTapped(EMEAGLButton&, const gfx::Rect& rect)
{
    if (!m_bookView) return;
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) {
        presentBrightnessPopover(rect);
        return;
    }
    // Once presented, the book view holds the panel while it shows.
    epubFullscreenBrightness::initWithCurrentBrightness(m_shader->brightness(), m_bookView.get())
        ->presentFromRect(rect);
}

void EMBookViewController::brightnessChanged(const fnd::Notification& notification)
{
    // The level goes into the shared shade, which is also where brightnessButtonTapped reads the
    // starting level for the next panel.
    m_shader->setBrightness(float(notification.userInfo.get("brightness").asDouble()));
}

} // namespace lumentra
