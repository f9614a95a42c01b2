#pragma once
// The reading surface's three edit menus and what their items do. The text menu (copy, add note, share,
// translate) follows a text selection; the picture menu (copy, save, share) a long-pressed picture; the note
// menu (copy, edit, delete) a tapped note. The menu is the toolkit's shared one: the surface becomes first
// responder to show it, and its items' actions come back through performAction. A visible menu keeps its items
// when it is asked for again and is only moved.
//
// Rectangles given here are in a sheet's page pixels; the menu points at them in surface points. Main thread
// only.
#include <memory>
#include <string>

#include "graphics/Rect.h"
#include "text/Range.h"

namespace lumentra {

class EditMenuSurface;
class EMEAGLPageView;
class epubImage;
class epubLocalNote;

class BookEditMenu {
public:
    explicit BookEditMenu(EditMenuSurface& surface);
    ~BookEditMenu();
    BookEditMenu(const BookEditMenu&) = delete;
    BookEditMenu& operator=(const BookEditMenu&) = delete;

    void showMenuFromRect(const gfx::Rect& rect, EMEAGLPageView& sheet);
    void showImageMenuForImage(const std::shared_ptr<epubImage>& image, const gfx::Rect& rect, EMEAGLPageView& sheet);
    void showNoteMenuForNote(const std::shared_ptr<epubLocalNote>& note, const gfx::Rect& rect, EMEAGLPageView& sheet);
    // Hides the menu (animated) and resigns first responder.
    void hideMenu();
    // Hides the menu and drops every sheet's selection; answers whether any sheet had one.
    bool dropSelection();
    // The selected characters of the chapter text; empty without a text selection or once the chapter's text is
    // gone.
    std::u16string selectedText() const;
    // The chapter range a note over the selection takes (a spread's two parts joined); {NSNotFound, 0} without
    // a text selection.
    txt::Range selectedRange() const;

    // The menu's actions; performAction dispatches one by its name, answering whether it knows it.
    bool performAction(const std::string& action);
    void mycopy();
    void addNote();
    void textShare();
    void translate();
    void imageCopy();
    void imageSave();
    void imageShare();
    void removeNote();
    // The dictionary look-up; no item leads here.
    void lookupDict();

    const std::shared_ptr<epubLocalNote>& pendingNote() const { return m_pendingNote; }
    const std::shared_ptr<epubImage>& pendingImage() const { return m_pendingImage; }

private:
    enum class Kind { Text, Picture, Note };
    void show(Kind kind, const gfx::Rect& rect, EMEAGLPageView& sheet);
    std::u16string textOf(EMEAGLPageView* sheet) const;
    gfx::Rect surfaceRect(const gfx::Rect& pageRect, EMEAGLPageView& sheet) const;
    // The range and the top and bottom rectangles (surface points) that a note over the selection takes.
    struct NoteTarget {
        txt::Range range;
        gfx::Rect top;
        gfx::Rect bottom;
    };
    NoteTarget noteTarget() const;
    // Only closes the menu: resigns first responder and drops the selection.
    void closeAfterImageAction();

    EditMenuSurface& m_surface;
    std::shared_ptr<epubLocalNote> m_pendingNote;
    std::shared_ptr<epubImage> m_pendingImage;
};

} // namespace lumentra
