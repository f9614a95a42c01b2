/*
 * Loads font faces through HarfBuzz and builds immutable fonts from them at a given size.
 * FontFace::get keeps one shared face per file and index; makeFont scales a HarfBuzz font for that
 * face and reads its metrics once, converted to pixels, so the accessors only return stored
 * values. withSize goes through makeFont again with the same face. Font equality relies on the
 * face cache, because it compares faces by pointer.
 */
#include "text/Font.h"

#include <algorithm>
#include <cmath>
#include <hb-ot.h>
#include <map>
#include <mutex>

#include "text/FontImpl.h"
#include "text/FontTable.h"

namespace lumentra::txt {

namespace {

constexpr double kDefaultSize = 12;
// Larger sizes are clamped: HarfBuzz scales are 32-bit integers.
constexpr double kMaxSize = 16384;

double sanitizedSize(double size)
{
    // Infinity counts as invalid and becomes 12 rather than the maximum, while 20000 is cut to
    // 16384.
    if (!std::isfinite(size) || size <= 0) return kDefaultSize;
    return std::min(size, kMaxSize);
}

} // namespace

FontFace::FontFace(HbFacePtr face, std::string file, int index, std::string family)
    : m_face(std::move(face))
    , m_file(std::move(file))
    , m_index(index)
    , m_family(std::move(family))
{
    // Serves the questions that do not depend on size. Made immutable because the face is shared
    // between threads.
    m_unscaled.reset(hb_font_create(m_face.get()));
    hb_font_make_immutable(m_unscaled.get());
}

bool FontFace::hasCharacter(char32_t c) const
{
    hb_codepoint_t glyph = 0;
    // Glyph 0 is the missing-glyph box, so a mapping to it counts as no character.
    return hb_font_get_nominal_glyph(m_unscaled.get(), c, &glyph) && glyph != 0;
}

double FontFace::weight() const
{
    return hb_style_get_value(m_unscaled.get(), HB_STYLE_TAG_WEIGHT);
}

bool FontFace::isItalic() const
{
    // The value is a float between 0 and 1, so it is split at the middle instead of compared with
    // 1.
    return hb_style_get_value(m_unscaled.get(), HB_STYLE_TAG_ITALIC) > 0.5f;
}

const std::vector<bool>* FontFace::markPositioningStarts() const
{
    // Read on first use, once even when several threads ask together. The txt:: prefix is needed
    // because this method hides the free function of the same name.
    std::call_once(m_markPositioningRead, [this] { m_markPositioningStarts = txt::markPositioningStarts(m_face.get()); });
    return m_markPositioningStarts ? &*m_markPositioningStarts : nullptr;
}

// Returns null when the file cannot be read or holds no usable face. Failures are not cached, so a
// later call tries again. The family is not part of the key: a cached face keeps the family of the
// call that loaded it.
std::shared_ptr<const FontFace> FontFace::get(const std::string& file, int index, const std::string& family)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, std::shared_ptr<const FontFace>> cache;
    // Held while loading too, so two threads cannot make two objects for one face, which would
    // break comparison by pointer.
    std::lock_guard lock(mutex);
    auto key = std::make_pair(file, index);
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    HbBlobPtr blob(hb_blob_create_from_file_or_fail(file.c_str()));
    if (!blob) return nullptr;
    HbFacePtr face(hb_face_create(blob.get(), static_cast<unsigned>(index)));
    // HarfBuzz returns an empty face rather than null for data it cannot use, so the glyph count
    // reveals the failure.
    if (hb_face_get_glyph_count(face.get()) == 0) return nullptr;
    hb_face_make_immutable(face.get());
    auto made = std::make_shared<const FontFace>(std::move(face), file, index, family);
    cache.emplace(key, made);
    return made;
}

std::shared_ptr<const FontFace> FontFace::empty()
{
    // Takes a reference of its own on HarfBuzz's shared empty face, which the owning pointer can
    // later release.
    static const auto face = std::make_shared<const FontFace>(
        HbFacePtr(hb_face_reference(hb_face_get_empty())), std::string(), 0, std::string());
    return face;
}

