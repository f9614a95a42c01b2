/*
 * Takes a word from lookup to drawn picture. Once the view has loaded the request is started, and
 * its reply comes back through the delegate calls, which either set a message or pick an entry
 * with showPage(). Two methods share m_cachedImageSize: heightForWidth() stores the width asked
 * for, and repaintCachedImage() draws the current entry at that width and stores the height.
 * Paging therefore redraws at the last width without being told it again.
 */
#include "reader/dictionary/epubWiktionaryController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "engine/book/ScreenScale.h"
#include "engine/layout/QVFramesetter.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "graphics/BitmapContext.h"
#include "graphics/Path.h"
#include "reader/dictionary/DictionaryHost.h"
#include "reader/dictionary/epubWiktionaryPage.h"
#include "reader/dictionary/epubWiktionaryRequest.h"
#include "reader/dictionary/epubWiktionaryView.h"
#include "text/AttributedString.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/ScrollView.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/core/Application.h"

namespace lumentra {

namespace {

constexpr double kMinimumSide = 320;
// Tall enough for any entry: the layout takes what the lines need and no more.
constexpr double kUnboundedHeight = 1e7;

gfx::ImageRef bundleImage(const std::string& name)
{
    const std::string path = fnd::Bundle::main().pathForResource(name, "");
    return path.empty() ? nullptr : gfx::Image::contentsOfFile(path);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The address with what a URL may not hold escaped as UTF-8; escapes already in it stay as they are.
std::string escapedLink(const std::string& link)
{
    static constexpr std::string_view kAllowed = ":/?#[]@!$&'()*+,;=-._~";
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < link.size(); ++i) {
        const auto c = static_cast<unsigned char>(link[i]);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || kAllowed.find(char(c)) != std::string_view::npos;
        // In "a%20b%" the first '%' has two hex digits after it and stays, while the last has none
        // and becomes "%25". A space becomes "%20".
        const bool escape = c == '%' && i + 2 < link.size() && isHexDigit(link[i + 1]) && isHexDigit(link[i + 2]);
        if (plain || escape) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// True for an address the browser may be handed: "http://" or "https://" (any case) and more. Anything else from
// the service (a file, a script, another program's scheme, an option for the opener) goes nowhere.
bool isWebAddress(std::string_view link)
{
    auto startsWith = [&](std::string_view scheme) {
        if (link.size() <= scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(link[i])) != scheme[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

} // namespace

epubWiktionaryController::epubWiktionaryController(std::u16string text, DictionaryHost* parentController)
    : m_searchText(std::move(text))
    , m_parentController(parentController)
{
}

// The request's connection holds it as well, so it can outlive this object, and it knows its
// delegate only by a plain pointer.
epubWiktionaryController::~epubWiktionaryController()
{
    // A reply that comes after the screen has gone must find nobody to tell.
    if (m_request) m_request->cancel();
}

// Null until the view is loaded, which the callers here take as nothing to update. The cast relies
// on loadView() installing an epubWiktionaryView.
epubWiktionaryView* epubWiktionaryController::wiktionaryView() const
{
    return isViewLoaded()
        ? static_cast<epubWiktionaryView*>(const_cast<epubWiktionaryController*>(this)->viewRef().get())
        : nullptr;
}

void epubWiktionaryController::loadView()
{
    auto view = std::make_shared<epubWiktionaryView>(gfx::Rect(), *this);
    view->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight
        | ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin
        | ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
    setView(view);
}

void epubWiktionaryController::viewDidLoad()
{
    // With no address configured the lookup fails inside this call, so requestFailed() runs while
    // m_request is still null and must not rely on it.
    m_request = epubWiktionaryRequest::initWithString(m_searchText, this);
    // The button's action captures the host and not this controller, so it touches nothing of the
    // controller once the host has let it go.
    DictionaryHost* parent = m_parentController;
    navigationItem().setLeftBarButtonItem(
        std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Done, [parent](ui::BarButtonItem&) {
            if (parent) parent->hideDictionaryPopover();
        }));
}

void epubWiktionaryController::viewWillAppear(bool)
{
    if (ui::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
}

void epubWiktionaryController::viewWillDisappear(bool)
{
    if (ui::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(true, true);
}

// The domain is compared along with the code, since an error passed on from the connection may use
// the same number for something else.
void epubWiktionaryController::requestFailed(epubWiktionaryRequest&, const fnd::Error& error)
{
    if (epubWiktionaryView* view = wiktionaryView()) {
        const bool notSetUp = error.domain() == epubWiktionaryRequest::kErrorDomain
            && error.code() == epubWiktionaryRequest::kNotConfigured;
        view->message().setText(
            fnd::localizedString(notSetUp ? "STRING_DICTIONARY_NOT_SET_UP" : "STRING_DICTIONARY_FAILED"));
        view->activityIndicator().stopAnimating();
    }
}

void epubWiktionaryController::requestCompleted(epubWiktionaryRequest& request)
{
    epubWiktionaryView* view = wiktionaryView();
    if (!view) return;
    if (request.pages().empty()) {
        view->message().setText(fnd::localizedString("STRING_DICTIONARY_NORESULTS"));
        view->activityIndicator().stopAnimating();
        return;
    }
    view->container().setHidden(false);
    view->message().setHidden(true);
    view->activityIndicator().stopAnimating();
    view->activityIndicator().setHidden(true);
    if (request.pages().size() > 1) addNavigationSegmentButton();
    showPage(0);
}

void epubWiktionaryController::addNavigationSegmentButton()
{
    auto control = std::make_shared<ui::SegmentedControl>(
        std::vector<gfx::ImageRef> { bundleImage("back_arrow.png"), bundleImage("forward_arrow.png") },
        gfx::Rect(0, 0, 90, 30));
    control->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    control->setTintColor(gfx::Color::grayColor());
    control->setSelectedSegmentIndex(ui::SegmentedControl::kNoSegment);
    // The first entry is shown next, so there is nothing to go back to.
    control->setEnabled(false, 0);
    control->addTarget(ui::ControlEventValueChanged, [this](ui::Control& sender) {
        segmentAction(static_cast<ui::SegmentedControl&>(sender).selectedSegmentIndex());
    });
    m_pagesSwitch = control;
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(control));
}

// Moves one entry, stopping at either end, and switches off the arrow that has nowhere left to go.
// With three entries at index 1, forward gives min(2, 2) = 2, the last, so forward goes off and
// back comes on.
void epubWiktionaryController::segmentAction(int segment)
{
    // Without entries `last` would be -1 and showPage() would index before the first page.
    if (!m_request || m_request->pages().empty()) return;
    const int last = int(m_request->pages().size()) - 1;
    int index = m_currentPageIndex;
    if (segment == 0) {
        index = std::max(0, index - 1);
        if (m_pagesSwitch) {
            if (index == 0) m_pagesSwitch->setEnabled(false, 0);
            m_pagesSwitch->setEnabled(true, 1);
        }
    } else if (segment == 1) {
        index = std::min(last, index + 1);
        if (m_pagesSwitch) {
            if (index == last) m_pagesSwitch->setEnabled(false, 1);
            m_pagesSwitch->setEnabled(true, 0);
        }
    }
    // With no segment left selected, tapping the same arrow again is a change of value again.
    if (m_pagesSwitch) m_pagesSwitch->setSelectedSegmentIndex(ui::SegmentedControl::kNoSegment);
    showPage(index);
}

// `index` must lie within pages(); the callers see to that and nothing is checked here. The text
// is redrawn at once because the cached picture belongs to the entry shown before.
void epubWiktionaryController::showPage(int index)
{
    m_currentPageIndex = index;
    m_currentPage = m_request->pages()[size_t(index)];
    if (epubWiktionaryView* view = wiktionaryView()) {
        view->wikiURL().setText(m_currentPage->sourceLink());
        repaintCachedImage();
        view->setNeedsLayout();
    }
}

// A change of less than a point keeps the picture: with 300 cached, 300.6 returns the old height
// and 301 lays out again. After a failed lookup the request counts as complete too, but there is
// no current entry and the height comes out as 0.
double epubWiktionaryController::heightForWidth(double width)
{
    if (width < 100 || !m_request || !m_request->requestComplete()) return 0;
    if (std::abs(width - m_cachedImageSize.width) >= 1) {
        m_cachedImageSize.width = width;
        repaintCachedImage();
    }
    return m_cachedImageSize.height;
}

void epubWiktionaryController::repaintCachedImage()
{
    // Cleared first, so the early returns below leave no picture of an earlier entry or width
    // behind.
    m_cachedImage = nullptr;
    m_cachedImageSize.height = 0;
    if (!m_currentPage || m_currentPage->formattedText()->length() == 0 || m_cachedImageSize.width < 100) return;
    const double s = screenScale();
    const double width = m_cachedImageSize.width;
    QVFramesetterRef framesetter = QVFramesetterCreateWithAttributedString(m_currentPage->formattedText());
    const QVFrameRef frame = QVFramesetterCreateFrame(
        framesetter, { 0, 0 }, gfx::Path::createWithRect({ 0, 0, (width - 20) * s, kUnboundedHeight }), nullptr);
    if (!frame) return;
    QVFrameSetOrigin(frame, { 10 * s, 0 });
    const double pixelHeight = std::ceil(QVFrameGetPath(frame)->boundingBox().height());
    if (!(pixelHeight > 0)) return;
    // Stored before the bitmap exists: if that cannot be made, the height stays and the picture is
    // null.
    m_cachedImageSize.height = pixelHeight / s;
    auto context = gfx::BitmapContext::create(int(std::lround(width * s)), int(pixelHeight));
    if (!context) {
        fnd::logf(fnd::LogLevel::Error, "the dictionary entry (%g px high) is too large to draw", pixelHeight);
        return;
    }
    QVFrameDraw(frame, *context);
    m_cachedImage = gfx::Image::withContext(*context, s);
}

// A text 226 points high gives 226 + 90 = 316, raised to 320; one of 400 gives 490.
gfx::Size epubWiktionaryController::contentSize() const
{
    return { std::max(m_cachedImageSize.width, kMinimumSide), std::max(m_cachedImageSize.height + 90, kMinimumSide) };
}

void epubWiktionaryController::goWiki()
{
    if (!m_currentPage || m_currentPage->sourceLink().empty()) return;
    // Escaped first, so the check below sees the very string that is opened. ':' and '/' pass
    // unescaped, so the scheme is still there to match.
    const std::string link = escapedLink(m_currentPage->sourceLink());
    if (!isWebAddress(link)) {
        fnd::logf(fnd::LogLevel::Error, "the dictionary's link %s is no web address: not opened", link.c_str());
        return;
    }
    ui::Application::sharedApplication().openURL(link);
}

} // namespace lumentra
