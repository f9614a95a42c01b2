#include "renderer/sheet/PagePainter.h"

#include <algorithm>

#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "engine/chapter/epubImage.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/pages/DIZIdaPage.h"
#include "foundation/Bundle.h"
#include "foundation/PixelPasses.h"
#include "foundation/Text.h"
#include "graphics/BitmapContext.h"
#include "graphics/Path.h"
#include "renderer/selection/EMEAGLTextSelection.h"
#include "renderer/textgeometry/FrameRects.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/Line.h"

namespace lumentra {

namespace {

// The platform's system font size, in points.
constexpr double kSystemFontSize = 14;
// The default reading size, the largest that the title and page-number bands hold.
constexpr double kLargestBandFontSize = 16;
// Files kept, whatever their pixels: those that could not be decoded hold none.
constexpr size_t kPicturesKept = 64;

gfx::Color colorOf(const fnd::ColorComponents& c)
{
    return { c.red, c.green, c.blue, c.alpha };
}

// A name as the title band shows it, on one line: titles of FB2 sections keep their source's line breaks and
// indentation, which a single line would draw as wide gaps.
std::u16string bandText(const std::string& name)
{
    std::u16string text;
    bool space = false;
    for (char16_t c : fnd::trimWhitespace(fnd::toUtf16(name))) {
        if (fnd::isWhitespaceOrNewline(c)) {
            space = true;
            continue;
        }
        if (space) text += u' ';
        space = false;
        text += c;
    }
    return text;
}

// One line of `text` in the style's font and `color`.
txt::LineRef lineOf(const std::u16string& text, const txt::FontRef& font, const gfx::Color& color)
{
    txt::Attributes attributes;
    attributes.set(txt::AttributeKey::Font, font);
    attributes.set(txt::AttributeKey::ForegroundColor, color);
    return txt::Line::create(txt::AttributedString(text, attributes));
}

} // namespace

PagePainter::Style PagePainter::styleOfBook(const EMBook& book, double scale)
{
    Style style;
    style.background = colorOf(book.bgColor());
    style.foreground = colorOf(book.textColor());
    // The bands of the title (two lines on a tablet) and of the page number hold text of the default reading
    // size; a larger book size would run their lines into each other and off the band.
    const std::string name = book.fontName();
    const double size = name == "CharterC" ? std::min(book.fontSize(), kLargestBandFontSize) : kSystemFontSize;
    style.font = txt::Font::create(name, size * scale);
    style.shadowGradient = gfx::Gradient::create({ 0, 0, 0, 0.25 }, { 0, 0, 0, 0 });
    return style;
}

PagePainter::PagePainter(const SheetLayout& layout, gfx::Size pageSize, gfx::Size textSize, bool tablet, Style style)
    : m_layout(layout)
    , m_pageSize(pageSize)
    , m_textSize(textSize)
    , m_tablet(tablet)
    , m_style(std::move(style))
{
}

void PagePainter::paintSide(gfx::BitmapContext& context, const Side& side)
{
    fnd::countPixelPass(fnd::PixelPass::Paint, int64_t(context.width()) * context.height());
    context.setFillColor(m_style.background);
    context.fillRect({ 0, 0, m_pageSize.width, m_pageSize.height });
    if (!side.page) return;
    std::shared_ptr<const DIZIdaPage::Frames> frames = side.page->frames();
    if (!frames) return;
    drawStaticShadow(context, side);
    drawPageNumber(context, side);
    drawTextFrame(context, *side.page, side.searchHighlight);
}

void PagePainter::drawStaticShadow(gfx::BitmapContext& context, const Side& side) const
{
    // The band runs from the spine inwards; on side 1 the context's mirror turns it the other way.
    double d = (m_tablet ? 25 : 20) * screenScale();
    if (side.side == 1) d = -d;
    context.drawLinearGradient(
        *m_style.shadowGradient, { side.spineX, 0 }, { side.spineX + d, 0 }, gfx::GradientDrawing::NoExtension);
}

void PagePainter::drawPageNumber(gfx::BitmapContext& context, const Side& side) const
{
    const int n = side.page->pageNumberInBook();
    if (n <= 0 || side.pageNumberHidden) return;
    const std::string text = fnd::substituteFormat(
        fnd::localizedString("STRING_PAGE_D_OF_D"), { std::to_string(n), std::to_string(side.totalPagesInBook) });
    const gfx::Rect& rect = m_layout.pageNumberRect;
    txt::LineRef line = lineOf(fnd::toUtf16(text), m_style.font, m_style.foreground)->truncatedLine(rect.width());
    if (!line) return;
    const gfx::Rect bounds = line->imageBounds();
    context.saveGState();
    context.setTextPosition(
        { rect.x() + (rect.width() - bounds.width()) / 2, rect.y() + (rect.height() - bounds.height()) / 2 });
    line->draw(context);
    context.restoreGState();
}

void PagePainter::drawTextFrame(
    gfx::BitmapContext& context, const DIZIdaPage& page, const EMEAGLTextSelection* searchHighlight)
{
    context.translateCTM(m_layout.leftMargin, m_layout.topMargin);
    for (const std::shared_ptr<epubMark>& mark : page.notes()) {
        const auto* note = dynamic_cast<const epubLocalNote*>(mark.get());
        if (!note) continue;
        context.setFillColor(note->selectionColor());
        const txt::Range range = note->textRange();
        for (const QVFrameRef& frame : page.framesForRange(range)) {
            CGRectPathRef rects = frameRectsForRange(frame, range.location, range.length);
            if (!rects) continue;
            gfx::Path path;
            for (const gfx::Rect& r : rects->rects()) path.addRect(r);
            context.fillPath(path);
        }
    }
    context.setFillColor(m_style.background);
    if (std::shared_ptr<const DIZIdaPage::Frames> frames = page.frames())
        for (const QVFrameRef& frame : *frames) QVFrameDraw(frame, context);

    // Picture margins are kept in points; everything drawn here is in pixels.
    const double s = screenScale();
    for (const std::shared_ptr<epubImage>& picture : page.images()) {
        gfx::ImageRef decoded = image(picture->src());
        if (!decoded) continue;
        const double w = picture->size().width, h = picture->size().height;
        double x;
        if (picture->floating() == 2)
            x = m_textSize.width - w - picture->marginRight() * s;
        else if (picture->floating() == 1)
            x = picture->marginLeft() * s;
        else
            x = (m_textSize.width - w) / 2;
        decoded->drawInRect(context, { x, m_textSize.height - picture->drawPosition() - h, w, h });
    }
    if (searchHighlight) {
        if (CGRectPathRef rects = searchHighlight->createRectInsideRange(page.rangeInChapter())) {
            context.setFillColor(searchHighlight->color());
            gfx::Path path;
            for (const gfx::Rect& r : rects->rects()) path.addRect(r);
            context.fillPath(path);
        }
    }
    context.translateCTM(-m_layout.leftMargin, -m_layout.topMargin);
}

gfx::ImageRef PagePainter::image(const std::string& path)
{
    const auto kept = std::find_if(
        m_images.begin(), m_images.end(), [&](const DecodedPicture& picture) { return picture.path == path; });
    if (kept != m_images.end()) {
        m_images.splice(m_images.begin(), m_images, kept);
        return kept->image;
    }
    gfx::ImageRef decoded = gfx::Image::contentsOfFile(path);
    const size_t bytes = decoded ? size_t(decoded->pixelWidth()) * size_t(decoded->pixelHeight()) * 4 : 0;
    // The pictures painted longest ago make room.
    while (!m_images.empty() && (m_imageBytes + bytes > kDecodedPicturesBudget || m_images.size() >= kPicturesKept)) {
        m_imageBytes -= m_images.back().bytes;
        m_images.pop_back();
    }
    m_images.push_front({ path, decoded, bytes });
    m_imageBytes += bytes;
    return decoded;
}

void PagePainter::paintTitle(
    gfx::BitmapContext& context, const std::string& bookName, const std::string& chapterName) const
{
    const double th = m_layout.titleTextureHeight;
    const gfx::Rect& title = m_layout.titleRect;
    context.setFillColor(m_style.background);
    context.fillRect({ 0, 0, double(m_layout.titleTextureWidth), th });
    const gfx::Color grey = gfx::Color::withWhite(0.5);
    const txt::LineRef token = lineOf(u"...", m_style.font, grey);
    // Centred across the band, its ink's top `bandTop(h)` below the bitmap's top for ink h high.
    auto draw = [&](const std::u16string& text, auto bandTop) {
        txt::LineRef line = lineOf(text, m_style.font, grey)->truncatedLine(title.width(), token);
        if (!line) return;
        const gfx::Rect bounds = line->imageBounds();
        context.setTextPosition(
            { (title.width() - bounds.width()) / 2, th - bandTop(bounds.height()) - bounds.height() });
        line->draw(context);
    };
    const std::u16string book = bandText(bookName), chapter = bandText(chapterName);
    if (!bookName.empty()) {
        const double H = m_tablet ? title.height() / 2 : title.height();
        draw(book, [&](double h) { return (H - h) / 2; });
    }
    // Many books name their first chapter (a title page) after the book: the name is then shown once, not stacked
    // under itself.
    const bool sameName = !bookName.empty() && chapter == book;
    if (m_tablet && !chapterName.empty() && !sameName)
        draw(chapter, [&](double h) { return (title.height() + title.height() / 2.5 - h) / 2; });
}

} // namespace lumentra