FontRef makeFont(std::string name, double size, std::shared_ptr<const FontFace> face, bool fallback)
{
    auto impl = std::make_unique<Font::Impl>();
    impl->name = std::move(name);
    impl->size = sanitizedSize(size);
    // With a null face the font still works, on a face without glyphs, so the code below needs no
    // null checks.
    impl->face = face ? std::move(face) : FontFace::empty();
    impl->fallback = fallback;

    impl->hbFont.reset(hb_font_create(impl->face->hbFace()));
    int scale = static_cast<int>(std::lround(impl->size * kHbUnitsPerPixel));
    // Must come before the font is made immutable, as HarfBuzz ignores changes after that, and
    // before the metrics are read, as they come back in this scale.
    hb_font_set_scale(impl->hbFont.get(), scale, scale);
    hb_font_make_immutable(impl->hbFont.get());

    hb_font_t* f = impl->hbFont.get();
    auto metric = [f](hb_ot_metrics_tag_t tag) {
        hb_position_t p = 0;
        // Where the face lacks a metric, HarfBuzz supplies an estimate instead of failing.
        hb_ot_metrics_get_position_with_fallback(f, tag, &p);
        return Font::Impl::toPixels(p);
    };
    impl->ascent = metric(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
    // HarfBuzz gives the descender as negative below the baseline; the sign is turned to make it a
    // distance.
    impl->descent = -metric(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
    // A negative line gap would pull lines together, so it counts as none.
    impl->leading = std::max(0.0, metric(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP));
    impl->capHeight = metric(HB_OT_METRICS_TAG_CAP_HEIGHT);
    impl->xHeight = metric(HB_OT_METRICS_TAG_X_HEIGHT);
    impl->underlinePosition = metric(HB_OT_METRICS_TAG_UNDERLINE_OFFSET);
    // At least a twentieth of the size: 0.6 pixels at size 12, 2 at size 40.
    impl->underlineThickness = std::max(metric(HB_OT_METRICS_TAG_UNDERLINE_SIZE), impl->size / 20);

    // Faces without sensible superscript metrics keep the defaults: two thirds of the size, raised by a third
    // of it or lowered by a seventh.
    double s = impl->size;
    // Turns a metric in pixels into a share of the size and drops implausible ones. At size 20 a
    // superscript size of 13 gives 0.65 and is kept; 2 gives 0.1, below 0.3, and the default is
    // used.
    auto ratio = [s](double v, double lo, double hi, double dflt) {
        double r = v / s;
        return std::isfinite(r) && r >= lo && r <= hi ? r : dflt;
    };
    impl->superscriptScale = ratio(metric(HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_SIZE), 0.3, 1.0, 0.65);
    impl->subscriptScale = ratio(metric(HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_SIZE), 0.3, 1.0, 0.65);
    // Shifts are stored in pixels, unlike the two scales: at size 24 the default raises the text
    // by 8.
    impl->superscriptShift = s * ratio(metric(HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_OFFSET), 0.05, 1.0, 1.0 / 3.0);
    // The lower bound is 0, so a face that asks for no lowering keeps it; a superscript offset of
    // 0 is replaced by the default.
    impl->subscriptShift = s * ratio(metric(HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_OFFSET), 0.0, 1.0, 1.0 / 7.0);
    return std::make_shared<const Font>(std::move(impl));
}

// Takes ownership; the accessors dereference the pointer unchecked, so it must not be null.
Font::Font(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

// Defined here because the header only declares Impl, and deleting it needs the full type.
Font::~Font() = default;

FontRef Font::create(std::string_view postScriptName, double size)
{
    return FontTable::shared().createFont(postScriptName, size);
}

FontRef Font::withSize(double size) const
{
    // Reuses the face without a lookup by name and keeps the fallback mark; the metrics are
    // computed afresh for the new size.
    return makeFont(m_impl->name, size, m_impl->face, m_impl->fallback);
}

const std::string& Font::name() const
{
    return m_impl->name;
}

double Font::size() const
{
    // The size after sanitizedSize, which can differ from the one asked for.
    return m_impl->size;
}

const std::string& Font::faceFile() const
{
    return m_impl->face->file();
}

int Font::faceIndex() const
{
    return m_impl->face->index();
}

const std::string& Font::familyName() const
{
    return m_impl->face->family();
}

bool Font::isFallback() const
{
    return m_impl->fallback;
}

double Font::ascent() const
{
    return m_impl->ascent;
}

double Font::descent() const
{
    return m_impl->descent;
}

double Font::leading() const
{
    return m_impl->leading;
}

double Font::capHeight() const
{
    return m_impl->capHeight;
}

double Font::xHeight() const
{
    return m_impl->xHeight;
}

double Font::underlinePosition() const
{
    return m_impl->underlinePosition;
}

double Font::underlineThickness() const
{
    return m_impl->underlineThickness;
}

bool Font::operator==(const Font& other) const
{
    // Sizes are compared after clamping, so fonts asked for at 0 and at 12 can be equal. Names
    // count even on the same face: two unknown names that share the fallback face stay different.
    return this == &other
        || (m_impl->face == other.m_impl->face && m_impl->size == other.m_impl->size
            && m_impl->name == other.m_impl->name);
}

} // namespace lumentra::txt
