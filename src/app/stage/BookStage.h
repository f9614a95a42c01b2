#pragma once
// An open book on the screen, as the reading screen sets it up: a pager for the device's profile (the page
// geometry of its idiom and orientation) at the book's saved position, and the reading surface over it in a
// window. Stands in for the reading screen's own set-up until that screen exists. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "renderer/surface/PageGeometry.h"
#include "ui/Window.h"

namespace lumentra {
class CommonBookCache;
class EMBook;
} // namespace lumentra

namespace lumentra::app {

class BookStage {
public:
    struct Failure {
        // "gl": no rendering context; "layout": the first chapter gave no layout.
        std::string kind;
        std::string message;
    };

    // The pager at the book's saved position (its first contents entry when the saved chapter is not in the
    // book) and the surface in `window` under its status bar, with `delegate` (not owned). Null, with `failure`,
    // when there is no rendering context or the chapter gave no layout.
    static std::unique_ptr<BookStage> create(ui::Window& window, const std::shared_ptr<EMBook>& book,
        const CommonBookCache& cache, EMBookViewDelegate* delegate, Failure& failure);
    // Cleans the surface's GL resources with its context current, takes it out of the window, aborts the pager
    // and waits for its loader.
    ~BookStage();
    BookStage(const BookStage&) = delete;
    BookStage& operator=(const BookStage&) = delete;

    const PageGeometry& geometry() const { return m_geometry; }
    epubPager& pager() const { return *m_pager; }
    const std::shared_ptr<epubPager>& pagerRef() const { return m_pager; }
    EMEAGLBookView& surface() const { return *m_surface; }

    // The pager's loader reported the end (on the main thread, after the surface handled it), or a failure.
    bool loaded() const { return m_loaded; }
    bool failed() const { return m_failed; }

    // Moves from the current page to book page `page` (from 1) and shows it; answers the page reached.
    int goToPage(int page);

private:
    BookStage() = default;

    PageGeometry m_geometry;
    std::shared_ptr<epubPager> m_pager;
    std::shared_ptr<EMEAGLBookView> m_surface;
    bool m_loaded = false;
    bool m_failed = false;
    std::shared_ptr<BookStage*> m_self;
    std::vector<fnd::ScopedObserver> m_observers;
};

} // namespace lumentra::app
