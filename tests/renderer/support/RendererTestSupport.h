#pragma once
// Shared by the renderer tests: books opened as the shelves open them, pagers and reading surfaces made as the
// reading screen makes them (for the device profile a ui::TestDriver set), a delegate that records what the
// surface asks, a stand-in surface for a lone page sheet, and probes of the composed frame.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pager/epubPager.h"
#include "renderer/delegate/EMBookViewDelegate.h"
#include "renderer/delegate/EMPageDelegate.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "renderer/surface/PageGeometry.h"
#include "support/AppHomeTest.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
class CommonBookCache;
class EMBook;
} // namespace lumentra

namespace lumentra::test {

// A book file opened as the shelves open it in the current app home: copied into the caches folder, its record
// made and its cache (EPUB or FB2) loaded. Empty (with a test failure) when it does not open.
struct OpenBook {
    std::shared_ptr<EMBook> book;
    std::shared_ptr<CommonBookCache> cache;
    OpenBook() = default;
    OpenBook(OpenBook&&) = default;
    OpenBook& operator=(OpenBook&&) = default;
    ~OpenBook();
};
OpenBook openBook(const std::string& path);
// The sample book of the source tree (four short chapters).
std::string sampleBookPath();

// A book of three chapters of running text in one script, zipped into `folder` (a fresh file each call): its
// paragraphs draw on a few dozen ordinary words, most of them wider than a fingertip. A Hebrew book's spine runs
// from right to left, as its publishers write it.
enum class Script { Latin, Hebrew };
std::string writeRunningTextBook(const std::string& folder, Script script);

// Turns the main loop until `done` answers true or `seconds` of real time pass; false then.
bool pumpUntil(const std::function<bool()>& done, double seconds = 300);

// The page geometry of the device profile in force (no single-page setting).
PageGeometry currentGeometry();
// A pager as the reading screen makes one for `geometry` (the book set to CharterC at `fontSize`), at the
// book's first entry.
epubPagerRef makePager(const OpenBook& book, const PageGeometry& geometry, double fontSize = 16);
// Aborts the pager, lets it go and waits for its loader.
void finishPager(epubPagerRef& pager);

// A reading surface over a new pager of the book in the driver's window, made and laid out as the reading
// screen makes it, and (unless told not to) the book laid out to the end. Cleaned and released when it goes.
class ShownSurface {
public:
    enum class Wait { ForLoading, No };
    ShownSurface(ui::TestDriver& driver, const OpenBook& book, EMBookViewDelegate* delegate = nullptr,
        Wait wait = Wait::ForLoading, double fontSize = 16);
    ~ShownSurface();
    ShownSurface(const ShownSurface&) = delete;
    ShownSurface& operator=(const ShownSurface&) = delete;

    bool ok() const { return m_view != nullptr; }
    EMEAGLBookView& view() const { return *m_view; }
    epubPager& pager() const { return *m_pager; }
    const PageGeometry& geometry() const { return m_geometry; }
    // Turns the loop until the pager's end reached the surface.
    bool waitForLoading();
    // Moves to book page `page` and shows it.
    void goToPage(int page);

private:
    ui::TestDriver& m_driver;
    PageGeometry m_geometry;
    epubPagerRef m_pager;
    std::shared_ptr<EMEAGLBookView> m_view;
};

// What the surface asked of the reading screen, in order.
class RecordingDelegate : public EMBookViewDelegate {
public:
    struct Call {
        std::string name;
        gfx::Rect rect;
        std::shared_ptr<epubMark> mark;
        std::string text;
        txt::Range range;
        gfx::Rect bottomRect;
        std::shared_ptr<EMBook> book;
        std::shared_ptr<epubImage> image;
    };
    std::vector<Call> calls;
    // Called after each mark request (the reading screen reloads the pages' marks there).
    std::function<void()> afterMarks;

    std::vector<std::string> names() const;

    void footnoteTappedInPage(EMEAGLPageView&, const gfx::Rect& rect, const std::string& linksTo) override;
    void fontButtonTapped(EMEAGLButton&, const gfx::Rect& rect) override { calls.push_back({ "font", rect }); }
    void libraryButtonTapped(EMEAGLButton&, const gfx::Rect& rect) override { calls.push_back({ "library", rect }); }
    void searchButtonTapped(EMEAGLButton&, const gfx::Rect& rect) override { calls.push_back({ "search", rect }); }
    void contentsButtonTapped(EMEAGLButton&, const gfx::Rect& rect) override { calls.push_back({ "contents", rect }); }
    void brightnessButtonTapped(EMEAGLButton&, const gfx::Rect& rect) override
    {
        calls.push_back({ "brightness", rect });
    }
    void addMark(const std::shared_ptr<epubMark>& mark) override;
    void removeMark(const std::shared_ptr<epubMark>& mark) override;
    void customizeNote(const std::shared_ptr<epubLocalNote>& note, txt::Range range, const gfx::Rect& rect,
        const gfx::Rect& bottom) override;
    void searchDictionaryForText(const std::u16string&, const gfx::Rect& rect, const gfx::Rect&) override
    {
        calls.push_back({ "searchDictionary", rect });
    }
    void translateString(const std::u16string& text) override;
    void shareText(const std::u16string& text, const std::shared_ptr<EMBook>& book, ui::View&) override;
    void shareImage(const std::shared_ptr<epubImage>& image, const std::shared_ptr<EMBook>& book, ui::View&) override;
};

// The surface as a lone sheet needs it: a pager, a mode and a rotation lock, with a count of the frames asked
// for and of the button actions received.
class SheetHost : public EMPageDelegate {
public:
    SheetHost(epubPagerRef pager, int mode)
        : m_pager(std::move(pager))
        , m_mode(mode)
    {
    }
    int displayRequests = 0;
    bool locked = false;
    std::vector<std::string> actions;

    void footnoteTappedInPage(EMEAGLPageView&, const gfx::Rect&, const std::string&) override { }
    void pageWillBeginAnimatingFlip(EMEAGLPageView&, int) override { }
    void pageDidEndAnimatingFlip(EMEAGLPageView&, int) override { }
    void libraryButton(EMEAGLButton&, EMEAGLPageView&) override { actions.push_back("library"); }
    void contentsButton(EMEAGLButton&, EMEAGLPageView&) override { actions.push_back("contents"); }
    void brightnessButton(EMEAGLButton&, EMEAGLPageView&) override { actions.push_back("brightness"); }
    void searchButton(EMEAGLButton&, EMEAGLPageView&) override { actions.push_back("search"); }
    void fontButton(EMEAGLButton&, EMEAGLPageView&) override { actions.push_back("font"); }
    void bookmarkButton(EMEAGLButton&, EMEAGLPageView&) override { actions.push_back("bookmark"); }
    void lockButton(EMEAGLButton&, EMEAGLPageView&) override { actions.push_back("lock"); }
    int mode() const override { return m_mode; }
    const epubPagerRef& pager() const override { return m_pager; }
    bool interfaceOrientationLocked() const override { return locked; }
    const void* notificationObject() const override { return this; }
    void setNeedsDisplay() override { ++displayRequests; }

private:
    epubPagerRef m_pager;
    int m_mode;
};

using RGBA = std::array<uint8_t, 4>;
// True when the pixel differs from the background by more than a faint tint.
bool isInk(const RGBA& pixel, const RGBA& background, int tolerance = 48);
// The artifacts folder's path for a PNG of this test.
std::string artifact(const std::string& name);

// A test with a fresh app home, the built bundle and the density converter prepared.
class RendererTest : public AppHomeTest {
protected:
    void SetUp() override;
};

} // namespace lumentra::test
