// The cover images of a library item: the picture alone, the stock placeholder, and the picture set into the
// book-shaped frame that the feedback screen and sharing show.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "foundation/Bundle.h"
#include "foundation/DeviceProfile.h"
#include "foundation/Text.h"
#include "graphics/BitmapContext.h"
#include "graphics/Image.h"
#include "text/StringDrawing.h"

namespace lumentra {

namespace {

constexpr const char* kCoverBundlePrefix = "$BUNDLE$";
// A picture smaller than this, in points, on either side is no cover.
constexpr double kSmallestCover = 25;

// The scale the covers are drawn at: the screen's, doubled on a tablet whose screen is not already doubled.
// Process-wide, as each drawing of a cover sets it.
std::atomic<double> g_coverScale { 1 };

double computeCoverScale()
{
    double scale = screenScale();
    if (fnd::isPadIdiom() && scale != 2) scale *= 2;
    g_coverScale = scale;
    return scale;
}

// A bundle image by name (its "@2x" twin on a doubled screen, as the bundle picks it).
gfx::ImageRef bundleImage(const std::string& name)
{
    const std::string path = fnd::Bundle::main().pathForResource(name, "");
    return path.empty() ? nullptr : gfx::Image::contentsOfFile(path);
}

gfx::ImageRef loadPicture(const std::string& path)
{
    if (path.empty()) return nullptr;
    if (fnd::hasPrefix(path, kCoverBundlePrefix)) return bundleImage(fnd::lastPathComponent(path));
    return gfx::Image::contentsOfFile(path);
}

double nearest(double x)
{
    return std::round(x); // ties away from zero
}

} // namespace

std::shared_ptr<const gfx::Image> EMBook::placeHolder() const
{
    return bundleImage(g_coverScale == 1 ? "book_cover.png" : "book_cover@2x.png");
}

// Files kept in the documents folder by older versions now live in the caches folder.
static std::string movedCoverPath(EMBook& book)
{
    const std::string original = book.coverPath();
    std::string path = fnd::replaceAll(original, "/Documents/", "/Library/Caches/");
    // Written back only when it moved: the pre-open may set the path meanwhile on its own thread.
    if (path != original) book.setCoverPath(path);
    return path;
}

// The picture at the record's cover path, searched again when it no longer loads; none (and the path
// cleared) when there is still none, or it is too small to show.
static gfx::ImageRef coverPicture(EMBook& book, std::string path)
{
    gfx::ImageRef picture = loadPicture(path);
    if (!picture) {
        path = book.updateCoverPath();
        book.setCoverPath(path);
        picture = loadPicture(path);
    }
    if (!picture || picture->size().width < kSmallestCover || picture->size().height < kSmallestCover) {
        book.setCoverPath("");
        return nullptr;
    }
    return picture;
}

// Both images are decoded or drawn once and kept in the record's slots until `purgeCache`, a new title or a new
// cover path, so that a shelf paging back and forth decodes each cover once.
// A picture drawn while the pre-open changed the title or the cover path is shown but not kept, so that the
// next call draws what the pre-open found.
std::shared_ptr<const gfx::Image> EMBook::simpleCover()
{
    if (gfx::ImageRef kept = cachedImage()) return kept;
    const uint64_t generation = imagesGeneration();
    gfx::ImageRef image = drawSimpleCover();
    keepDrawnImage(false, image, generation);
    return image;
}

std::shared_ptr<const gfx::Image> EMBook::cover()
{
    if (gfx::ImageRef kept = cachedCover()) return kept;
    const uint64_t generation = imagesGeneration();
    gfx::ImageRef image = drawCover();
    keepDrawnImage(true, image, generation);
    return image;
}

std::shared_ptr<const gfx::Image> EMBook::drawSimpleCover()
{
    computeCoverScale();
    const std::string path = movedCoverPath(*this);
    if (path.empty()) return placeHolder();
    if (gfx::ImageRef picture = coverPicture(*this, path)) return picture;
    return placeHolder();
}

std::shared_ptr<const gfx::Image> EMBook::drawCover()
{
    const double s = computeCoverScale();
    const std::string path = movedCoverPath(*this);
    // The caps follow the screen, not the cover scale.
    const int screen = int(screenScale());
    gfx::ImageRef border = bundleImage(s == 1 ? "book_border.png" : "book_border@2x.png");
    if (border) border = border->stretchableImage(screen * 35, screen * 20);

    gfx::ImageRef picture = path.empty() ? nullptr : coverPicture(*this, path);
    const bool placeholder = !picture;
    if (placeholder) picture = placeHolder();
    if (!picture) return nullptr;

    const gfx::Size size = picture->size();
    const double fit = std::min(110 * s / size.width, 142 * s / size.height);
    const double w = size.width * fit, h = size.height * fit;
    auto canvas = gfx::BitmapContext::create(int(nearest(nearest(w) + 6 * s)), int(nearest(nearest(h) + 5 * s)));
    if (!canvas) return nullptr;
    canvas->clearRect({ 0, 0, double(canvas->width()), double(canvas->height()) });
    picture->drawInRect(*canvas, { 0, 0, w, h });
    if (border) border->drawInRect(*canvas, { 0, 0, double(canvas->width()), double(canvas->height()) });

    if (placeholder) {
        const txt::FontRef font = txt::systemFontOfSize(8 * s);
        const gfx::Size box(nearest(45 * s), nearest(43 * s));
        const gfx::Size needed = txt::sizeWithFont(bookName(), font, box);
        const double top = nearest(27 * s) + (box.height - needed.height) / 2;
        canvas->setFillColor(gfx::Color::blackColor());
        txt::drawInRect(*canvas, bookName(),
            { nearest(6 * s), canvas->height() - top - box.height, box.width, box.height }, font,
            txt::StringAlignment::Center);
    }
    return gfx::Image::withContext(*canvas);
}

} // namespace lumentra
