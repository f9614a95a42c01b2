// The reading screen's contents, bookmarks and notes list and its note editor: shown in a popover on a tablet
// and as a modal screen with a Cancel button on a phone, taken away by the screen or by a touch outside, and the
// edited note put in the place of the one it replaces.
#include "engine/book/epubContentsElement.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/pager/epubPager.h"
#include "engine/pages/DIZIdaChapter.h"
#include "engine/pages/DIZIdaPage.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "reader/marks/EMChapterTableViewController.h"
#include "reader/marks/epubAddNoteController.h"
#include "reader/screen/EMBookViewController.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/core/Device.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationItem.h"
#include "ui/presentation/PopoverController.h"

namespace lumentra {

namespace {

// Used twice for the tablet showing, as the list's own size and as the popover's content size, so
// the list fills its popover.
constexpr gfx::Size kPadContentsSize { 480, 640 };
// Also the room that notePopoverPlacement asks for above or below the selection, so a change here
// moves those thresholds too.
constexpr gfx::Size kNotePopoverSize { 300, 300 };

// A localized format with one "%@" filled in.
std::string fillFormat(std::string format, const std::string& value)
{
    // Only the first "%@" is replaced, and a format without one comes back unchanged. The inserted
    // value is not searched, so a title that itself holds "%@" stays as it is.
    if (const size_t at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}

} // namespace

void EMBookViewController::makeContentsController()
{
    // The size set here is only a start: contentsButtonTapped sets another on both its tablet and
    // its phone path before the list is shown.
    m_contentsController = EMChapterTableViewController::initWithBookController(*this);
    m_contentsController->setSize(320, 600);
}

// ---- The list

void EMBookViewController::contentsButtonTapped(EMEAGLButton&, const gfx::Rect& rect)
{
    // A tap while the list is up, in either form, is ignored. The modal is known only by a weak
    // pointer, which counts as not shown once the navigation controller is gone.
    if (m_chaptersPopover || m_contentsModal.lock()) return;
    if (!m_contentsController) makeContentsController();
    const std::shared_ptr<EMChapterTableViewController> list = m_contentsController;
    // A navigation controller lets go of a list it showed before.
    if (ui::NavigationController* old = list->navigationController()) old->setViewControllers({});
    auto navigation = std::make_shared<ui::NavigationController>(list);
    list->setTitle(fnd::localizedString("STRING_CHAPTER_CONTROLLER_TITLE"));
    if (ui::Device::currentDevice().isPad()) {
        list->setSize(kPadContentsSize.width, kPadContentsSize.height);
        m_chaptersPopover = ui::PopoverController::initWithContentViewController(navigation);
        m_chaptersPopover->setPopoverContentSize(kPadContentsSize);
        m_chaptersPopover->setDelegate(self());
        m_chaptersPopover->presentPopoverFromRect(rect, view(), ui::PopoverArrowDirectionAny, true);
        return;
    }
    // The list outlives its showing in m_contentsController and holds this button, so a strong
    // capture would make the screen and the list keep each other alive.
    std::weak_ptr<EMBookViewController> weak = weakSelf();
    list->navigationItem().setLeftBarButtonItem(
        std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Cancel, [weak](ui::BarButtonItem&) {
            if (auto alive = weak.lock()) alive->hideContentsPopover();
        }));
    if (ui::isLandscape(interfaceOrientation()))
        list->setSize(480, 300);
    else
        list->setSize(320, 460);
    m_contentsModal = navigation;
    presentModalViewController(navigation, true);
}

// Serves both forms: the popover if there is one, else the modal screen. With neither shown it
// does nothing.
void EMBookViewController::hideContentsPopover()
{
    // The field is emptied before the dismissal, so code that runs during it already sees no
    // contents popover; the local pointer keeps the object alive until the call returns.
    if (std::shared_ptr<ui::PopoverController> popover = std::move(m_chaptersPopover)) {
        m_chaptersPopover.reset();
        popover->dismissPopoverAnimated(true);
        return;
    }
    std::shared_ptr<ui::ViewController> modal = m_contentsModal.lock();
    m_contentsModal.reset();
    // Dismissed only while it is still the screen's current modal; without the comparison another
    // modal screen, such as the mail composer, could be closed instead.
    if (modal && modalViewController() == modal) dismissModalViewControllerAnimated(true);
}

// ---- The note editor

EMBookViewController::NotePlacement EMBookViewController::notePopoverPlacement(
    const gfx::Rect& topRect, const gfx::Rect& bottomRect, double rootHeight)
{
    constexpr uint32_t sideways = ui::PopoverArrowDirectionLeft | ui::PopoverArrowDirectionRight;
    // Above the selection, arrow down, when its top lies more than 300 from the root's top: y =
    // 301 qualifies, y = 300 does not.
    if (topRect.y() > kNotePopoverSize.height) return { topRect, ui::PopoverArrowDirectionDown | sideways };
    // Below it when more than 300 is left under its bottom edge. With a root height of 1024 the
    // limit is 724: a rectangle at y 650 with height 20 ends at 670 and fits.
    if (bottomRect.y() + bottomRect.height() < rootHeight - kNotePopoverSize.height)
        return { bottomRect, ui::PopoverArrowDirectionUp | sideways };
    return { topRect, ui::PopoverArrowDirectionAny };
}

// A null note means a new one. The note and the range are kept in fields until
// completeNoteCustomizationUseText builds the stored note from them; the rectangles serve only to
// place the tablet popover.
void EMBookViewController::customizeNote(
    const std::shared_ptr<epubLocalNote>& note, txt::Range range, const gfx::Rect& topRect, const gfx::Rect& bottomRect)
{
    // One editor at a time: a second request while one shows is ignored.
    if (m_noteCustomizer || m_noteModal.lock()) return;
    m_noteRange = range;
    m_note = note;
    std::string text;
    std::optional<gfx::Color> color;
    if (note) {
        text = note->markDescription().value_or(std::string());
        color = note->selectionColor();
    } else {
        // The title stays empty when no pager, page or chapter is at hand. The contents entry's
        // title is preferred over the chapter's own.
        std::string title;
        if (const std::shared_ptr<epubPager>& shown = pager())
            if (const DIZIdaPageRef page = shown->getCurrentPage())
                if (const DIZIdaChapterRef chapter = page->chapter())
                    title = chapter->info() && chapter->info()->title() ? *chapter->info()->title()
                                                                        : chapter->chapterTitle();
        text = fillFormat(fnd::localizedString("STRING_NOTE_IN_CHAPTER_S"), title);
    }
    auto editor = epubAddNoteController::initWithText(text, color);
    editor->setMasterController(this);
    auto navigation = std::make_shared<ui::NavigationController>(editor);
    if (ui::Device::currentDevice().isPad()) {
        m_noteCustomizer = ui::PopoverController::initWithContentViewController(navigation);
        m_noteCustomizer->setPopoverContentSize(kNotePopoverSize);
        m_noteCustomizer->setDelegate(self());
        const NotePlacement placement = notePopoverPlacement(topRect, bottomRect, view().bounds().height());
        m_noteCustomizer->presentPopoverFromRect(placement.anchor, view(), placement.arrows, true);
        return;
    }
    std::weak_ptr<EMBookViewController> weak = weakSelf();
    editor->navigationItem().setLeftBarButtonItem(
        std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Cancel, [weak](ui::BarButtonItem&) {
            if (auto alive = weak.lock()) alive->hideCustomizationPopover();
        }));
    m_noteModal = navigation;
    presentModalViewController(navigation, true);
}

