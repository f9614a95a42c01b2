#include <hb-ot.h>

#include "text/FontImpl.h"

namespace lumentra::txt {

namespace {

// Big-endian reads inside one table, each checked against the table's end.
class TableReader {
public:
    explicit TableReader(hb_blob_t* blob)
    {
        unsigned length = 0;
        m_data = reinterpret_cast<const uint8_t*>(hb_blob_get_data(blob, &length));
        m_length = m_data ? length : 0;
    }

    bool u16(size_t at, uint16_t& out) const
    {
        if (at + 2 > m_length) return false;
        out = static_cast<uint16_t>(m_data[at] << 8 | m_data[at + 1]);
        return true;
    }
    bool u32(size_t at, uint32_t& out) const
    {
        uint16_t hi = 0, lo = 0;
        if (!u16(at, hi) || !u16(at + 2, lo)) return false;
        out = uint32_t(hi) << 16 | lo;
        return true;
    }
    bool empty() const { return m_length == 0; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_length = 0;
};

constexpr uint16_t kCursive = 3, kMarkToBase = 4, kMarkToLigature = 5, kMarkToMark = 6, kExtension = 9;

// Calls `take(glyph, coverageIndex)` for each glyph of the coverage table at `at`, until it answers false;
// false when the table cannot be read or `take` said so.
template <typename Take> bool forEachCovered(const TableReader& gpos, size_t at, Take take)
{
    uint16_t format = 0, count = 0;
    if (!gpos.u16(at, format) || !gpos.u16(at + 2, count)) return false;
    if (format == 1) {
        for (size_t i = 0; i < count; ++i) {
            uint16_t glyph = 0;
            if (!gpos.u16(at + 4 + 2 * i, glyph) || !take(glyph, i)) return false;
        }
        return true;
    }
    if (format == 2) {
        for (size_t i = 0; i < count; ++i) {
            uint16_t first = 0, last = 0, index = 0;
            if (!gpos.u16(at + 4 + 6 * i, first) || !gpos.u16(at + 6 + 6 * i, last)
                || !gpos.u16(at + 8 + 6 * i, index))
                return false;
            for (uint32_t g = first; g <= last; ++g)
                if (!take(g, index + (g - first))) return false;
        }
        return true;
    }
    return false;
}

// Adds the glyphs at which lookup `index` may begin to act: the mark coverage of a mark attachment (the glyph
// it moves is always the mark), the glyphs with an entry of a cursive one, else every glyph HarfBuzz says the
// lookup takes as input.
bool addLookupStarts(hb_face_t* face, const TableReader& gpos, size_t lookupList, unsigned index,
    std::vector<bool>& glyphs)
{
    uint16_t offset = 0, type = 0, subtables = 0;
    if (!gpos.u16(lookupList + 2 + 2 * size_t(index), offset)) return false;
    const size_t lookup = lookupList + offset;
    if (!gpos.u16(lookup, type) || !gpos.u16(lookup + 4, subtables)) return false;
    bool attachmentsOnly = true;
    for (size_t i = 0; i < subtables && attachmentsOnly; ++i) {
        uint16_t subtableOffset = 0, format = 0, coverage = 0;
        if (!gpos.u16(lookup + 6 + 2 * i, subtableOffset)) return false;
        size_t subtable = lookup + subtableOffset;
        uint16_t subtableType = type;
        if (type == kExtension) {
            uint32_t extensionOffset = 0;
            if (!gpos.u16(subtable + 2, subtableType) || !gpos.u32(subtable + 4, extensionOffset)) return false;
            subtable += extensionOffset;
        }
        auto add = [&](uint32_t glyph, size_t) {
            if (glyph < glyphs.size()) glyphs[glyph] = true;
            return true;
        };
        if (!gpos.u16(subtable, format) || format != 1 || !gpos.u16(subtable + 2, coverage)) {
            attachmentsOnly = false;
        } else if (subtableType == kMarkToBase || subtableType == kMarkToLigature || subtableType == kMarkToMark) {
            attachmentsOnly = forEachCovered(gpos, subtable + coverage, add);
        } else if (subtableType == kCursive) {
            // A cursive attachment joins a glyph's entry to the exit of the one before: it acts only at glyphs
            // that have an entry.
            uint16_t records = 0;
            attachmentsOnly = gpos.u16(subtable + 4, records)
                && forEachCovered(gpos, subtable + coverage, [&](uint32_t glyph, size_t index) {
                       uint16_t entry = 0;
                       if (index >= records || !gpos.u16(subtable + 6 + 4 * index, entry)) return false;
                       return entry == 0 || add(glyph, index);
                   });
        } else {
            attachmentsOnly = false;
        }
    }
    if (attachmentsOnly) return true;
    hb_set_t* input = hb_set_create();
    hb_ot_layout_lookup_collect_glyphs(face, HB_OT_TAG_GPOS, index, nullptr, input, nullptr, nullptr);
    for (hb_codepoint_t g = HB_SET_VALUE_INVALID; hb_set_next(input, &g);)
        if (g < glyphs.size()) glyphs[g] = true;
    const bool ok = hb_set_allocation_successful(input);
    hb_set_destroy(input);
    return ok;
}

} // namespace

std::optional<std::vector<bool>> markPositioningStarts(hb_face_t* face)
{
    HbBlobPtr blob(hb_face_reference_table(face, HB_OT_TAG_GPOS));
    const TableReader gpos(blob.get());
    uint16_t major = 0, minor = 0, lookupList = 0;
    if (gpos.empty() || !gpos.u16(0, major) || !gpos.u16(2, minor) || !gpos.u16(8, lookupList) || major != 1)
        return std::nullopt;
    // Feature variations may swap other lookups in for these features: such a face is shaped whole.
    uint32_t variations = 0;
    if (minor >= 1 && (!gpos.u32(10, variations) || variations != 0)) return std::nullopt;

    const hb_tag_t features[] = { HB_TAG('m', 'a', 'r', 'k'), HB_TAG('m', 'k', 'm', 'k'), HB_TAG_NONE };
    hb_set_t* lookups = hb_set_create();
    hb_ot_layout_collect_lookups(face, HB_OT_TAG_GPOS, nullptr, nullptr, features, lookups);
    std::optional<std::vector<bool>> starts;
    if (!hb_set_is_empty(lookups) && hb_set_allocation_successful(lookups)) {
        starts.emplace(hb_face_get_glyph_count(face), false);
        for (hb_codepoint_t l = HB_SET_VALUE_INVALID; starts && hb_set_next(lookups, &l);)
            if (!addLookupStarts(face, gpos, lookupList, l, *starts)) starts.reset();
    }
    hb_set_destroy(lookups);
    return starts;
}

} // namespace lumentra::txt
