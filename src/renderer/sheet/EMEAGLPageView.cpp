#include "renderer/sheet/EMEAGLPageView.h"

#include <cassert>

#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "engine/pager/epubPager.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Text.h"
#include "renderer/hud/EMEAGLButtonsCache.h"
#include "renderer/turn/SpriteTriangles.h"
#include "text/Font.h"
#include "ui/core/Device.h"

namespace lumentra {

namespace {

bool isTablet()
{
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

PagePainter::Style styleOf(const EMPageDelegate& bookView)
{
    if (std::shared_ptr<EMBook> book = bookView.pager()->book()) return PagePainter::styleOfBook(*book, screenScale());
    // The book is gone: a plain page rather than none.
    PagePainter::Style style;
    style.background = gfx::Color::whiteColor();
    style.foreground = gfx::Color::blackColor();
    style.font = txt::Font::create("CharterC", 16 * screenScale());
    style.shadowGradient = gfx::Gradient::create({ 0, 0, 0, 0.25 }, { 0, 0, 0, 0 });
    return style;
}

std::unique_ptr<gfx::BitmapContext> bitmap(unsigned width, unsigned height)
{
    std::unique_ptr<gfx::BitmapContext> context = gfx::BitmapContext::create(int(width), int(height));
    if (!context) throw std::bad_alloc();
    return context;
}

// Titles and names count as text only when longer than one character.
bool longerThanOneCharacter(const std::string& text)
{
    return fnd::toUtf16(text).size() > 1;
}

} // namespace

EMEAGLPageView::EMEAGLPageView(EMPageDelegate& bookView, DIZIdaPageRef leftPage, DIZIdaPageRef rightPage,
    const gfx::Rect& pageRect, const gfx::Rect& textRect)
    : m_bookView(&bookView)
    , m_mode(bookView.mode())
    , m_tablet(isTablet())
    , m_pageRect(pageRect)
    , m_textRect(textRect)
    , m_layout(SheetLayout::make(pageRect, textRect, m_mode, m_tablet, screenScale()))
    , m_turn(this, float(pageRect.width()), float(pageRect.height()), float(m_layout.maxS), float(m_layout.maxT))
    , m_painter(m_layout, pageRect.size, textRect.size, m_tablet, styleOf(bookView))
{
    m_contexts[0] = bitmap(m_layout.width, m_layout.height);
    m_titleContexts[0] = bitmap(m_layout.titleTextureWidth, m_layout.titleTextureHeight);
    if (m_mode == 1) {
        // Everything drawn on a spread's side 1 is mirrored left to right, as the sheet shows it from behind.
        m_contexts[1] = bitmap(m_layout.width, m_layout.height);
        m_contexts[1]->scaleCTM(-1, 1);
        m_contexts[1]->translateCTM(-m_pageRect.width(), 0);
        m_titleContexts[1] = bitmap(m_layout.titleTextureWidth, m_layout.titleTextureHeight);
    }

    const gfx::Color& background = m_painter.style().background;
    m_darkBackground = (background.red + background.green + background.blue) / 3 > 0.5;
    m_precomputedBlendingColor = { float(background.red), float(background.green), float(background.blue), 0.75f };

    using Action = EMEAGLButton::Action;
    const std::array<std::tuple<HudButton, const char*, Action, EMEAGLButton**>, 7> buttons { {
        { HudButton::Library, "library", &EMPageDelegate::libraryButton, &m_library },
        { HudButton::Contents, "contents", &EMPageDelegate::contentsButton, &m_contents },
        { HudButton::Brightness, "brightness", &EMPageDelegate::brightnessButton, &m_brightness },
        { HudButton::Search, "search", &EMPageDelegate::searchButton, &m_search },
        { HudButton::Font, "font", &EMPageDelegate::fontButton, &m_font },
        { HudButton::Bookmark, "bookmark", &EMPageDelegate::bookmarkButton, &m_bookmark },
        { HudButton::Lock, "lock", &EMPageDelegate::lockButton, &m_lock },
    } };
    for (const auto& [which, sprite, action, slot] : buttons) {
        const std::optional<gfx::Rect>& rect = m_layout.buttons[size_t(which)];
        if (!rect) continue;
        auto button = std::make_unique<EMEAGLButton>(*rect, sprite);
        button->setOpacity(0);
        button->setInverted(!m_darkBackground);
        button->setTarget(m_bookView, action);
        *slot = button.get();
        m_buttons.push_back(std::move(button));
    }

    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    m_lockObserver = fnd::ScopedObserver(center,
        center.addObserver(kNotificationOrientationLockChanged, m_bookView->notificationObject(),
            [this](const fnd::Notification&) { interfaceOrientationLockChanged(); }));

    setPage(leftPage, 0);
    setPage(rightPage, 1);
    // A side whose page came without a chapter still shows the book's name.
    for (int side = 0; side < 2; ++side)
        if (m_titleContexts[size_t(side)] && !m_titleNeedsUpload[size_t(side)]) resetTitleTextureOnSide(side);
}

EMEAGLPageView::~EMEAGLPageView()
{
    // The textures must have gone with cleanGLContext, while the context was current.
    assert(m_openGLFinalized);
}

void EMEAGLPageView::cleanGLContext()
{
    for (std::array<GLuint, 2>* names : { &m_textures, &m_titleTextures })
        for (GLuint& name : *names) {
            if (name) glDeleteTextures(1, &name);
            name = 0;
        }
    m_magnifier.cleanGLContext();
    m_openGLFinalized = true;
}

// --- Pages

void EMEAGLPageView::setPage(const DIZIdaPageRef& page, int side)
{
    if (m_mode == 0 && side == 1) return;
    DIZIdaPageRef& slot = m_pages[size_t(side)];
    if (slot == page) return;
    const std::shared_ptr<DIZIdaChapter> oldChapter = slot ? slot->chapter() : nullptr;
    slot = page;
    // A new page takes the selection with it, and shows the search hit if it holds it.
    m_selection.clear();
    recalculateSearchSelectionForSide(side);
    const std::shared_ptr<DIZIdaChapter> newChapter = page ? page->chapter() : nullptr;
    if (newChapter != oldChapter) resetTitleTextureOnSide(side);
    setNeedsRepaint(side);
}

// --- Turning

namespace {

FoldPoint foldPoint(gfx::Point p)
{
    return { float(p.x), float(p.y) };
}

} // namespace

BendResult EMEAGLPageView::bendOverWithStartPoint(gfx::Point start, gfx::Point current)
{
    return m_turn.bendOverWithStartPoint(foldPoint(start), foldPoint(current));
}

void EMEAGLPageView::flipPageWithStartPoint(
    gfx::Point start, gfx::Point current, gfx::Point end, double duration, double angle)
{
    m_turn.flipPageWithStartPoint(foldPoint(start), foldPoint(current), foldPoint(end), duration, float(angle));
}

void EMEAGLPageView::cancelFlipPageWithStartPoint(gfx::Point start, gfx::Point current, double duration)
{
    m_turn.cancelFlipPageWithStartPoint(foldPoint(start), foldPoint(current), duration);
}

void EMEAGLPageView::pageTurnWillBeginAnimatingFlip(PageTurn&, int flag)
{
    m_bookView->pageWillBeginAnimatingFlip(*this, flag);
}

void EMEAGLPageView::pageTurnDidStep(PageTurn&)
{
    m_bookView->pageDidStepFlip(*this);
}

void EMEAGLPageView::pageTurnDidSettleOnSide(PageTurn&, int side)
{
    setNeedsRepaint(side);
}

void EMEAGLPageView::pageTurnDidEndAnimatingFlip(PageTurn&, int flag)
{
    m_bookView->pageDidEndAnimatingFlip(*this, flag);
}

// --- HUD

void EMEAGLPageView::setHUDHidden(bool hidden, bool)
{
    const float opacity = hidden ? 0 : 1;
    if (m_hudOpacity == opacity) return;
    m_hudOpacity = opacity;
    for (const auto& button : m_buttons) button->setOpacity(opacity);
    m_bookView->setNeedsDisplay();
}

std::vector<EMEAGLButton*> EMEAGLPageView::buttonsForSide(int side) const
{
    if (m_mode == 0) {
        std::vector<EMEAGLButton*> all;
        for (const auto& button : m_buttons) all.push_back(button.get());
        return all;
    }
    if (side == 1) return { m_library, m_contents };
    return { m_bookmark, m_font, m_brightness, m_search };
}

void EMEAGLPageView::setBookmarkButtonActive(bool active)
{
    m_bookmark->setToggled(active);
    m_bookView->setNeedsDisplay();
}

void EMEAGLPageView::interfaceOrientationLockChanged()
{
    if (m_lock) m_lock->setToggled(m_bookView->interfaceOrientationLocked());
    m_bookView->setNeedsDisplay();
}

void EMEAGLPageView::setPageNumberHidden(bool hidden)
{
    m_pageNumberHidden = hidden;
    setNeedsRepaint(m_turn.activeSide());
}

// --- Painting

void EMEAGLPageView::setNeedsRepaint(int side)
{
    m_needsRepaint[size_t(side)] = true;
    m_bookView->setNeedsDisplay();
}

void EMEAGLPageView::paintSide(int side)
{
    gfx::BitmapContext* context = m_contexts[size_t(side)].get();
    if (!context) return;
    PagePainter::Side what;
    what.page = m_pages[size_t(side)].get();
    what.side = side;
    what.spineX = immobileLineX();
    what.pageNumberHidden = m_pageNumberHidden;
    what.totalPagesInBook = m_bookView->pager()->totalPagesInBook();
    what.searchHighlight = m_searchResultSelection[size_t(side)].get();
    m_painter.paintSide(*context, what);
}

void EMEAGLPageView::repaintSide(int side)
{
    if (!m_contexts[size_t(side)]) return;
    paintSide(side);
    uploadTexture(m_textures[size_t(side)], *m_contexts[size_t(side)]);
}

void EMEAGLPageView::resetTitleTextureOnSide(int side)
{
    gfx::BitmapContext* context = m_titleContexts[size_t(side)].get();
    if (m_openGLFinalized || !context) return;
    if (const DIZIdaPageRef& page = m_pages[size_t(side)])
        if (std::shared_ptr<DIZIdaChapter> chapter = page->chapter())
            if (longerThanOneCharacter(chapter->chapterTitle())) m_chapterName = chapter->chapterTitle();
    if (std::shared_ptr<EMBook> book = m_bookView->pager()->book())
        if (longerThanOneCharacter(book->bookName())) m_bookName = book->bookName();
    m_painter.paintTitle(*context, m_bookName, m_chapterName);
    m_titleNeedsUpload[size_t(side)] = true;
}

void EMEAGLPageView::uploadTexture(GLuint& texture, const gfx::BitmapContext& bitmap)
{
    if (m_openGLFinalized) return;
    const std::vector<uint8_t> bytes = bitmap.rgbaBytes();
    if (texture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(
            GL_TEXTURE_2D, 0, 0, 0, bitmap.width(), bitmap.height(), GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        return;
    }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA, bitmap.width(), bitmap.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    const GLint filter = SettingsManager::manager().blurIsEnable() ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// --- Drawing

void EMEAGLPageView::drawPaper() const
{
    // The page is opaque paper: nothing beneath shows through, so it is drawn without blending (which would read
    // back every pixel it covers).
    glDisable(GL_BLEND);
    drawMesh();
    glEnable(GL_BLEND);
}

void EMEAGLPageView::drawMesh() const
{
    glVertexPointer(3, GL_FLOAT, 0, m_turn.vertexCoordinates().data());
    glTexCoordPointer(2, GL_FLOAT, 0, m_turn.textureCoordinates().data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, PageTurn::kVertexCount);
}

void EMEAGLPageView::addHud(
    int side, const std::vector<EMEAGLButton*>& buttons, gfx::Point titleUvStart, gfx::Point titleUvEnd)
{
    if (m_hudOpacity > 0) {
        EMEAGLButtonsCache::sharedCache().setTexture();
        for (EMEAGLButton* button : buttons) {
            gfx::Point start = button->uvStart(), end = button->uvEnd();
            // A button's corners name its right edge first; a spread draws its sprites the other way round, as
            // it does titles, so the edges trade places there or every button would show its mirror image.
            if (m_mode == 1) std::swap(start.x, end.x);
            drawSpriteWithBaseRect(button->drawRect(), side, start, end);
        }
        return;
    }
    if (m_titleNeedsUpload[size_t(side)] && m_titleContexts[size_t(side)]) {
        uploadTexture(m_titleTextures[size_t(side)], *m_titleContexts[size_t(side)]);
        m_titleNeedsUpload[size_t(side)] = false;
    }
    glBindTexture(GL_TEXTURE_2D, m_titleTextures[size_t(side)]);
    drawSpriteWithBaseRect(m_layout.titleRect, side, titleUvStart, titleUvEnd);
}

void EMEAGLPageView::drawView()
{
    if (m_mode == 0) {
        if (m_needsRepaint[0]) {
            repaintSide(0);
            m_needsRepaint[0] = false;
        }
        glBindTexture(GL_TEXTURE_2D, m_textures[0]);
        glFrontFace(GL_CCW);
        drawPaper();
        const gfx::Point titleStart { m_layout.titleMaxS, 0 }, titleEnd { 0, m_layout.titleMaxT };
        addHud(0, buttonsForSide(0), titleStart, titleEnd);
        flushDisplayList();
        // The back of a single page shows the same page under a veil of the background.
        glBindTexture(GL_TEXTURE_2D, m_textures[0]);
        glFrontFace(GL_CW);
        drawPaper();
        if (m_turn.bended()) {
            addHud(1, buttonsForSide(0), titleStart, titleEnd);
            flushDisplayList();
        }
        glDisable(GL_TEXTURE_2D);
        glColor4f(m_precomputedBlendingColor[0], m_precomputedBlendingColor[1], m_precomputedBlendingColor[2],
            m_precomputedBlendingColor[3]);
        glFrontFace(GL_CW);
        drawMesh();
        glEnable(GL_TEXTURE_2D);
        const gfx::Color& bg = m_painter.style().background;
        glColor4f(GLfloat(bg.red), GLfloat(bg.green), GLfloat(bg.blue), GLfloat(bg.alpha));
        return;
    }

    // The textures' filters were set when they were made; the texture bound at this point may be another's (the
    // slider's, the button atlas), which keeps its own.
    for (int side = 0; side < 2; ++side)
        if (m_needsRepaint[size_t(side)]) {
            repaintSide(side);
            m_needsRepaint[size_t(side)] = false;
        }
    const gfx::Point titleStart { 0, 0 }, titleEnd { m_layout.titleMaxS, m_layout.titleMaxT };
    const int front = m_turn.activeSide(), back = 1 - front;
    // Side 0 winds counter-clockwise as the reader faces it, side 1 (mirrored about the spine) clockwise.
    auto frontFace = [](int side) { return side == 0 ? GL_CCW : GL_CW; };
    glFrontFace(frontFace(front));
    glBindTexture(GL_TEXTURE_2D, m_textures[size_t(front)]);
    drawPaper();
    addHud(front, buttonsForSide(front), titleStart, titleEnd);
    flushDisplayList();
    glFrontFace(frontFace(back));
    glBindTexture(GL_TEXTURE_2D, m_textures[size_t(back)]);
    drawPaper();
    if (m_turn.bended()) addHud(back, buttonsForSide(back), titleStart, titleEnd);
    flushDisplayList();
}

void EMEAGLPageView::drawSpriteWithBaseRect(const gfx::Rect& rect, int side, gfx::Point uvStart, gfx::Point uvEnd)
{
    const SpriteTriangles sprite
        = spriteTriangles(m_turn, { float(rect.x()), float(rect.y()), float(rect.width()), float(rect.height()) }, side,
            { float(uvStart.x), float(uvStart.y) }, { float(uvEnd.x), float(uvEnd.y) }, m_mode);
    addSpriteToDisplayList(sprite.xyz.data(), sprite.uv.data(), sprite.vertexCount);
}

void EMEAGLPageView::addSpriteToDisplayList(const float* vertexes, const float* tex, int count)
{
    m_displayListVertexes.insert(m_displayListVertexes.end(), vertexes, vertexes + count * 3);
    m_displayListTextures.insert(m_displayListTextures.end(), tex, tex + count * 2);
    m_displayListElementsCount += count;
}

void EMEAGLPageView::flushDisplayList()
{
    if (m_displayListElementsCount == 0) return;
    glDisable(GL_CULL_FACE);
    glVertexPointer(3, GL_FLOAT, 0, m_displayListVertexes.data());
    glTexCoordPointer(2, GL_FLOAT, 0, m_displayListTextures.data());
    glDrawArrays(GL_TRIANGLES, 0, m_displayListElementsCount);
    glEnable(GL_CULL_FACE);
    m_displayListVertexes.clear();
    m_displayListTextures.clear();
    m_displayListElementsCount = 0;
}

} // namespace lumentra
