/*
 * Draws a sheet of the book with OpenGL ES: each side is painted into a bitmap, uploaded as a
 * texture and laid over the mesh that the page turn bends. Changes to a page only mark its side;
 * drawView paints and uploads the marked sides first, then draws front and back in order. Buttons
 * or the title pass through the same turn, wait in a display list and are flushed over their
 * paper. drawPasses describes the same layers as plain triangles. cleanGLContext has to run, with
 * the context current, before the sheet is destroyed.
 */
#include "renderer/sheet/EMEAGLPageView.h"

#include <GLES/glext.h>

#include <bit>
#include <cassert>
#include <cstring>

#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "engine/pager/epubPager.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/PixelPasses.h"
#include "foundation/Text.h"
#include "renderer/hud/EMEAGLButtonsCache.h"
#include "renderer/turn/FlatPart.h"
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

// Failure throws, so a constructed sheet has its bitmaps for side 0. The null checks on the
// contexts further down therefore concern side 1 of a single page, which has none.
std::unique_ptr<gfx::BitmapContext> bitmap(unsigned width, unsigned height)
{
    std::unique_ptr<gfx::BitmapContext> context = gfx::BitmapContext::create(int(width), int(height));
    if (!context) throw std::bad_alloc();
    return context;
}

// Titles and names count as text only when longer than one character.
bool longerThanOneCharacter(const std::string& text)
{
    // The count is in UTF-16 units: a precomposed "é" takes two bytes in UTF-8 but counts as one
    // here, while a character beyond the basic plane counts as two and passes.
    return fnd::toUtf16(text).size() > 1;
}

} // namespace

// Mode and tablet feed the layout, and the layout feeds the turn and the painter. Members are
// initialised in the order of their declaration, so the class has to declare them in that order.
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
        // The scale has to come before the translation. Together they map x to width - x: on a
        // page 600 wide, a point drawn at 100 lands at 500. The other order would give -x - 600,
        // off the bitmap.
        m_contexts[1]->scaleCTM(-1, 1);
        m_contexts[1]->translateCTM(-m_pageRect.width(), 0);
        m_titleContexts[1] = bitmap(m_layout.titleTextureWidth, m_layout.titleTextureHeight);
    }

    const gfx::Color& background = m_painter.style().background;
    // The flag is set when the mean of the components exceeds 0.5: white gives 1 and sets it,
    // black gives 0 and leaves it clear. Buttons are inverted when it is clear.
    m_darkBackground = (background.red + background.green + background.blue) / 3 > 0.5;
    // The alpha is the veil's own, in place of the background's, and is used when the back of a
    // single page is covered.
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
        // A button without a rectangle in the layout isn't made and its member is left untouched,
        // which is why interfaceOrientationLockChanged tests m_lock.
        if (!rect) continue;
        auto button = std::make_unique<EMEAGLButton>(*rect, sprite);
        button->setOpacity(0);
        button->setInverted(!m_darkBackground);
        button->setTarget(m_bookView, action);
        *slot = button.get();
        // m_buttons owns the button. The pointer stored in the named member stays valid, since
        // moving the unique_ptr doesn't move the button itself.
        m_buttons.push_back(std::move(button));
    }

    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // The callback captures this, so the registration must not outlive the sheet; holding it in a
    // member ties the two together.
    m_lockObserver = fnd::ScopedObserver(center,
        center.addObserver(kNotificationOrientationLockChanged, m_bookView->notificationObject(),
            [this](const fnd::Notification&) { interfaceOrientationLockChanged(); }));

    // setPage redraws the title only when the chapter changes. A null page, or one without a
    // chapter, is no change from the empty slot, so its title is left to the loop below.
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

