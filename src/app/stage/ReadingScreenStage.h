#pragma once
// An open book in the reading screen itself, as the application shows one: the screen pushed over a placeholder
// in a test driver's window (the application pushes it over the shelf), the book at its saved position, laid out
// to the end. For lumentra-tool's screen command and the page-turn benchmark, which thereby show exactly what a
// reader sees. Main thread only.
#include <memory>
#include <string>

namespace lumentra {
class CommonBookCache;
class EMBookViewController;
class EMEAGLBookView;
class epubPager;
} // namespace lumentra

namespace lumentra::ui {
class NavigationController;
class TestDriver;
} // namespace lumentra::ui

namespace lumentra::app {

class ReadingScreenStage {
public:
    struct Failure {
        // "gl": no rendering context; "layout": no chapter gave a layout; "critical": the pager stopped with a
        // critical error; "time": the book was not laid out in time.
        std::string kind;
        std::string message;
    };

    // The reading screen over `cache`'s book in `driver`'s window, its surface made. Null, with `failure`, when
    // the screen could not be made or has no surface.
    static std::unique_ptr<ReadingScreenStage> show(
        ui::TestDriver& driver, const std::shared_ptr<CommonBookCache>& cache, Failure& failure);
    // Takes the screen out of the window and waits for its pager's loader.
    ~ReadingScreenStage();
    ReadingScreenStage(const ReadingScreenStage&) = delete;
    ReadingScreenStage& operator=(const ReadingScreenStage&) = delete;

    // Turns the main loop (in real time: the loader is a thread of its own) until the book is laid out to the end
    // and the screen has settled at its place; false, with `failure`, when it fails or takes longer than
    // `seconds`.
    bool waitUntilLaidOut(double seconds, Failure& failure);

    EMBookViewController& screen() const { return *m_screen; }
    epubPager& pager() const;
    EMEAGLBookView& surface() const;

    // Moves from the current page to book page `page` (from 1) and shows it; answers the page reached.
    int goToPage(int page);

private:
    ReadingScreenStage() = default;

    std::shared_ptr<ui::NavigationController> m_navigation;
    std::shared_ptr<EMBookViewController> m_screen;
    ui::TestDriver* m_driver = nullptr;
};

} // namespace lumentra::app