// Finds the open editor through whichever container shows it, as the first controller of its
// navigation stack. The result is null when no editor is open.
std::shared_ptr<epubAddNoteController> EMBookViewController::noteEditor() const
{
    std::shared_ptr<ui::ViewController> shown
        = m_noteCustomizer ? m_noteCustomizer->contentViewController() : m_noteModal.lock();
    auto* navigation = dynamic_cast<ui::NavigationController*>(shown.get());
    if (!navigation || navigation->viewControllers().empty()) return nullptr;
    return std::dynamic_pointer_cast<epubAddNoteController>(navigation->viewControllers().front());
}

// An edit is stored as a new note over the range given to customizeNote, followed by removal of
// the old one. The editor closes whether or not a note could be stored.
void EMBookViewController::completeNoteCustomizationUseText(const std::string& text, const gfx::Color& color)
{
    std::shared_ptr<EMBookViewController> keep = self();
    const std::shared_ptr<epubLocalNote> edited = m_note;
    // The note belongs to the chapter of the page shown; without one nothing can be stored, and the note under
    // edit stays as it was. It goes only once its replacement is in.
    DIZIdaChapterRef chapter;
    if (const std::shared_ptr<epubPager>& shown = pager())
        if (const DIZIdaPageRef page = shown->getCurrentPage()) chapter = page->chapter();
    if (chapter) {
        // An edited note keeps its first date; only a new one gets the present time.
        const fnd::Date date = edited ? edited->date() : fnd::Date::now();
        addMark(epubLocalNote::initWithChapter(*chapter, m_noteRange, date, text, color));
        if (edited) removeMark(edited);
    } else {
        fnd::logf(fnd::LogLevel::Error, "no page is shown: the note is not stored");
    }
    hideCustomizationPopover();
    if (m_bookView) {
        // The selection goes first, then the marks are refreshed so that the page reflects the
        // added and removed notes.
        m_bookView->dropSelection();
        m_bookView->updateMarks();
    }
}

void EMBookViewController::hideCustomizationPopover()
{
    // Forgetting the note here makes this the cancel path as well: the Cancel button calls it
    // directly, and the stored note is left untouched.
    m_note.reset();
    if (std::shared_ptr<ui::PopoverController> popover = std::move(m_noteCustomizer)) {
        m_noteCustomizer.reset();
        popover->dismissPopoverAnimated(true);
        return;
    }
    std::shared_ptr<ui::ViewController> modal = m_noteModal.lock();
    m_noteModal.reset();
    if (modal && modalViewController() == modal) dismissModalViewControllerAnimated(true);
}

// ---- Popovers dismissed by a touch outside, and the screen's teardown

bool EMBookViewController::marksPopoverDismissed(ui::PopoverController& popoverController)
{
    // Matched by address, so an empty field never matches. False tells
    // popoverControllerDidDismissPopover to look among its other popovers.
    if (&popoverController == m_chaptersPopover.get()) {
        m_chaptersPopover.reset();
        return true;
    }
    if (&popoverController == m_noteCustomizer.get()) {
        m_noteCustomizer.reset();
        // A touch outside counts as a cancel: nothing is stored, and the selection the note was
        // meant for is dropped.
        m_note.reset();
        if (m_bookView) {
            m_bookView->dropSelection();
            m_bookView->updateMarks();
        }
        return true;
    }
    return false;
}

void EMBookViewController::dismissMarksPopovers()
{
    // Pointers to the fields, so that the loop empties the members themselves and not copies.
    // Modal screens are not touched here.
    for (std::shared_ptr<ui::PopoverController>* slot : { &m_chaptersPopover, &m_noteCustomizer }) {
        std::shared_ptr<ui::PopoverController> popover = std::move(*slot);
        slot->reset();
        if (popover) popover->dismissPopoverAnimated(false);
    }
}

} // namespace lumentra