// Once the flag is set, uploadTexture and resetTitleTextureOnSide return at once, so a late
// repaint can't create a texture that nothing would delete.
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
    // A single page has no bitmap for side 1, so a page offered for it is ignored.
    if (m_mode == 0 && side == 1) return;
    DIZIdaPageRef& slot = m_pages[size_t(side)];
    // Setting the same page again keeps the selection and the painted bitmap.
    if (slot == page) return;
    const std::shared_ptr<DIZIdaChapter> oldChapter = slot ? slot->chapter() : nullptr;
    slot = page;
    // A new page takes the selection with it, and shows the search hit if it holds it.
    m_selection.clear();
    recalculateSearchSelectionForSide(side);
    const std::shared_ptr<DIZIdaChapter> newChapter = page ? page->chapter() : nullptr;
    // resetTitleTextureOnSide reads the chapter through the slot, so the slot has to hold the new
    // page by now. Moving between pages of one chapter keeps the title as it is.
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
    // An unchanged state asks for no frame. The opacity also decides what hudSprites offers: the
    // buttons above 0, the title at 0.
    const float opacity = hidden ? 0 : 1;
    if (m_hudOpacity == opacity) return;
    m_hudOpacity = opacity;
    for (const auto& button : m_buttons) button->setOpacity(opacity);
    m_bookView->setNeedsDisplay();
}

// A single page gives every button it has, whatever the side. The two lists of a spread leave out
// m_lock, and hudSprites dereferences their entries, so a spread's layout has to provide a
// rectangle for each of those six.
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
    // Only the side in view is marked. The other one takes up the setting when it is next painted,
    // for instance after a turn settles on it.
    m_pageNumberHidden = hidden;
    setNeedsRepaint(m_turn.activeSide());
}

// --- Painting

void EMEAGLPageView::setNeedsRepaint(int side)
{
    // Nothing is painted here, so several changes before the next frame cost one painting of the
    // side.
    m_needsRepaint[size_t(side)] = true;
    m_bookView->setNeedsDisplay();
}

void EMEAGLPageView::paintSide(int side)
{
    gfx::BitmapContext* context = m_contexts[size_t(side)].get();
    if (!context) return;
    PagePainter::Side what;
    // The painter borrows the page for this call only. The pointer is null for a side without a
    // page.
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
    // Side 1 of a single page stops here, because the upload below dereferences the bitmap.
    if (!m_contexts[size_t(side)]) return;
    paintSide(side);
    uploadTexture(m_textures[size_t(side)], *m_contexts[size_t(side)]);
}

void EMEAGLPageView::resetTitleTextureOnSide(int side)
{
    gfx::BitmapContext* context = m_titleContexts[size_t(side)].get();
    if (m_openGLFinalized || !context) return;
    // The names outlast their source: when the chapter is gone or its title has one character or
    // none, the last usable name stays. After a chapter called "Two", one with an empty title
    // still shows "Two". Both sides share the same two names.
    if (const DIZIdaPageRef& page = m_pages[size_t(side)])
        if (std::shared_ptr<DIZIdaChapter> chapter = page->chapter())
            if (longerThanOneCharacter(chapter->chapterTitle())) m_chapterName = chapter->chapterTitle();
    if (std::shared_ptr<EMBook> book = m_bookView->pager()->book())
        if (longerThanOneCharacter(book->bookName())) m_bookName = book->bookName();
    m_painter.paintTitle(*context, m_bookName, m_chapterName);
    // The upload waits for addHud, which does it within a frame and only when the title is shown,
    // not the buttons.
    m_titleNeedsUpload[size_t(side)] = true;
}

namespace {

// Whether GL takes a bitmap's own words as BGRA texels: the same premultiplied components the RGBA bytes hold,
// with no copy to reorder them. The answer is the driver's, the same for every context.
bool takesBitmapWords()
{
    // A word 0xAARRGGBB lies in little-endian memory as the bytes B, G, R, A, the order that BGRA
    // texels need. A big-endian machine would store them reversed.
    if constexpr (std::endian::native != std::endian::little) return false;
    // The driver is asked once and the answer kept for the process, so the first call needs a
    // current context: without one glGetString gives null, and the slower copy would be used from
    // then on.
    static const bool bgra = [] {
        const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        return extensions && std::strstr(extensions, "GL_EXT_texture_format_BGRA8888");
    }();
    return bgra;
}

} // namespace

