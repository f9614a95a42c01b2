/*
 * Draws a book's cover, title and author into a bitmap shown by an image view that fills the tile,
 * and lays a progress bar over it while the book is neither ready nor broken. Setting another
 * book, a notice about the book and a change of size all lead to repaint, which records what it
 * drew from in m_painted and m_paintedSize. Those records let setBook and frameDidChange skip the
 * drawing when nothing has changed.
 */
#include "library/springboard/epubBookView.h"

#include <cmath>

#include "engine/book/BookDownload.h"
#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "foundation/Text.h"
#include "graphics/BitmapContext.h"
#include "library/service/LibraryNotifications.h"
#include "ui/core/Device.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/ProgressView.h"
#include "ui/core/TextDrawing.h"

namespace lumentra {

namespace {

// The platform's standard system font size.
constexpr double kSystemFontSize = 14;
constexpr double kProgressX = 5;
constexpr double kProgressY = 65;
constexpr double kPhoneProgressWidth = 110;
constexpr double kTabletProgressWidth = 165;

// One value for all tiles, worked out again from the device by each tile's constructor.
double s_tileFactor = 1.0;

} // namespace

double epubBookView::tileFactor()
{
    return s_tileFactor;
}

epubBookView::epubBookView(std::string reuseIdentifier)
    : epubSpringboardElement(std::move(reuseIdentifier))
{
    if (ui::Device::currentDevice().isPad())
        s_tileFactor = ui::Device::currentDevice().scale() == 2.0 ? 2.0 : 1.5;
    else
        s_tileFactor = 1.0;
    m_imageView = std::make_shared<ui::ImageView>(bounds());
    m_imageView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    addSubview(m_imageView);
}

epubBookView::~epubBookView() = default;

std::string epubBookView::description() const
{
    return "Book view for book: " + (m_book ? m_book->bookName() : std::string("(null)"));
}

void epubBookView::setCachedImage(gfx::ImageRef image)
{
    m_cachedImage = std::move(image);
    m_imageView->setImage(m_cachedImage);
}

epubBookView::Painted epubBookView::paintedFromBook() const
{
    if (!m_book) return {};
    // A book still loading gives its title and author but no cover. showsCover is part of the
    // record, so a book that becomes ready without a cover still compares as changed.
    const bool showsCover = m_book->ready() || m_book->broken();
    return { showsCover, showsCover ? m_book->cover() : nullptr, m_book->bookName(), m_book->authorName() };
}

void epubBookView::setBook(std::shared_ptr<EMBook> book)
{
    if (book == m_book) {
        // A reload after the book changed (pre-opened) draws it again.
        if (m_book && m_paintedSize != gfx::Size() && paintedFromBook() != m_painted) bookUpdated();
        return;
    }
    // The old book's observer goes before m_book changes, so a notice about the old book cannot
    // redraw the tile for the new one.
    m_bookObserver.reset();
    m_book = std::move(book);
    setCachedImage(nullptr);
    if (m_book) {
        repaint();
        fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
        std::weak_ptr<View> weak = weak_from_this();
        m_bookObserver = fnd::ScopedObserver(
            center, center.addObserver(kBookInListUpdated, m_book.get(), [weak](const fnd::Notification&) {
                if (auto tile = std::static_pointer_cast<epubBookView>(weak.lock())) tile->bookUpdated();
            }));
    }
    // A tile given no book keeps no bar of the book it showed before.
    updateProgresView();
}

void epubBookView::bookUpdated()
{
    setCachedImage(nullptr);
    repaint();
    updateProgresView();
}

void epubBookView::frameDidChange()
{
    epubSpringboardElement::frameDidChange();
    // A tile that only moves keeps its picture. A tile given a book before it has a frame is drawn
    // here, once its size differs from the zero m_paintedSize.
    if (!m_imageView || frame().size == m_paintedSize) return;
    m_imageView->setFrame(bounds());
    repaint();
    updateProgresView();
}

void epubBookView::repaint()
{
    const gfx::Rect f = frame();
    if (f == gfx::Rect()) return;
    m_paintedSize = f.size;
    const double scale = screenScale();
    const double width = std::floor(f.width()), height = std::floor(f.height());
    std::unique_ptr<gfx::BitmapContext> context
        = gfx::BitmapContext::create(int(std::lround(width * scale)), int(std::lround(height * scale)));
    if (!context) return;
    if (m_book) {
        // In pixels, from the bottom left: the text band below, the cover's square box centred above it.
        const double w = width * scale, h = height * scale;
        // A tile of 100 by 120 points at scale 2 gives w 200, h 240 and band 72. The cover's side
        // is the smaller of 168 and 200, so its box is 168 square at (16, 72), measured from the
        // bottom left.
        const double band = height * kTextBandShare * scale;
        const double side = h - band <= w ? h - band : w;
        const gfx::Point centre { w / 2, (h + band) / 2 };
        gfx::Rect cover { centre.x - side / 2, centre.y - side / 2, side, side };
        m_painted = paintedFromBook();
        const gfx::ImageRef& picture = m_painted.cover;
        if (picture && picture->size().width > 0 && picture->size().height > 0) {
            cover = fitCover(cover, picture->size());
            picture->drawInRect(*context, cover);
        }
        // Turned to count from the top: in the same example the box ends at 240, so its y becomes
        // 0.
        m_coverRect = { cover.x(), h - cover.maxY(), cover.width(), cover.height() };

        // The text, from the top left.
        context->translateCTM(0, h);
        context->scaleCTM(1, -1);
        context->setFillColor(gfx::Color::withWhite(0.9, 1));
        const txt::FontRef font
            = ui::systemFontOfSize((kSystemFontSize - 1) * scale * (ui::Device::currentDevice().isPad() ? 1.2 : 1.0));
        const std::string& title = m_painted.title;
        ui::drawInViewRect(
            *context, title, { 0, h - band, w, band }, font, ui::TextAlignment::Center, 0, ui::LineBreakMode::WordWrap);
        // A longer title may need the whole band, so the author is left out. With h 240 and band
        // 72 the author starts at 204 on a phone and at 192 with the tablet flag.
        const size_t titleLength = fnd::toUtf16(title).size();
        std::optional<double> authorTop;
        if (!tabletFlag() && titleLength <= kPhoneTitleWithAuthor) authorTop = h - band + band / 2;
        if (tabletFlag() && titleLength <= kTabletTitleWithAuthor) authorTop = h - band + band / 3;
        if (authorTop)
            ui::drawInViewRect(*context, m_painted.author, { 0, *authorTop, w, band }, font, ui::TextAlignment::Center,
                0, ui::LineBreakMode::WordWrap);

        // Pixels go back to points here: a cover at x 16 and 168 wide at scale 2 gives an offset
        // of -22 and a width of 144.
        setHighlightOffset({ cover.x() / scale - kGlowMargin, -kGlowMargin });
        setHighlightSize({ cover.width() / scale + 2 * kGlowMargin, cover.height() / scale + 2 * kGlowMargin });
    }
    setCachedImage(gfx::Image::withContext(*context, scale));
}

gfx::Rect epubBookView::fitCover(const gfx::Rect& box, gfx::Size cover)
{
    const double side = box.width();
    const gfx::Point centre { box.midX(), box.midY() };
    // The longer side fills the box and the other shrinks in proportion: a 300 by 200 cover in a
    // box of side 168 is drawn 168 by 112, with 28 left free above and below.
    if (cover.width > cover.height) {
        const double height = side * (cover.height / cover.width);
        return { box.x(), centre.y - height / 2, side, height };
    }
    if (cover.height > cover.width) {
        const double width = side * (cover.width / cover.height);
        return { centre.x - width / 2, box.y(), width, side };
    }
    return box;
}

void epubBookView::updateProgresView()
{
    if (!m_book || m_book->ready() || m_book->broken()) {
        if (m_progressView) m_progressView->removeFromSuperview();
        m_progressView.reset();
        return;
    }
    if (!m_progressView) {
        m_progressView = std::make_shared<ui::ProgressView>(ui::ProgressViewStyle::Default);
        m_progressView->setFrame({ kProgressX, kProgressY * s_tileFactor,
            ui::Device::currentDevice().isPad() ? kTabletProgressWidth : kPhoneProgressWidth,
            ui::ProgressView::kDefaultHeight });
        insertSubviewAbove(m_progressView, m_imageView.get());
    }
    // A book with no load operation shows an empty bar.
    const std::shared_ptr<BookDownload> download = m_book->loadOperation();
    m_progressView->setProgress(download ? download->progress() : 0);
}

} // namespace lumentra
