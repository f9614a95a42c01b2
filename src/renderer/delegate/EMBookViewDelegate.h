#pragma once
// What the reading surface asks of the reading screen: the reader's intents that the screen carries out
// (popovers, marks, notes, translation, sharing). The surface never opens a screen or changes the book itself.
//
// Every operation is sent on the main thread. Rectangles are in the surface's own coordinates in points: the
// surface works in pixels and divides by the screen scale before it asks.
#include <memory>
#include <string>

#include "graphics/Rect.h"
#include "text/Range.h"

namespace lumentra {

namespace ui {
class View;
}
class EMBook;
class EMEAGLButton;
class EMEAGLPageView;
class epubImage;
class epubLocalNote;
class epubMark;

class EMBookViewDelegate {
public:
    virtual ~EMBookViewDelegate() = default;

    // A tap on `page` hit a footnote link at `rect`, leading to `linksTo` (the page's stored link target).
    virtual void footnoteTappedInPage(EMEAGLPageView& page, const gfx::Rect& rect, const std::string& linksTo) = 0;

    // A HUD button was tapped; `rect` is its place on the surface.
    virtual void fontButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) = 0;
    virtual void libraryButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) = 0;
    virtual void searchButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) = 0;
    virtual void contentsButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) = 0;
    virtual void brightnessButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) = 0;

    // A new bookmark for the shown page(s), or a mark to remove (a bookmark, or the note under the note menu).
    virtual void addMark(const std::shared_ptr<epubMark>& mark) = 0;
    virtual void removeMark(const std::shared_ptr<epubMark>& mark) = 0;

    // Edit `note`, or (null) make a new note over `range` of the chapter text; the rectangles are the top and
    // bottom of the selection.
    virtual void customizeNote(const std::shared_ptr<epubLocalNote>& note, txt::Range range, const gfx::Rect& topRect,
        const gfx::Rect& bottomRect)
        = 0;
    // Part of the protocol, though the surface never sends it.
    virtual void searchDictionaryForText(
        const std::u16string& text, const gfx::Rect& topRect, const gfx::Rect& bottomRect)
        = 0;
    virtual void translateString(const std::u16string& text) = 0;

    // Share the selected passage of `book`, or its long-pressed picture; the share sheet shows in `baseView`.
    virtual void shareText(const std::u16string& text, const std::shared_ptr<EMBook>& book, ui::View& baseView) = 0;
    virtual void shareImage(
        const std::shared_ptr<epubImage>& image, const std::shared_ptr<EMBook>& book, ui::View& baseView)
        = 0;
};

} // namespace lumentra