void EMEAGLPageView::uploadTexture(GLuint& texture, const gfx::BitmapContext& bitmap)
{
    if (m_openGLFinalized) return;
    const int64_t pixels = int64_t(bitmap.width()) * bitmap.height();
    // Declared outside the branch because data may point into it until GL has read the texels.
    std::vector<uint8_t> bytes;
    const bool words = takesBitmapWords();
    if (!words) {
        bytes = bitmap.rgbaBytes();
        fnd::countPixelPass(fnd::PixelPass::Copy, pixels);
    }
    const void* data = words ? static_cast<const void*>(bitmap.pixelWords()) : bytes.data();
    const GLenum format = words ? GL_BGRA_EXT : GL_RGBA;
    fnd::countPixelPass(fnd::PixelPass::Upload, pixels);
    // A texture that exists is refilled in place, which needs the size and format it was made
    // with. Both hold: a side keeps its bitmap for the sheet's life, and the format never changes
    // after the first answer.
    if (texture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, bitmap.width(), bitmap.height(), format, GL_UNSIGNED_BYTE, data);
        return;
    }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // OpenGL ES wants the internal format to match the format of the data, so GL_BGRA_EXT, when
    // chosen, is passed for both.
    glTexImage2D(
        GL_TEXTURE_2D, 0, GLint(format), bitmap.width(), bitmap.height(), 0, format, GL_UNSIGNED_BYTE, data);
    // The filter is chosen when the texture is made, so a later change of the setting doesn't
    // reach textures that already exist.
    const GLint filter = SettingsManager::manager().blurIsEnable() ? GL_LINEAR : GL_NEAREST;
    // Only level 0 is uploaded. GL's default minifying filter expects mipmaps and would leave the
    // texture incomplete, so this one has to be set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // This mode belongs to the texture unit, not to the texture. It takes the texels as they are,
    // without the current glColor4f colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// --- Drawing

void EMEAGLPageView::drawPaper() const
{
    // The page is opaque paper: nothing beneath shows through, so it is drawn without blending (which would read
    // back every pixel it covers).
    glDisable(GL_BLEND);
    drawMesh();
    // Blending is left on for the buttons, the title and the veil that follow.
    glEnable(GL_BLEND);
}

// Uses whatever texture, front face and blending the caller has set. The veil calls this directly,
// since drawPaper would switch off the blending it depends on.
void EMEAGLPageView::drawMesh() const
{
    glVertexPointer(3, GL_FLOAT, 0, m_turn.vertexCoordinates().data());
    glTexCoordPointer(2, GL_FLOAT, 0, m_turn.textureCoordinates().data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, PageTurn::kVertexCount);
}

namespace {

// The cells across and down a folded page's flat part: cells the fold crosses are cut, the others drawn as they
// were.
constexpr int kFlatPartCells = 8;

SpriteTriangles spriteWithBaseRect(
    const PageTurn& turn, int mode, const gfx::Rect& rect, int side, gfx::Point uvStart, gfx::Point uvEnd)
{
    return spriteTriangles(turn, { float(rect.x()), float(rect.y()), float(rect.width()), float(rect.height()) },
        side, { float(uvStart.x), float(uvStart.y) }, { float(uvEnd.x), float(uvEnd.y) }, mode);
}

// The triangles of a strip of `count` vertices, each in the winding GL gives it (every other one turned round).
void addStrip(std::vector<EMEAGLPageView::DrawnTriangle>& into, const float* xyz, const float* st, int count)
{
    for (int i = 0; i + 2 < count; ++i) {
        // Vertices 0, 1, 2, 3 give the triangles 0-1-2 and 2-1-3. Without the swap every other
        // triangle would wind the opposite way and be taken for a back face.
        const int order[3] = { i % 2 ? i + 1 : i, i % 2 ? i : i + 1, i + 2 };
        EMEAGLPageView::DrawnTriangle t;
        for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 3; ++c) t.xyz[size_t(3 * k + c)] = xyz[3 * order[k] + c];
            // A null st stands for an untextured strip, as the veil is, and gives zero
            // coordinates.
            for (int c = 0; c < 2; ++c) t.st[size_t(2 * k + c)] = st ? st[2 * order[k] + c] : 0;
        }
        into.push_back(t);
    }
}

