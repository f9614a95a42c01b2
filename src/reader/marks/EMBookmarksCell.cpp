/*
 * Measures and paints one list row off screen, in pixels, and hands the finished bitmap to an
 * image view. setMark takes the inputs, drops stale results and measures at once, so a height is
 * ready without drawing; repaint does the costly drawing later, once per change. Measuring and
 * drawing add up the same parts (title, excerpt, note text, date) and share the excerpt's frame,
 * so a spacing changed in one has to be changed in the other. Widths and heights are points at
 * setMark and height() and pixels in between, with m_scale converting.
 */
#include "reader/marks/EMBookmarksCell.h"

#include <algorithm>
#include <cmath>

#include "engine/book/ScreenScale.h"
#include "engine/book/epubContentsElement.h"
#include "engine/layout/QVFramesetter.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/pages/DIZIdaPage.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Bundle.h"
#include "foundation/DateFormatter.h"
#include "foundation/Text.h"
#include "graphics/BitmapContext.h"
#include "graphics/Path.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/ImageView.h"
#include "ui/core/TextDrawing.h"

namespace lumentra {

namespace {

// Plain counters without locking, which relies on the cells staying on the main thread. A call
// that returns early for lack of a mark is not counted.
uint64_t g_layouts = 0;
uint64_t g_draws = 0;

constexpr gfx::Color kGrey = gfx::Color::grayColor();

// The reading font at pixel scale.
txt::FontRef readingFont(double scale)
{
    // The row is laid out in pixels, so the font grows with the scale: size 16 at scale 2 is set
    // at 32.
    SettingsManager& settings = SettingsManager::manager();
    return txt::Font::create(settings.fontName(), settings.fontSize() * scale);
}

// Empty both for a mark without a chapter and for a chapter without a title; the callers then
// reserve no title line.
std::string titleOf(const epubMark& mark)
{
    return mark.chapter() && mark.chapter()->title() ? *mark.chapter()->title() : std::string();
}

// A localized format with one "%@" filled in.
std::string fillFormat(std::string format, const std::string& value)
{
    // Only the first "%@" is replaced. A format without one comes back unchanged, so the value
    // does not appear.
    if (const size_t at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}

// Measuring and drawing both take the text from here, so the height reserved fits the label drawn.
std::string dateLabel(const epubMark& mark)
{
    return fillFormat(fnd::localizedString("STRING_CREATED_DATE"),
        EMBookmarksCell::sharedDateFormatter().stringFromDate(mark.date()));
}

} // namespace

EMBookmarksCell::EMBookmarksCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
    , m_cellView(std::make_shared<ui::ImageView>(bounds()))
{
    // The list's background (the book's colour) shows through.
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    m_cellView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    contentView().addSubview(m_cellView);
}

EMBookmarksCell::~EMBookmarksCell() = default;

fnd::DateFormatter& EMBookmarksCell::sharedDateFormatter()
{
    static fnd::DateFormatter formatter("dd.MM HH:mm");
    return formatter;
}

uint64_t EMBookmarksCell::layoutCount()
{
    return g_layouts;
}

uint64_t EMBookmarksCell::drawCount()
{
    return g_draws;
}

namespace {

// The book page number of the page the mark opens (the number shown on that page): -1 without a laid-out chapter or
// past its last page.
int pageNumberOf(const epubMarkRef& mark, const DIZIdaChapterRef& chapter)
{
    if (!mark || !chapter) return -1;
    const DIZIdaPageRef page = chapter->pageHoldingLocation(long(mark->location()));
    return page ? page->pageNumberInBook() : -1;
}

} // namespace

void EMBookmarksCell::setMark(const epubMarkRef& mark, const DIZIdaChapterRef& chapter, double width)
{
    const double scale = screenScale();
    const int pageNumber = pageNumberOf(mark, chapter);
    // Mark and chapter are compared as references, not by content. The page number is looked up
    // anew on each call, because the book can be numbered while the chapter object stays the same:
    // a change from 0 to 12 is enough to rebuild the row.
    if (mark == m_mark && chapter == m_chapter && width == m_width && pageNumber == m_pageNumber && scale == m_scale)
        return;
    m_mark = mark;
    m_chapter = chapter;
    m_width = width;
    m_pageNumber = pageNumber;
    m_scale = scale;
    // The old frame must go before measuring, since calculateHeightForWidth reuses one that
    // exists, and m_scale must already be set, since the layout reads it.
    m_cachedImage.reset();
    m_descriptionFrame.reset();
    m_dateRect = {};
    // Points become pixels here: a width of 320 at scale 2 is measured as 640.
    if (m_mark) calculateHeightForWidth(width * scale);
    m_needsRepaint = true;
    updateIndicator();
}

void EMBookmarksCell::updateIndicator()
{
    // The page number is not known while the chapter waits for layout or the book for its numbers. A place past
    // the chapter's last page never gets one: it shows nothing there.
    bool waiting = m_mark && !m_chapter;
    // The page exists but has no number yet. Without the page lookup, a place past the chapter's
    // end would spin for good.
    if (m_mark && m_chapter && m_chapter->pageHoldingLocation(long(m_mark->location())) && m_pageNumber <= 0)
        waiting = true;
    if (!waiting) {
        if (m_activityIndicator) m_activityIndicator->removeFromSuperview();
        m_activityIndicator.reset();
        return;
    }
    if (!m_activityIndicator) {
        m_activityIndicator = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
        m_activityIndicator->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
        addSubview(m_activityIndicator);
    }
    // In points of the cell, unlike the pixel layout of the image; layoutSubviews repeats it when
    // the width changes.
    m_activityIndicator->setCenter({ bounds().width() - 30, 15 });
    m_activityIndicator->startAnimating();
}

void EMBookmarksCell::createDescripionFrameWithWidth(double pixelWidth)
{
    if (!m_mark) return;
    const double s = m_scale;
    auto text = std::make_shared<txt::AttributedString>(*m_mark->markEnclousingText());
    const fnd::ColorComponents c = SettingsManager::manager().textColor();
    const txt::Range all { 0, text->length() };
    text->addAttribute(txt::AttributeKey::ForegroundColor, gfx::Color(c.red, c.green, c.blue, c.alpha), all);
    text->addAttribute(txt::AttributeKey::Font, readingFont(s), all);
    m_descriptionFrame = nullptr;
    // An empty excerpt leaves the frame null, which counts as height 0 and draws nothing.
    if (text->length() > 0) {
        const QVFramesetterRef framesetter = QVFramesetterCreateWithAttributedString(std::move(text));
        // The text keeps 15 points free on each side: 640 pixels at scale 2 leave 580. The lower
        // limit of 1 keeps the rectangle from turning empty or negative in a very narrow row.
        m_descriptionFrame = QVFramesetterCreateFrame(framesetter, { 0, 0 },
            gfx::Path::createWithRect({ 0, 0, std::max(1.0, pixelWidth - 30 * s), 1000 }), nullptr);
    }
    QVFrameSetOrigin(m_descriptionFrame, { 0, 10 * s });
}

namespace {

// A pixel height rounded up to whole points, so that rows sit on whole points at every scale.
double wholePoints(double pixels, double scale)
{
    // 101 pixels at scale 2 are 50.5 points, rounded up to 51, so 102 pixels. The small
    // subtraction stops a rounding error just above a whole number from adding a point.
    return std::ceil(pixels / scale - 1e-9) * scale;
}

// The excerpt's height: the rectangle its lines fill (0 without a frame).
double excerptHeight(const QVFrameRef& frame)
{
    const gfx::PathRef path = QVFrameGetPath(frame);
    return path ? path->boundingBox().height() : 0;
}

} // namespace

void EMBookmarksCell::calculateHeightForWidth(double pixelWidth)
{
    if (!m_mark) return;
    ++g_layouts;
    const double s = m_scale;
    const txt::FontRef font = readingFont(s);
    const std::string title = titleOf(*m_mark);
    const double t = title.empty() ? 0 : ui::sizeWithFont(title, font).height;
    // An existing frame is reused whatever `pixelWidth` says; setMark discards it when the width
    // changes.
    if (!m_descriptionFrame) createDescripionFrameWithWidth(pixelWidth);
    const double e = excerptHeight(m_descriptionFrame);
    // At scale 2, with a title 40 high, an excerpt of 100 and no note text, this gives 30 + 40 +
    // 100 + 20 = 190. A date 40 high and the 10 below it make 240 pixels, or 120 points.
    double y = 15 * s + t + e + 10 * s;
    if (const auto& description = m_mark->markDescription(); description && !description->empty())
        y += ui::sizeWithFont(*description, font, pixelWidth - 30 * s).height + 10 * s;
    m_height = wholePoints(y + ui::sizeWithFont(dateLabel(*m_mark), font).height + 5 * s, s);
}

std::string EMBookmarksCell::pageLabel() const
{
    if (m_pageNumber <= 0) return {};
    return fnd::format("%s %d", fnd::localizedString("STRING_PAGE_NUMBER_PREFIX").c_str(), m_pageNumber);
}

void EMBookmarksCell::repaintWithWidth(double pixelWidth)
{
    if (!m_mark) return;
    ++g_draws;
    const double s = m_scale;
    const double W = std::max(1.0, std::round(pixelWidth));
    const txt::FontRef font = readingFont(s);
    if (!(m_height > 0)) calculateHeightForWidth(W);
    auto context = gfx::BitmapContext::create(int(W), std::max(1, int(m_height)));
    if (!context) return;
    // A top-left origin, as the row is laid out.
    context->translateCTM(0, m_height);
    context->scaleCTM(1, -1);
    context->setFillColor(gfx::Color::withWhite(1, 0));
    context->fillRect({ 0, 0, W, m_height });
    context->setFillColor(kGrey);

    const std::string title = titleOf(*m_mark);
    const double t = title.empty() ? 0 : ui::sizeWithFont(title, font).height;
    if (!title.empty()) {
        // The title stops short of the middle so that it leaves room for the page label: with W =
        // 640 at scale 2 it gets at most 260 pixels from x = 30, ending at 290. In a very narrow
        // row the limit turns negative and no title is drawn.
        const double titleWidth = std::min(ui::sizeWithFont(title, font).width, W / 2 - 30 * s);
        if (titleWidth > 0) ui::drawInViewRect(*context, title, { 15 * s, 5 * s, titleWidth, t }, font);
    }
    if (const std::string label = pageLabel(); !label.empty()) {
        const double labelWidth = ui::sizeWithFont(label, font).width;
        ui::drawAtViewPoint(*context, label, { W - 15 * s - labelWidth, 5 * s }, font);
    }

    if (!m_descriptionFrame) createDescripionFrameWithWidth(W);
    const double e = excerptHeight(m_descriptionFrame);
    // From here down the sums repeat those of calculateHeightForWidth.
    const double y0 = 15 * s + t;
    if (m_descriptionFrame) {
        context->saveGState();
        // The frame is drawn with y pointing up, while the row's context has it pointing down. The
        // origin moves below the excerpt and the axis is flipped back for this drawing alone; the
        // restored state undoes both.
        context->translateCTM(15 * s, y0 + e + 10 * s);
        context->scaleCTM(1, -1);
        context->setTextMatrix(gfx::AffineTransform());
        context->setTextPosition({ 0, 0 });
        QVFrameDraw(m_descriptionFrame, *context);
        context->restoreGState();
    }

    double y = y0 + e + 10 * s;
    if (const auto& description = m_mark->markDescription(); description && !description->empty()) {
        const double h = ui::sizeWithFont(*description, font, W - 30 * s).height;
        context->setFillColor(kGrey);
        ui::drawInViewRect(*context, *description, { 15 * s, y, W - 30 * s, h }, font, ui::TextAlignment::Left, 0,
            ui::LineBreakMode::WordWrap);
        y += h + 10 * s;
    }

    const std::string date = dateLabel(*m_mark);
    const gfx::Size dateSize = ui::sizeWithFont(date, font);
    m_dateRect = { W - 15 * s - dateSize.width, y, dateSize.width, dateSize.height };
    // The type check is what permits the cast to epubLocalNote. The swatch is filled before the
    // date is drawn, or it would cover the text.
    if (m_mark->type() == epubMark::kNoteType) {
        context->setFillColor(static_cast<const epubLocalNote&>(*m_mark).selectionColor());
        context->fillRect(m_dateRect);
        context->setFillColor(gfx::Color::blackColor());
    } else {
        context->setFillColor(kGrey);
    }
    ui::drawAtViewPoint(*context, date, m_dateRect.origin, font);
    m_height = wholePoints(y + dateSize.height + 5 * s, s);
    // Tagged with the scale, so that 640 pixels at scale 2 show as 320 points.
    m_cachedImage = gfx::Image::withContext(*context, s);
}

void EMBookmarksCell::repaint()
{
    if (!m_needsRepaint) return;
    m_needsRepaint = false;
    repaintWithWidth(m_width * m_scale);
    // Without a mark the cached image is null, which clears what a reused cell showed before.
    m_cellView->setImage(m_cachedImage);
}

void EMBookmarksCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    // The image fills the content, whatever size the content view started at.
    m_cellView->setFrame(contentView().bounds());
    if (m_activityIndicator) m_activityIndicator->setCenter({ bounds().width() - 30, 15 });
}

double EMBookmarksCell::height() const
{
    // m_height keeps its last value when the mark is taken away, so the mark decides.
    return m_mark ? m_height / m_scale : 0;
}

} // namespace lumentra
