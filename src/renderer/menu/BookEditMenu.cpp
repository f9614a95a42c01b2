/*
 * Shows the edit menus over a selection, a picture or a note and carries out the chosen item. Each
 * show method first records what the menu is about in m_pendingNote or m_pendingImage, then show
 * fills and places the shared menu; the item's action name returns through performAction, whose
 * methods read the pending object and the sheets' selections at that moment. The selection is
 * therefore read before it is dropped. In a spread a selection may be split over both sheets,
 * marked by the partial flag on each, and the text and range are then joined left to right.
 */
#include "renderer/menu/BookEditMenu.h"

#include <algorithm>
#include <vector>

#include "engine/book/ScreenScale.h"
#include "engine/chapter/epubImage.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/pages/DIZIdaChapter.h"
#include "foundation/Bundle.h"
#include "foundation/Range.h"
#include "foundation/Text.h"
#include "graphics/Image.h"
#include "renderer/delegate/EMBookViewDelegate.h"
#include "renderer/menu/EditMenuSurface.h"
#include "renderer/selection/PageSelection.h"
#include "text/AttributedString.h"
#include "ui/presentation/MenuController.h"
#include "ui/textinput/Pasteboard.h"
#include "ui/core/SavedPhotosAlbum.h"
#include "ui/core/View.h"