// Independent triangles of `count` vertices.
void addTriangles(std::vector<EMEAGLPageView::DrawnTriangle>& into, const float* xyz, const float* st, int count)
{
    // The index counts vertices, so a triangle's nine position floats start at 3 * i and its six
    // texture floats at 2 * i. One or two vertices left over at the end are dropped.
    for (int i = 0; i + 2 < count; i += 3) {
        EMEAGLPageView::DrawnTriangle t;
        for (int c = 0; c < 9; ++c) t.xyz[size_t(c)] = xyz[3 * i + c];
        for (int c = 0; c < 6; ++c) t.st[size_t(c)] = st ? st[2 * i + c] : 0;
        into.push_back(t);
    }
}

} // namespace

// Gives either the buttons or the title, not both. addHud draws the result and drawPasses records
// it, so the two agree on what the sheet shows.
EMEAGLPageView::HudSprites EMEAGLPageView::hudSprites(
    int side, const std::vector<EMEAGLButton*>& buttons, gfx::Point titleUvStart, gfx::Point titleUvEnd) const
{
    HudSprites hud;
    if (m_hudOpacity > 0) {
        hud.texture = EMEAGLButtonsCache::sharedCache().textureId();
        hud.buttons = true;
        for (EMEAGLButton* button : buttons) {
            gfx::Point start = button->uvStart(), end = button->uvEnd();
            // A button's corners name its right edge first; a spread draws its sprites the other way round, as
            // it does titles, so the edges trade places there or every button would show its mirror image.
            if (m_mode == 1) std::swap(start.x, end.x);
            hud.sprites.push_back(spriteWithBaseRect(m_turn, m_mode, button->drawRect(), side, start, end));
        }
        return hud;
    }
    hud.texture = m_titleTextures[size_t(side)];
    hud.sprites.push_back(spriteWithBaseRect(m_turn, m_mode, m_layout.titleRect, side, titleUvStart, titleUvEnd));
    return hud;
}

// Binds the texture and queues the sprites without drawing them. The caller has to flush the list
// before it binds another texture.
void EMEAGLPageView::addHud(
    int side, const std::vector<EMEAGLButton*>& buttons, gfx::Point titleUvStart, gfx::Point titleUvEnd)
{
    const HudSprites hud = hudSprites(side, buttons, titleUvStart, titleUvEnd);
    if (hud.buttons) {
        EMEAGLButtonsCache::sharedCache().setTexture();
    } else {
        if (m_titleNeedsUpload[size_t(side)] && m_titleContexts[size_t(side)]) {
            uploadTexture(m_titleTextures[size_t(side)], *m_titleContexts[size_t(side)]);
            m_titleNeedsUpload[size_t(side)] = false;
        }
        // The name is read again from the member: hud.texture was taken before the upload and is
        // still 0 when that upload has just made the texture.
        glBindTexture(GL_TEXTURE_2D, m_titleTextures[size_t(side)]);
    }
    for (const SpriteTriangles& sprite : hud.sprites)
        addSpriteToDisplayList(sprite.xyz.data(), sprite.uv.data(), sprite.vertexCount);
}

