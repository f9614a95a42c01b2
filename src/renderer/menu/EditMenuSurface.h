#pragma once
// What the reading surface's edit menu reads of the surface: its mode, its sheets and their selections, the
// conversion of a sheet's page rectangle to the surface, and where the menu's requests go. Main thread only.
#include <memory>
#include <vector>

#include "engine/pages/DIZIdaPage.h"
#include "graphics/Rect.h"

namespace lumentra {

namespace ui {
class View;
}
class EMBook;
class EMBookViewDelegate;
class EMEAGLPageView;
class PageSelection;

class EditMenuSurface {
public:
    virtual ~EditMenuSurface() = default;
    // 0 one page, 1 a two-page spread.
    virtual int mode() const = 0;
    // The sheet of the current page (mode 0) and the two sheets of the spread (mode 1); null when absent.
    virtual EMEAGLPageView* middlePage() const = 0;
    virtual EMEAGLPageView* leftPage() const = 0;
    virtual EMEAGLPageView* rightPage() const = 0;
    // Every sheet.
    virtual std::vector<EMEAGLPageView*> sheets() const = 0;
    virtual PageSelection& selectionOf(EMEAGLPageView& sheet) const = 0;
    // The page of the sheet's active side; may be null.
    virtual DIZIdaPageRef activePageOf(EMEAGLPageView& sheet) const = 0;
    // A rectangle of the sheet's page (pixels) in the surface's pixels.
    virtual gfx::Rect convertPageRectFromPage(const gfx::Rect& rect, const EMEAGLPageView& sheet) const = 0;
    // The surface as a view: it becomes first responder and the menu points into it.
    virtual ui::View& menuView() = 0;
    virtual EMBookViewDelegate* delegate() const = 0;
    virtual std::shared_ptr<EMBook> book() const = 0;
};

} // namespace lumentra
