/*
 * Lays out a hit's excerpt, measures the row from it and draws the whole row into one bitmap shown
 * by an image view. setSearchResult does the layout and the measuring, so height() is valid
 * without any drawing; repaint then draws once per hit that was set. Widths and heights are kept
 * in pixels inside and turned into points at the edges, where they meet the table and the image
 * view.
 */
#include "reader/search/epubSearchViewCell.h"

#include <cmath>

#include "engine/book/ScreenScale.h"
#include "engine/book/epubContentsElement.h"
#include "engine/layout/QVFramesetter.h"
#include "engine/pager/epubPager.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "graphics/BitmapContext.h"
#include "graphics/Path.h"
#include "reader/search/epubSearchController.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "ui/controls/ImageView.h"
#include "ui/core/TextDrawing.h"

namespace lumentra {

namespace {

// In points. setSearchResult ignores anything narrower, such as a table whose frame is still
// empty, and leaves the cell as it was.
constexpr double kMinimumWidth = 10;
// The excerpt is laid out in a rectangle this tall, more than any excerpt needs.
constexpr double kLayoutHeight = 1000;

const gfx::Color kTitleColor = gfx::Color::withWhite(0.5);

// The list's text: the reading font at the reader's size, in pixels.
txt::FontRef listFont()
{
    const SettingsManager& settings = SettingsManager::manager();
    return txt::Font::create(settings.fontName(), settings.fontSize() * screenScale());
}

// The excerpt with every font at the list's text size: a hit in a heading is listed as one in the body is.
std::shared_ptr<const txt::AttributedString> atListSize(const txt::AttributedString& excerpt)
{
    // Works on a copy, because the excerpt belongs to the search result and must keep its own
    // fonts.
    auto out = std::make_shared<txt::AttributedString>(excerpt);
    const double size = listFont()->size();
    for (const auto& [range, attributes] : excerpt.runs())
        if (const txt::FontRef font = attributes->font(); font && font->size() != size)
            out->addAttribute(txt::AttributeKey::Font, font->withSize(size), range);
    return out;
}

} // namespace

epubSearchViewCell::epubSearchViewCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
    , m_cellImage(std::make_shared<ui::ImageView>())
{
    setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    m_cellImage->setBackgroundColor(std::nullopt);
    m_cellImage->setOpaque(false);
    contentView().addSubview(m_cellImage);
}

epubSearchViewCell::~epubSearchViewCell() = default;

void epubSearchViewCell::setSearchResult(epubSearchResultRef result, double width)
{
    if (width < kMinimumWidth) return;
    m_searchResult = std::move(result);
    // heightForWidth reuses a frame that exists, so without this reset a reused cell would be
    // measured with its former hit's text.
    m_descriptionFrame.reset();
    m_width = std::round(width * screenScale());
    m_height = heightForWidth(m_width);
    m_needsRepaint = true;
}

void epubSearchViewCell::createDescriptionFrameForWidth(double pixelWidth)
{
    m_descriptionFrame.reset();
    if (!m_searchResult || !m_searchResult->formatedString()) return;
    const double s = screenScale();
    const std::shared_ptr<const txt::AttributedString> excerpt = atListSize(*m_searchResult->formatedString());
    const QVFramesetterRef framesetter = QVFramesetterCreateWithAttributedString(excerpt);
    if (!framesetter) return;
    // Leaves 10 points free on each side: a 320 point row at scale 2 is 640 pixels wide and its
    // text 600. The lower bound of 1 keeps the rectangle from vanishing in very narrow rows.
    const gfx::PathRef path
        = gfx::Path::createWithRect(gfx::Rect(0, 0, std::max(1.0, pixelWidth - 20 * s), kLayoutHeight));
    m_descriptionFrame = QVFramesetterCreateFrame(framesetter, txt::Range(0, excerpt->length()), path, nullptr);
    QVFrameSetOrigin(m_descriptionFrame, { 10 * s, 10 * s });
}

double epubSearchViewCell::heightForWidth(double pixelWidth)
{
    if (!m_descriptionFrame) createDescriptionFrameForWidth(pixelWidth);
    const double s = screenScale();
    const gfx::PathRef path = QVFrameGetPath(m_descriptionFrame);
    // Of the 40 points added, 10 lie below the excerpt and 30 above it for the title line. A box
    // 90 pixels high at scale 2 gives 90 + 80 = 170 pixels, or 85 points.
    return std::ceil((path ? path->boundingBox().height() : 0) + 40 * s);
}

double epubSearchViewCell::height() const
{
    return m_height / screenScale();
}

void epubSearchViewCell::repaint()
{
    if (!m_needsRepaint) return;
    m_needsRepaint = false;
    repaintCachedImage();
    m_cellImage->setImage(m_cachedImage);
    m_cellImage->setFrame(gfx::Rect(0, 0, m_width / screenScale(), height()));
    if (m_controller)
        if (auto host = m_controller->bookController()) contentView().setBackgroundColor(host->searchBackgroundColor());
}

void epubSearchViewCell::repaintCachedImage()
{
    m_cachedImage.reset();
    m_pageLabel.clear();
    const int width = int(m_width), height = int(m_height);
    std::unique_ptr<gfx::BitmapContext> context = gfx::BitmapContext::create(width, height);
    // With no bitmap or no hit the image stays null, and repaint hands that null on, so the former
    // hit's picture is not kept.
    if (!context || !m_searchResult) return;
    const double s = screenScale();
    std::shared_ptr<SearchHost> host = m_controller ? m_controller->bookController() : nullptr;

    // The excerpt in the bitmap's own system (y up): its last line 10 × s above the bottom.
    if (m_descriptionFrame) {
        context->saveGState();
        context->setFillColor(host ? host->searchTextColor() : gfx::Color::blackColor());
        QVFrameDraw(m_descriptionFrame, *context);
        context->restoreGState();
    }

    // The title and the page in a top-left system.
    context->saveGState();
    // Turns the axis over, so that y counts down from the top: in a bitmap 170 high, y = 10 falls
    // at 170 - 10 = 160. The excerpt is drawn before this because it needs the unturned system.
    context->translateCTM(0, height);
    context->scaleCTM(1, -1);
    context->setFillColor(kTitleColor);
    const txt::FontRef font = listFont();
    const std::shared_ptr<epubContentsElement>& entry = m_searchResult->chapterDescription();
    // The title gets half the row less a margin, which leaves room for the page number on the
    // right: (640 - 20) / 2 = 310 pixels at scale 2.
    if (entry && entry->title()) {
        // The title's line, cut at its tail, in a box at least as tall as the line.
        const double titleWidth = (m_width - 10 * s) / 2;
        const gfx::Size line = ui::sizeWithFont(
            *entry->title(), font, gfx::Size(titleWidth, m_height), 1, ui::LineBreakMode::TailTruncation);
        ui::drawInViewRect(*context, *entry->title(),
            gfx::Rect(5 * s, 5 * s, titleWidth, std::max(20 * s, line.height)), font, ui::TextAlignment::Left, 1,
            ui::LineBreakMode::TailTruncation);
    }

    // No page number while the shown pager has not laid the hit's chapter out (it was rebuilt since the search).
    const std::shared_ptr<epubPager> pager = host ? host->searchPager() : nullptr;
    const DIZIdaChapterRef chapter = pager && entry ? pager->chapterForEntry(*entry) : nullptr;
    // The page is the one holding the hit's first character, so a hit that runs over a page break
    // is listed under the page where it starts.
    const DIZIdaPageRef page
        = chapter ? chapter->pageForStringRange(m_searchResult->rangeInChapter().location) : nullptr;
    if (page) {
        m_pageLabel = fnd::substituteFormat(
            "%@ %d", { fnd::localizedString("STRING_PAGE_NUMBER_PREFIX"), std::to_string(page->pageNumberInBook()) });
        const gfx::Size label = ui::sizeWithFont(m_pageLabel, font, gfx::Size(m_width, m_height));
        // Set against the right edge by its measured width: a label 80 wide in a 640 pixel row at
        // scale 2 starts at 640 - 10 - 80 = 550.
        ui::drawInViewRect(*context, m_pageLabel,
            gfx::Rect(m_width - 5 * s - label.width, 0, label.width, label.height), font, ui::TextAlignment::Left, 1,
            ui::LineBreakMode::TailTruncation);
    }
    context->restoreGState();
    m_cachedImage = gfx::Image::withContext(*context, s);
}

} // namespace lumentra