// Writes the area that the turned part has left, as flat triangles at z 0, and returns the number
// of vertices: 0 without a fold, 3 for a corner, 6 for a fold from edge to edge. Entries of xyz
// past that count are left alone.
int EMEAGLPageView::foldedAwayTriangles(std::array<float, 18>& xyz) const
{
    if (!m_turn.bended()) return 0;
    // The fold's points are the mesh's own, so that the part turned away meets the flap and the flat part along
    // the very line they share.
    const float W = m_turn.pageWidth(), H = m_turn.pageHeight();
    // The spine lies at x 0 and side 1 extends to the left of it: with a width of 600 the outer
    // edge is at 600 for side 0 and at -600 for side 1.
    const float outer = m_turn.activeSide() == 0 ? W : -W;
    const FoldPoint lower { outer, 0 }, upper { outer, H };
    std::array<FoldPoint, 6> corners;
    switch (m_turn.fold().shape) {
    case FoldShape::LowerCorner:
        corners = { m_turn.vertex(10), lower, m_turn.vertex(13) };
        break;
    case FoldShape::UpperCorner:
        corners = { m_turn.vertex(14), upper, m_turn.vertex(13) };
        break;
    case FoldShape::EdgeToEdge:
        // The four-sided area is cut along the diagonal from vertex 10 to the upper outer corner,
        // which is why those two points appear twice.
        corners = { m_turn.vertex(10), lower, upper, m_turn.vertex(10), upper, m_turn.vertex(14) };
        break;
    }
    const int count = m_turn.fold().shape == FoldShape::EdgeToEdge ? 6 : 3;
    for (int i = 0; i < count; ++i) {
        xyz[size_t(3 * i)] = corners[size_t(i)].x;
        xyz[size_t(3 * i + 1)] = corners[size_t(i)].y;
        xyz[size_t(3 * i + 2)] = 0;
    }
    return count;
}

// Unlike foldedAwayTriangles, this returns an outline: three or four corners in order round the
// flap, to be split by a caller that wants triangles. Without a fold it returns 0 and leaves xyz
// untouched.
int EMEAGLPageView::flapCorners(std::array<float, 12>& xyz) const
{
    if (!m_turn.bended()) return 0;
    // The mesh's own vertices, as the back faces that draw the flap have them: each folded corner is the image of
    // an outer corner of the part turned away (vertex 9 that of the lower one, 15 that of the upper one).
    std::array<FoldPoint, 4> corners;
    int count = 3;
    switch (m_turn.fold().shape) {
    case FoldShape::LowerCorner:
        corners = { m_turn.vertex(10), m_turn.vertex(9), m_turn.vertex(13) };
        break;
    case FoldShape::UpperCorner:
        corners = { m_turn.vertex(14), m_turn.vertex(15), m_turn.vertex(13) };
        break;
    case FoldShape::EdgeToEdge:
        // From the fold's lower end to the two turned corners and back to its upper end; swapping
        // vertices 9 and 15 would make the outline cross itself.
        corners = { m_turn.vertex(10), m_turn.vertex(9), m_turn.vertex(15), m_turn.vertex(14) };
        count = 4;
        break;
    }
    for (int i = 0; i < count; ++i) {
        xyz[size_t(3 * i)] = corners[size_t(i)].x;
        xyz[size_t(3 * i + 1)] = corners[size_t(i)].y;
        xyz[size_t(3 * i + 2)] = 0;
    }
    return count;
}

// Has to run with the context current, as it uploads what it paints. Sides without a mark keep the
// texture they have.
void EMEAGLPageView::paintPendingSides()
{
    // Only side 0 of a single page has a bitmap.
    for (int side = 0; side < (m_mode == 0 ? 1 : 2); ++side)
        if (m_needsRepaint[size_t(side)]) {
            repaintSide(side);
            m_needsRepaint[size_t(side)] = false;
        }
}

