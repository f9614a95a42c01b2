/*
 * Gives renderer tests their books, pagers and reading surfaces, and takes them down again in a
 * workable order. A test opens a book with openBook, perhaps one written by writeRunningTextBook,
 * and makePager starts its layout; ShownSurface does that step itself and puts the view in the
 * driver's window. Layout goes on after makePager returns, so tests wait through pumpUntil, which
 * runs the main run loop. At the end finishPager stops the pager and waits for its loader.
 * RecordingDelegate keeps the view's calls for later checks, and the last helpers serve pixel
 * tests.
 */
#include "renderer/support/RendererTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "engine/book/epubContentsElement.h"
#include "engine/css/epubCSSManager.h"
#include "engine/css/epubPPIConvertor.h"
#include "engine/epub/EpubTestSupport.h"
#include "engine/epub/epubBookCache.h"
#include "engine/fb2/fb2BookCache.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/AppHome.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "gl/Context.h"
#include "text/Font.h"

namespace lumentra::test {

namespace fs = std::filesystem;

// Takes the cache off the book, since each was handed to the other in openBook. An OpenBook left
// empty by a failed copy has no book and is passed over.
OpenBook::~OpenBook()
{
    if (book) book->setBookCache(nullptr);
}

// Copies the book into the caches folder first, because EMBook is opened by bare file name. A
// failure is reported to the running test instead of thrown: a failed copy returns an empty
// OpenBook, a failed load returns the book without a cache, so callers must not go on to makePager
// with either.
OpenBook openBook(const std::string& path)
{
    OpenBook opened;
    const std::string name = fs::path(path).filename().string();
    std::error_code ec;
    fs::copy_file(path, fnd::AppHome::cachesPath() + "/" + name, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        ADD_FAILURE() << "cannot copy " << path;
        return opened;
    }
    opened.book = EMBook::initWithFilePath(name);
    if (opened.book->fileFormat() == BookFormatFB2)
        opened.cache = std::make_shared<fb2BookCache>(opened.book);
    else
        opened.cache = std::make_shared<epubBookCache>(opened.book);
    // The cache is attached before it loads; if loading throws InvalidBookException, the handler
    // below undoes this.
    opened.book->setBookCache(opened.cache);
    try {
        opened.cache->load();
    } catch (const InvalidBookException& e) {
        ADD_FAILURE() << path << " does not open: " << e.reason();
        opened.book->setBookCache(nullptr);
        opened.cache.reset();
    }
    return opened;
}

std::string sampleBookPath()
{
    return sourceDir() + "/resources/books/sample.epub";
}

// Writes a book of three chapters, each with eight paragraphs of 120 words, on top of the sample
// book's files. The words are drawn by a generator with a fixed start, so one script yields the
// same text on every run.
std::string writeRunningTextBook(const std::string& folder, Script script)
{
    static const std::vector<std::string> latin { "the", "harbour", "sailing", "evening", "morning", "boat", "wind",
        "quietly", "against", "shoreline", "water", "because", "carried", "slowly", "northern", "lighthouse", "we",
        "rowed", "again", "towards", "distant", "island", "before", "weather", "changed", "anchor", "rope", "captain",
        "thought", "children" };
    static const std::vector<std::string> hebrew { "הים", "היה", "שקט", "והרוח", "נשבה", "בעדינות", "מהמערב", "והסירה",
        "הקטנה", "שטה", "לאורך", "החוף", "המשוטים", "התרחקנו", "מהנמל", "לפנות", "ערב", "המגדלור", "הרחוק", "האיר",
        "שוב", "לעבר", "האי", "הקברניט", "חשב", "שהמזג", "ישתנה", "והחבל", "נקשר", "לעוגן" };
    const std::vector<std::string>& words = script == Script::Hebrew ? hebrew : latin;
    const std::vector<std::string> titles = script == Script::Hebrew
        ? std::vector<std::string> { "פרק ראשון", "פרק שני", "פרק שלישי" }
        : std::vector<std::string> { "Chapter One", "Chapter Two", "Chapter Three" };

    BookFiles files = sampleBookFiles();
    std::string manifest = "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
    std::string navMap;
    unsigned pick = 7;
    for (size_t c = 0; c < titles.size(); ++c) {
        const std::string n = std::to_string(c + 1), href = "text/ch" + n + ".xhtml";
        manifest += "<item id=\"c" + n + "\" href=\"" + href + "\" media-type=\"application/xhtml+xml\"/>\n";
        navMap += "<navPoint id=\"n" + n + "\" playOrder=\"" + n + "\"><navLabel><text>" + titles[c]
            + "</text></navLabel><content src=\"" + href + "\"/></navPoint>\n";
        std::string body = "<h1>" + titles[c] + "</h1>\n";
        for (int paragraph = 0; paragraph < 8; ++paragraph) {
            body += "<p>";
            for (int w = 0; w < 120; ++w) {
                // The unsigned product wraps on purpose. The upper bits choose the word because
                // the low bits of such a generator repeat after short cycles. From 7 the first
                // step gives 3429651764 with 32 bits; shifted that is 52332, and 52332 % 30 = 12
                // picks "carried".
                pick = pick * 1103515245u + 12345u;
                body += (w ? " " : "") + words[(pick >> 16) % words.size()];
            }
            body += ".</p>\n";
        }
        files["OEBPS/" + href] = xhtmlWith(body);
    }
    const std::string title = script == Script::Hebrew ? "מפליגים" : "Sailing";
    std::string opf = opfWith("<dc:title>" + title + "</dc:title>\n", manifest);
    if (script == Script::Hebrew) {
        const std::string spine = "<spine toc=\"ncx\"/>";
        // This relies on opfWith writing the spine exactly as spelled above: if the text were not
        // found, replace would throw std::out_of_range.
        opf.replace(opf.find(spine), spine.size(), "<spine toc=\"ncx\" page-progression-direction=\"rtl\"/>");
    }
    files["OEBPS/content.opf"] = opf;
    files["OEBPS/toc.ncx"] = ncxWith(navMap);
    // Counting the books gives each its own name, which matters because openBook copies by file
    // name and overwrites what is there.
    static int made = 0;
    const std::string path = folder + "/running-text-" + std::to_string(++made) + ".epub";
    zipBook(path, files);
    return path;
}

// Asks the condition once more after the run loop gives up, so one that came true at the very end
// still counts as success.
bool pumpUntil(const std::function<bool()>& done, double seconds)
{
    return fnd::RunLoop::main().runUntil(done, seconds) == fnd::RunLoopResult::Finished || done();
}

PageGeometry currentGeometry()
{
    const ui::Device& device = ui::Device::currentDevice();
    // With singlePage false, a tablet held in landscape gets the double-page geometry.
    return pageGeometry(device.userInterfaceIdiom(), device.orientation(), false);
}

epubPagerRef makePager(const OpenBook& book, const PageGeometry& geometry, double fontSize)
{
    // The style-sheet cache keeps fonts by size alone: those of another profile's scale must go, as they never
    // meet in one run of the application.
    epubCSSManager::sharedManager().clean();
    // The book's size and the reading settings' size agree, as the font picker keeps them.
    book.book->setFontSize(fontSize);
    SettingsManager::manager().setFontSize(fontSize);
    epubPagerRef pager = epubPager::initWithBook(
        book.book, book.cache->contents(), txt::Font::create("CharterC", fontSize), geometry.pagerFrame);
    pager->setDoublePageMode(geometry.doublePages);
    // Setting the first chapter needs a loaded cache with at least one entry in its contents. The
    // pager is returned even if this check fails, and its loading may still be under way.
    EXPECT_EQ(pager->setChapterWithDescription(book.cache->contents().front(), 0, false), epubPager::StatusDone);
    return pager;
}

void finishPager(epubPagerRef& pager)
{
    if (!pager) return;
    // The tracker is fetched while the pager still exists, and the shared pointer keeps it alive
    // once the pager is let go. Resetting the caller's reference makes a second call do nothing.
    std::shared_ptr<epubPager::LoaderTracker> tracker = pager->loaderTracker();
    pager->abort();
    pager.reset();
    EXPECT_TRUE(tracker->waitUntilIdle(std::chrono::minutes(2)));
}

ShownSurface::ShownSurface(
    ui::TestDriver& driver, const OpenBook& book, EMBookViewDelegate* delegate, Wait wait, double fontSize)
    : m_driver(driver)
    , m_geometry(currentGeometry())
    , m_pager(makePager(book, m_geometry, fontSize))
{
    m_view = EMEAGLBookView::initWithFrame(m_geometry.viewFrame, m_geometry.mode, m_pager);
    if (!m_view) {
        ADD_FAILURE() << "no reading surface: " << gles::Context::creationError();
        // Leaves m_view empty; the destructor checks for that and still finishes the pager.
        return;
    }
    m_view->setDelegate(delegate);
    driver.window().addSubview(m_view);
    driver.runPending();
    if (wait == Wait::ForLoading) {
        EXPECT_TRUE(waitForLoading());
    }
}

// The view goes before the pager it was built on. Its GL objects are deleted with its own context
// current, unless the view has already done so.
ShownSurface::~ShownSurface()
{
    if (m_view) {
        if (!m_view->openGLFinalized()) {
            gles::Context::setCurrentContext(m_view->renderingContext());
            m_view->cleanGLContext();
        }
        m_view->removeFromSuperview();
        m_view.reset();
    }
    finishPager(m_pager);
}

bool ShownSurface::waitForLoading()
{
    // Complete layout is not enough: the view must also have switched its slider from the loading
    // bar, which may come later.
    const bool loaded = pumpUntil(
        [&] { return m_pager->loadingComplete() && m_view->slider().appearance() == EMEAGLSlider::Slider; });
    m_driver.runPending();
    return loaded;
}

// Turns pages one at a time, forwards and then backwards, and stops early when a turn is not done,
// so a page past the end leaves the pager where turning stopped. The pager is moved directly, so
// the view is then told to repaint and to correct its slider.
void ShownSurface::goToPage(int page)
{
    while (m_pager->currentPageInBook() < page && m_pager->nextPage() == epubPager::StatusDone) { }
    while (m_pager->currentPageInBook() > page && m_pager->previousPage() == epubPager::StatusDone) { }
    m_view->repaint();
    m_view->correctSlider();
    m_driver.runPending();
}

std::vector<std::string> RecordingDelegate::names() const
{
    std::vector<std::string> out;
    for (const Call& call : calls) out.push_back(call.name);
    return out;
}

// The braces fill Call by position, with empty ones for fields that do not apply; the link target
// takes the slot that translateString and shareText use for their text.
void RecordingDelegate::footnoteTappedInPage(EMEAGLPageView&, const gfx::Rect& rect, const std::string& linksTo)
{
    calls.push_back({ "footnote", rect, nullptr, linksTo });
}

void RecordingDelegate::addMark(const std::shared_ptr<epubMark>& mark)
{
    calls.push_back({ "addMark", {}, mark });
    // The optional hook runs after the call is recorded, so it already finds this mark in the
    // list.
    if (afterMarks) afterMarks();
}

void RecordingDelegate::customizeNote(
    const std::shared_ptr<epubLocalNote>& note, txt::Range range, const gfx::Rect& rect, const gfx::Rect& bottom)
{
    calls.push_back({ "customizeNote", rect, note, {}, range, bottom });
}

void RecordingDelegate::translateString(const std::u16string& text)
{
    calls.push_back({ "translate", {}, {}, fnd::toUtf8(text) });
}

void RecordingDelegate::shareText(const std::u16string& text, const std::shared_ptr<EMBook>& book, ui::View&)
{
    calls.push_back({ "shareText", {}, {}, fnd::toUtf8(text), {}, {}, book });
}

void RecordingDelegate::shareImage(
    const std::shared_ptr<epubImage>& image, const std::shared_ptr<EMBook>& book, ui::View&)
{
    calls.push_back({ "shareImage", {}, {}, {}, {}, {}, book, image });
}

void RecordingDelegate::removeMark(const std::shared_ptr<epubMark>& mark)
{
    calls.push_back({ "removeMark", {}, mark });
    if (afterMarks) afterMarks();
}

// Compares the largest difference among the three colour channels and leaves alpha out. On white,
// a pixel of 250, 240, 255 differs by 15: ink at tolerance 10, but not at 15.
bool isInk(const RGBA& pixel, const RGBA& background, int tolerance)
{
    int difference = 0;
    for (int i = 0; i < 3; ++i) difference = std::max(difference, std::abs(int(pixel[i]) - int(background[i])));
    return difference > tolerance;
}

// Names a PNG after the running test, or "renderer" outside one. Parameterised tests have slashes
// in their names, which would read as folders: suite "A/B", test "C/0" and name "page" give
// "A-B-C-0-page.png".
std::string artifact(const std::string& name)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string base = info ? std::string(info->test_suite_name()) + "-" + info->name() : "renderer";
    for (char& c : base)
        if (c == '/') c = '-';
    return artifactsDir() + "/" + base + "-" + name + ".png";
}

void RendererTest::SetUp()
{
    // The base fixture comes first, so the conversion is prepared within the test's own
    // application home.
    AppHomeTest::SetUp();
    epubPPIConvertor::prepare();
}

} // namespace lumentra::test
