#pragma once
// Draws one side of a page sheet into its bitmap, and the title band that stands in for the HUD buttons: the
// page's background, the shadow along the spine, the page number, the note highlights, the text frames and the
// pictures. Bitmaps are the sheet's own (power-of-two, y up, the page at their lower left); painting needs no
// GL context and may be repeated freely. Main thread only, like the sheet.
#include <cstddef>
#include <list>
#include <memory>
#include <string>

#include "graphics/Color.h"
#include "graphics/Gradient.h"
#include "graphics/Image.h"
#include "graphics/Size.h"
#include "renderer/sheet/SheetLayout.h"
#include "text/Forward.h"

namespace lumentra {

class DIZIdaPage;
class EMBook;
class EMEAGLTextSelection;

class PagePainter {
public:
    struct Style {
        gfx::Color background;
        gfx::Color foreground;
        // The font of page numbers and titles.
        txt::FontRef font;
        // Black at alpha 0.25 fading to clear: the shadow along the spine.
        gfx::GradientRef shadowGradient;
    };
    // The book's colours, and its font when it is "CharterC" at its size, at most the default 16 points that the
    // bands hold; any other font by its name at the platform's system size (14 points). Sizes are in pixels
    // (`scale` pixels a point).
    static Style styleOfBook(const EMBook& book, double scale);

    // What to paint on one side.
    struct Side {
        // Null for a side without a page: the background only.
        const DIZIdaPage* page = nullptr;
        // 0 or 1; a spread's side 1 bitmap is mirrored by its context.
        int side = 0;
        // The spine's x on the page: 0 while the sheet faces the reader with side 0, the page width with side 1.
        double spineX = 0;
        bool pageNumberHidden = false;
        // The pager's book-wide page count (0 until it is known).
        int totalPagesInBook = 0;
        // The search hit's highlight on this side, drawn over the text; null for none.
        const EMEAGLTextSelection* searchHighlight = nullptr;
    };

    // For a page of `pageSize` whose text area is `textSize` (at the layout's margins).
    PagePainter(const SheetLayout& layout, gfx::Size pageSize, gfx::Size textSize, bool tablet, Style style);

    const Style& style() const { return m_style; }

    // Paints the side over the page's rectangle (0, 0, page width, height) of `context`. A page whose frames
    // were purged shows the background only, like a missing page.
    void paintSide(gfx::BitmapContext& context, const Side& side);
    // Paints the title bitmap: the book's name, and on a tablet the chapter's under it unless it reads the same, in
    // grey on the background.
    void paintTitle(gfx::BitmapContext& context, const std::string& bookName, const std::string& chapterName) const;

    // The pictures kept decoded hold at most this many bytes of pixels, or one picture alone when it is larger:
    // a count would let a few pages of large pictures pin a gigabyte to every sheet.
    static constexpr size_t kDecodedPicturesBudget = size_t(32) << 20;
    // The bytes of pixels the decoded pictures hold now.
    size_t decodedPictureBytes() const { return m_imageBytes; }

private:
    void drawStaticShadow(gfx::BitmapContext& context, const Side& side) const;
    void drawPageNumber(gfx::BitmapContext& context, const Side& side) const;
    void drawTextFrame(gfx::BitmapContext& context, const DIZIdaPage& page, const EMEAGLTextSelection* searchHighlight);
    gfx::ImageRef image(const std::string& path);

    SheetLayout m_layout;
    gfx::Size m_pageSize;
    gfx::Size m_textSize;
    bool m_tablet;
    Style m_style;
    // The pictures of the last pages painted, decoded once, the one painted last first; a file that cannot be
    // decoded is kept as null.
    struct DecodedPicture {
        std::string path;
        gfx::ImageRef image;
        size_t bytes = 0;
    };
    std::list<DecodedPicture> m_images;
    size_t m_imageBytes = 0;
};

} // namespace lumentra