void EMEAGLPageView::drawView(Stacking stacking)
{
    // This comes before any binding below, because an upload binds the texture it fills.
    paintPendingSides();
    if (m_mode == 0) {
        glBindTexture(GL_TEXTURE_2D, m_textures[0]);
        // The same mesh is drawn twice with culling on. This winding keeps the part that faces the
        // reader, and the opposite one further down keeps the flap that is turned over.
        glFrontFace(GL_CCW);
        drawPaper();
        // The s coordinate runs from titleMaxS down to 0 because sprites on a single page name
        // their right edge first; a spread passes the edges the other way round.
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
        // With texturing off the mesh is filled with the plain veil colour, and it has to be
        // turned on again for the next sheet or sprite drawn.
        glDisable(GL_TEXTURE_2D);
        glColor4f(m_precomputedBlendingColor[0], m_precomputedBlendingColor[1], m_precomputedBlendingColor[2],
            m_precomputedBlendingColor[3]);
        glFrontFace(GL_CW);
        drawMesh();
        glEnable(GL_TEXTURE_2D);
        const gfx::Color& bg = m_painter.style().background;
        // The current colour is GL state that outlasts this call, so the veil's alpha of 0.75 is
        // replaced with the background's own.
        glColor4f(GLfloat(bg.red), GLfloat(bg.green), GLfloat(bg.blue), GLfloat(bg.alpha));
        return;
    }

    // The textures' filters were set when they were made; the texture bound at this point may be another's (the
    // slider's, the button atlas), which keeps its own.
    const gfx::Point titleStart { 0, 0 }, titleEnd { m_layout.titleMaxS, m_layout.titleMaxT };
    const int front = m_turn.activeSide(), back = 1 - front;
    // Side 0 winds counter-clockwise as the reader faces it, side 1 (mirrored about the spine) clockwise.
    auto frontFace = [](int side) { return side == 0 ? GL_CCW : GL_CW; };
    glFrontFace(frontFace(front));
    glBindTexture(GL_TEXTURE_2D, m_textures[size_t(front)]);
    // Clipped, a folded page's flat part is drawn in cells: while it turns, what it draws away from the fold is the
    // same from one frame to the next.
    if (stacking == Stacking::Clipped && m_turn.bended()) {
        // The vertex pointers below refer to this object's arrays, which GL reads only at
        // glDrawArrays, so it has to live until then.
        const FlatPart flat = flatPart(m_turn, kFlatPartCells, kFlatPartCells);
        glDisable(GL_BLEND);
        glVertexPointer(3, GL_FLOAT, 0, flat.xyz.data());
        glTexCoordPointer(2, GL_FLOAT, 0, flat.st.data());
        glDrawArrays(GL_TRIANGLES, 0, flat.vertexCount());
        glEnable(GL_BLEND);
    } else {
        drawPaper();
    }
    addHud(front, buttonsForSide(front), titleStart, titleEnd);
    // The queued sprites need the button or title texture that is bound now, so they are drawn
    // before the back's texture takes its place.
    flushDisplayList();
    glFrontFace(frontFace(back));
    glBindTexture(GL_TEXTURE_2D, m_textures[size_t(back)]);
    drawPaper();
    if (m_turn.bended()) addHud(back, buttonsForSide(back), titleStart, titleEnd);
    // Without a fold nothing was queued for the back, and the flush returns at once.
    flushDisplayList();
}

