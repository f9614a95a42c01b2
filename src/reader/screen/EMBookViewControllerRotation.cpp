// The reading screen's rotation, font change and memory warning: one pager and one surface for the present
// orientation family, rebuilt at the place saved just before.
#include "engine/book/EMBook.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pager/epubPager.h"
#include "reader/screen/EMBookViewController.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "text/Font.h"

namespace lumentra {

namespace {

// Portrait and upside-down portrait count as one family, and so do the two landscapes. A turn
// within a family keeps its pager and surface, so both rotation callbacks skip it.
bool sameFamily(ui::InterfaceOrientation a, ui::InterfaceOrientation b)
{
    return ui::isLandscape(a) == ui::isLandscape(b);
}

// The slot comes by reference so that the screen's own member is emptied. The abort goes first
// because a chapter switch or a search may share the pager, and a reset alone would not stop its
// work.
void abortPager(std::shared_ptr<epubPager>& pager)
{
    if (pager) pager->abort();
    pager.reset();
}

} // namespace

bool EMBookViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    if (orientation == interfaceOrientation()) return true;
    const bool locked = m_bookView && m_bookView->interfaceOrientationLocked();
    // m_setChapterActive stays true from startSwitch until the last outstanding switch has
    // completed, so no turn to another orientation is granted in between.
    return !locked && !m_setChapterActive.load() && !m_blockInterfaceRotation;
}

void EMBookViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double)
{
    if (!m_initialized || sameFamily(orientation, interfaceOrientation())) return;
    // The place has to be saved while the old surface still stands, because setChapterToDefault
    // later reads the chapter and offset back from the book.
    saveBookState();
    discardBookView();
    requestOverlayView();
}

void EMBookViewController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation fromOrientation)
{
    const ui::InterfaceOrientation now = interfaceOrientation();
    if (!m_initialized || sameFamily(fromOrientation, now)) return;
    abortPager(pagerSlot(fromOrientation));
    correctViewForInterfaceOrientation(now);
    // The rebuild has started a switch that holds an overlay request of its own. The count runs
    // from 1 at the start of the rotation to 2 with the switch and back to 1 here, so the overlay
    // stays up until the switch completes.
    releaseOverlayView();
}

void EMBookViewController::correctViewForInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    const PageGeometry geometry = geometryFor(orientation);
    std::shared_ptr<epubPager>& slot = pagerSlot(orientation);
    if (!slot) {
        slot = makePager(orientation);
        const bool tabletLandscape = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad
            && ui::isLandscape(orientation);
        // A warning received earlier is passed on to a pager made after it, except to the
        // landscape pager of a tablet.
        if (!tabletLandscape) slot->setMemoryWarning(m_memoryWarning);
    }
    // Whether or not the pager was there, the surface went with the rotation: go back to the place and show it.
    setChapterToDefault();
    // The slot must be filled before setChapterToDefault runs, since startSwitch takes its target
    // from pager() and does nothing when there is none.
    recreateBookViewWithFrame(view().bounds(), geometry.mode, slot);
}

void EMBookViewController::recreateBookViewWithFrame(
    const gfx::Rect& frame, int mode, const std::shared_ptr<epubPager>& pager)
{
    discardBookView();
    installBookView(frame, mode, pager);
}

void EMBookViewController::fontChangedToFont(const txt::FontRef& font, const std::string& name)
{
    if (!font || m_closed) return;
    const std::shared_ptr<epubPager> old = pager();
    // The place is saved before the font changes and before the old pager is aborted. The
    // setChapter call below reads it from the book and sends the new pager there.
    saveBookState();
    dropSearchResults();
    removeBackButton();
    m_currentFont = font;
    m_currentBook->setFontName(name);
    m_currentBook->setFontSize(font->size());
    paintContainer();
    if (old) old->abort();
    const ui::InterfaceOrientation orientation = interfaceOrientation();
    const PageGeometry geometry = geometryFor(orientation);
    // The new pager must be in its slot before setChapter asks for the shown one. Otherwise the
    // switch would go to the aborted pager.
    pagerSlot(orientation) = makePager(orientation);
    setChapter(m_currentBook->chapterNumber(), m_currentBook->symbolOffset());
    if (m_cache->notes()) m_cache->notes()->purgeCache();
    recreateBookViewWithFrame(view().bounds(), geometry.mode, pager());
}

void EMBookViewController::didReceiveMemoryWarning()
{
    // The view stays loaded: the surface and the overlay live in it for as long as the screen reads.
    m_memoryWarning = true;
    const bool landscape = ui::isLandscape(interfaceOrientation());
    // The hidden orientation's pager is given up whole, and correctViewForInterfaceOrientation
    // makes another when its slot is empty. The shown pager only sheds what it can spare.
    abortPager(landscape ? m_portraitPager : m_landscapePager);
    if (const std::shared_ptr<epubPager>& current = pager()) {
        current->setMemoryWarning(true);
        current->purgeUnused();
        current->purgeCachedXmlParsers();
    }
}

} // namespace lumentra