namespace lumentra {

namespace {

constexpr long kNotFound = long(fnd::NSNotFound);

// The action string is what performAction later compares with its table, so a name used here needs
// an entry there.
ui::MenuItem item(const char* key, const char* action)
{
    return { fnd::Bundle::main().localizedString(key), action };
}

std::vector<ui::MenuItem> textItems()
{
    return { item("STRING_COPY", "mycopy"), item("STRING_ADDNOTE", "addNote"), item("STRING_SHARE", "textShare"),
        item("TRANSLATE", "translate") };
}

std::vector<ui::MenuItem> pictureItems()
{
    return { item("STRING_COPY", "imageCopy"), item("STRING_SAVE", "imageSave"), item("STRING_SHARE", "imageShare") };
}

// Edit shares addNote with the text menu; the pending note handed over there tells the two cases
// apart.
std::vector<ui::MenuItem> noteItems()
{
    return { item("STRING_COPY", "mycopy"), item("STRING_EDIT", "addNote"), item("STRING_DELETE", "removeNote") };
}

// The smallest range covering both, any gap included: {90, 10} and {100, 20} give {90, 30}.
txt::Range unionRange(txt::Range a, txt::Range b)
{
    const long start = std::min(a.location, b.location);
    return { start, std::max(a.end(), b.end()) - start };
}

gfx::Rect divided(const gfx::Rect& r, double s)
{
    return { r.x() / s, r.y() / s, r.width() / s, r.height() / s };
}

} // namespace

BookEditMenu::BookEditMenu(EditMenuSurface& surface)
    : m_surface(surface)
{
}

BookEditMenu::~BookEditMenu()
{
    // A menu pointing into the surface (gone by now) goes with it.
    auto& menu = ui::MenuController::sharedMenuController();
    // A menu whose target view still exists is left as it is.
    if (!menu.targetView()) menu.setMenuVisible(false, false);
}

// Page pixels become surface pixels, then points: at scale 2 a width of 100 pixels ends as 50
// points.
gfx::Rect BookEditMenu::surfaceRect(const gfx::Rect& pageRect, EMEAGLPageView& sheet) const
{
    return divided(m_surface.convertPageRectFromPage(pageRect, sheet), screenScale());
}

// Items are set only while the menu is hidden. For a visible menu the target rectangle moves; the
// note menu is also asked to show again, without animation.
void BookEditMenu::show(Kind kind, const gfx::Rect& rect, EMEAGLPageView& sheet)
{
    ui::View& view = m_surface.menuView();
    view.becomeFirstResponder();
    auto& menu = ui::MenuController::sharedMenuController();
    const bool wasVisible = menu.isMenuVisible();
    if (!wasVisible) {
        switch (kind) {
        case Kind::Text:
            menu.setMenuItems(textItems());
            break;
        case Kind::Picture:
            menu.setMenuItems(pictureItems());
            break;
        case Kind::Note:
            menu.setMenuItems(noteItems());
            break;
        }
    }
    menu.setTargetRect(surfaceRect(rect, sheet), view);
    if (kind == Kind::Note)
        menu.setMenuVisible(true, !wasVisible);
    else if (!wasVisible)
        menu.setMenuVisible(true, true);
}

// Clearing the pending note makes addNote hand the delegate a null note, and leaves removeNote
// nothing to remove.
void BookEditMenu::showMenuFromRect(const gfx::Rect& rect, EMEAGLPageView& sheet)
{
    m_pendingNote.reset();
    m_pendingImage.reset();
    show(Kind::Text, rect, sheet);
}

// The shared pointer keeps the picture alive until its action runs; it is replaced or cleared when
// another menu is shown.
void BookEditMenu::showImageMenuForImage(
    const std::shared_ptr<epubImage>& image, const gfx::Rect& rect, EMEAGLPageView& sheet)
{
    m_pendingNote.reset();
    m_pendingImage = image;
    show(Kind::Picture, rect, sheet);
}

// Only the facing sheet's selection is made here; the one on the given sheet is left as it stands.
void BookEditMenu::showNoteMenuForNote(
    const std::shared_ptr<epubLocalNote>& note, const gfx::Rect& rect, EMEAGLPageView& sheet)
{
    if (m_surface.mode() == 1 && note) {
        // A note running onto the facing page is selected there too.
        EMEAGLPageView* left = m_surface.leftPage();
        EMEAGLPageView* right = m_surface.rightPage();
        EMEAGLPageView* other = &sheet == left ? right : left;
        if (other && left && right) {
            PageSelection& facing = m_surface.selectionOf(*other);
            // selectTextWithRange returns early, changing nothing, when the page has no part of
            // the range, so an old selection must go first or it would be taken for the note's.
            facing.dropSelection();
            facing.selectTextWithRange(note->textRange());
            const bool partial = facing.isSelectionActive();
            // Both sheets get the same flag because selectedText and noteTarget join the two parts
            // only when both are set.
            m_surface.selectionOf(*left).setIsPartialSelection(partial);
            m_surface.selectionOf(*right).setIsPartialSelection(partial);
        }
    }
    m_pendingImage.reset();
    m_pendingNote = note;
    show(Kind::Note, rect, sheet);
}

void BookEditMenu::hideMenu()
{
    ui::MenuController::sharedMenuController().setMenuVisible(false, true);
    m_surface.menuView().resignFirstResponder();
}

// The pending note and picture are kept; only the menu and the selections go.
bool BookEditMenu::dropSelection()
{
    hideMenu();
    if (m_surface.mode() == 1) {
        // Cleared here as well because PageSelection::dropSelection returns early, with its flag
        // untouched, on a sheet without a selection.
        if (EMEAGLPageView* left = m_surface.leftPage()) m_surface.selectionOf(*left).setIsPartialSelection(false);
        if (EMEAGLPageView* right = m_surface.rightPage()) m_surface.selectionOf(*right).setIsPartialSelection(false);
    }
    bool had = false;
    // The loop does not stop at the first sheet that had a selection, since the others must be
    // dropped too.
    for (EMEAGLPageView* sheet : m_surface.sheets())
        if (sheet && m_surface.selectionOf(*sheet).dropSelection()) had = true;
    return had;
}

// The range counts characters of the whole chapter, not of the page. A picture selection has
// location NSNotFound and so gives empty text.
std::u16string BookEditMenu::textOf(EMEAGLPageView* sheet) const
{
    if (!sheet) return {};
    const txt::Range range = m_surface.selectionOf(*sheet).textSelectionRange();
    if (range.location == kNotFound || range.location < 0 || range.length <= 0) return {};
    const DIZIdaPageRef page = m_surface.activePageOf(*sheet);
    const auto chapter = page ? page->chapter() : nullptr;
    const auto source = chapter ? chapter->sourceText() : nullptr;
    if (!source || range.location >= source->length()) return {};
    // substr cuts a range that runs past the end: {95, 10} in a text of 100 characters gives the
    // last 5.
    return source->string().substr(size_t(range.location), size_t(range.length));
}

// A spread's two parts are joined with nothing between them. Without both partial flags a single
// sheet answers: the right one when the left has no text range, otherwise the left.
std::u16string BookEditMenu::selectedText() const
{
    if (m_surface.mode() != 1) return textOf(m_surface.middlePage());
    EMEAGLPageView* left = m_surface.leftPage();
    EMEAGLPageView* right = m_surface.rightPage();
    if (!left || !right) return {};
    if (m_surface.selectionOf(*left).isPartialSelection() && m_surface.selectionOf(*right).isPartialSelection())
        return textOf(left) + textOf(right);
    if (m_surface.selectionOf(*left).textSelectionRange().location == kNotFound) return textOf(right);
    return textOf(left);
}

// Compares the name with each entry in turn; an unknown name runs nothing and returns false.
bool BookEditMenu::performAction(const std::string& action)
{
    static const std::vector<std::pair<std::string, void (BookEditMenu::*)()>> actions {
        { "mycopy", &BookEditMenu::mycopy },
        { "addNote", &BookEditMenu::addNote },
        { "textShare", &BookEditMenu::textShare },
        { "translate", &BookEditMenu::translate },
        { "imageCopy", &BookEditMenu::imageCopy },
        { "imageSave", &BookEditMenu::imageSave },
        { "imageShare", &BookEditMenu::imageShare },
        { "removeNote", &BookEditMenu::removeNote },
    };
    for (const auto& [name, method] : actions) {
        if (name != action) continue;
        (this->*method)();
        return true;
    }
    return false;
}

void BookEditMenu::mycopy()
{
    // Taken before dropSelection below, which would leave nothing to read.
    const std::u16string text = selectedText();
    // Nothing selected leaves the pasteboard as it was.
    if (!text.empty()) ui::Pasteboard::generalPasteboard().setString(fnd::toUtf8(text));
    m_surface.menuView().resignFirstResponder();
    dropSelection();
}

// The top rectangle is the first one of the selection on its first sheet, the bottom rectangle the
// last one on its last sheet; for a selection on one sheet both come from that sheet. With a sheet
// missing, the range stays {NSNotFound, 0} and the rectangles empty.
BookEditMenu::NoteTarget BookEditMenu::noteTarget() const
{
    NoteTarget target;
    target.range = txt::Range(kNotFound, 0);
    const auto fromSheets = [&](EMEAGLPageView* topSheet, EMEAGLPageView* bottomSheet) {
        if (topSheet) target.top = surfaceRect(m_surface.selectionOf(*topSheet).menuOrigin(), *topSheet);
        if (bottomSheet)
            target.bottom = surfaceRect(m_surface.selectionOf(*bottomSheet).bottomMenuOrigin(), *bottomSheet);
    };
    if (m_surface.mode() != 1) {
        EMEAGLPageView* middle = m_surface.middlePage();
        if (middle) target.range = m_surface.selectionOf(*middle).textSelectionRange();
        fromSheets(middle, middle);
        return target;
    }
    EMEAGLPageView* left = m_surface.leftPage();
    EMEAGLPageView* right = m_surface.rightPage();
    if (!left || !right) return target;
    const PageSelection& l = m_surface.selectionOf(*left);
    const PageSelection& r = m_surface.selectionOf(*right);
    if (l.isPartialSelection() && r.isPartialSelection()) {
        target.range = unionRange(l.textSelectionRange(), r.textSelectionRange());
        fromSheets(left, right);
    } else if (l.textSelectionRange().location == kNotFound) {
        target.range = r.textSelectionRange();
        fromSheets(right, right);
    } else {
        target.range = l.textSelectionRange();
        fromSheets(left, left);
    }
    return target;
}

txt::Range BookEditMenu::selectedRange() const
{
    return noteTarget().range;
}

// Leaves the selection and the menu state alone; without a delegate nothing happens.
void BookEditMenu::addNote()
{
    const NoteTarget target = noteTarget();
    if (EMBookViewDelegate* delegate = m_surface.delegate())
        delegate->customizeNote(m_pendingNote, target.range, target.top, target.bottom);
}

void BookEditMenu::lookupDict()
{
    const NoteTarget target = noteTarget();
    if (EMBookViewDelegate* delegate = m_surface.delegate())
        delegate->searchDictionaryForText(selectedText(), target.top, target.bottom);
}

void BookEditMenu::textShare()
{
    if (EMBookViewDelegate* delegate = m_surface.delegate())
        delegate->shareText(selectedText(), m_surface.book(), m_surface.menuView());
}

void BookEditMenu::translate()
{
    if (EMBookViewDelegate* delegate = m_surface.delegate()) delegate->translateString(selectedText());
}

// The selection is dropped whether or not a note was handed to the delegate.
void BookEditMenu::removeNote()
{
    // Without the note under the menu there is nothing to remove.
    if (m_pendingNote)
        if (EMBookViewDelegate* delegate = m_surface.delegate()) delegate->removeMark(m_pendingNote);
    dropSelection();
}

void BookEditMenu::closeAfterImageAction()
{
    m_surface.menuView().resignFirstResponder();
    dropSelection();
}

// The picture is loaded from its file when the item is chosen. If that gives no image the
// pasteboard keeps its content, and the menu is closed all the same.
void BookEditMenu::imageCopy()
{
    if (m_pendingImage)
        if (gfx::ImageRef image = gfx::Image::contentsOfFile(m_pendingImage->src()))
            ui::Pasteboard::generalPasteboard().setImage(image);
    closeAfterImageAction();
}

// As in imageCopy, a file that gives no image saves nothing but still closes the menu.
void BookEditMenu::imageSave()
{
    if (m_pendingImage)
        if (gfx::ImageRef image = gfx::Image::contentsOfFile(m_pendingImage->src()))
            ui::imageWriteToSavedPhotosAlbum(*image);
    closeAfterImageAction();
}

// Unlike copy and save, this does not drop the selection.
void BookEditMenu::imageShare()
{
    if (!m_pendingImage) return;
    if (EMBookViewDelegate* delegate = m_surface.delegate())
        delegate->shareImage(m_pendingImage, m_surface.book(), m_surface.menuView());
}

} // namespace lumentra