// Follows the order and conditions of drawView, so a change to one has to be made in the other. It
// paints and uploads nothing: a side still waiting for its first upload appears with texture 0,
// and a marked one with its old picture.
std::vector<EMEAGLPageView::DrawPass> EMEAGLPageView::drawPasses(Stacking stacking) const
{
    std::vector<DrawPass> passes;
    const auto& xyz = m_turn.vertexCoordinates();
    const auto& st = m_turn.textureCoordinates();
    auto paper = [&](GLenum face, GLuint texture, const float* vertices, const float* coordinates) {
        DrawPass pass;
        pass.frontFace = face;
        pass.texture = texture;
        addStrip(pass.triangles, vertices, coordinates, PageTurn::kVertexCount);
        passes.push_back(std::move(pass));
    };
    // The first side places the sprites on the mesh, buttonsSide picks the buttons. They differ on
    // the back of a single page, which shows the buttons of side 0 at side 1.
    auto hud = [&](int side, gfx::Point titleStart, gfx::Point titleEnd, int buttonsSide) {
        const HudSprites sprites = hudSprites(side, buttonsForSide(buttonsSide), titleStart, titleEnd);
        DrawPass pass;
        // No front face is set for these passes, since flushDisplayList draws sprites with culling
        // off.
        pass.texture = sprites.texture;
        for (const SpriteTriangles& sprite : sprites.sprites)
            addTriangles(pass.triangles, sprite.xyz.data(), sprite.uv.data(), sprite.vertexCount);
        passes.push_back(std::move(pass));
    };
    if (m_mode == 0) {
        const gfx::Point titleStart { m_layout.titleMaxS, 0 }, titleEnd { 0, m_layout.titleMaxT };
        paper(GL_CCW, m_textures[0], xyz.data(), st.data());
        hud(0, titleStart, titleEnd, 0);
        paper(GL_CW, m_textures[0], xyz.data(), st.data());
        if (m_turn.bended()) hud(1, titleStart, titleEnd, 0);
        DrawPass veil;
        veil.frontFace = GL_CW;
        // The veil takes its look from this colour alone, so it gets neither a texture nor
        // coordinates.
        veil.colour = m_precomputedBlendingColor;
        addStrip(veil.triangles, xyz.data(), nullptr, PageTurn::kVertexCount);
        passes.push_back(std::move(veil));
        return passes;
    }
    const gfx::Point titleStart { 0, 0 }, titleEnd { m_layout.titleMaxS, m_layout.titleMaxT };
    const int front = m_turn.activeSide(), back = 1 - front;
    auto frontFace = [](int side) { return GLenum(side == 0 ? GL_CCW : GL_CW); };
    if (stacking == Stacking::Clipped && m_turn.bended()) {
        const FlatPart flat = flatPart(m_turn, kFlatPartCells, kFlatPartCells);
        DrawPass pass;
        pass.frontFace = frontFace(front);
        pass.texture = m_textures[size_t(front)];
        addTriangles(pass.triangles, flat.xyz.data(), flat.st.data(), flat.vertexCount());
        passes.push_back(std::move(pass));
    } else {
        paper(frontFace(front), m_textures[size_t(front)], xyz.data(), st.data());
    }
    hud(front, titleStart, titleEnd, front);
    paper(frontFace(back), m_textures[size_t(back)], xyz.data(), st.data());
    if (m_turn.bended()) hud(back, titleStart, titleEnd, back);
    return passes;
}

// The floats are copied, because addHud's sprites are gone before the flush. The count is in
// vertices: 6 of them add 18 position floats and 12 texture floats.
void EMEAGLPageView::addSpriteToDisplayList(const float* vertexes, const float* tex, int count)
{
    m_displayListVertexes.insert(m_displayListVertexes.end(), vertexes, vertexes + count * 3);
    m_displayListTextures.insert(m_displayListTextures.end(), tex, tex + count * 2);
    m_displayListElementsCount += count;
}

void EMEAGLPageView::flushDisplayList()
{
    if (m_displayListElementsCount == 0) return;
    // Sprites show whichever way they wind. Culling has to be on again afterwards, because
    // drawView relies on it to tell the front of the paper from the back.
    glDisable(GL_CULL_FACE);
    glVertexPointer(3, GL_FLOAT, 0, m_displayListVertexes.data());
    glTexCoordPointer(2, GL_FLOAT, 0, m_displayListTextures.data());
    glDrawArrays(GL_TRIANGLES, 0, m_displayListElementsCount);
    glEnable(GL_CULL_FACE);
    // glDrawArrays has read the arrays by the time it returns, so they can be emptied. All three
    // members are reset together, or the next count would no longer match the data.
    m_displayListVertexes.clear();
    m_displayListTextures.clear();
    m_displayListElementsCount = 0;
}

} // namespace lumentra
