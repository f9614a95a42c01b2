#pragma once
// Shared by the tests of lines and of what lays them out: text in one font, and the order in which a line's
// clusters are drawn, beside the order ICU's bidirectional algorithm gives them.
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unicode/ubidi.h>
#include <vector>

#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/Line.h"
#include "text/LineImpl.h"

namespace lumentra::test {

inline std::shared_ptr<const txt::AttributedString> textInFont(std::u16string s, const txt::FontRef& font)
{
    txt::Attributes a;
    a.set(txt::AttributeKey::Font, font);
    return std::make_shared<const txt::AttributedString>(std::move(s), a);
}

// The clusters of a line in the order its glyphs are drawn, left to right, each once.
inline std::vector<long> drawnClusters(const txt::Line& line)
{
    std::vector<long> out;
    for (const txt::GlyphRun& run : line.impl().runs)
        for (const txt::Glyph& g : run.glyphs)
            if (out.empty() || out.back() != g.cluster) out.push_back(g.cluster);
    return out;
}

// The same order as ICU finds it for the line `line` of the paragraph `paragraph`: its visual map, each
// character replaced by the cluster (of `clusters`) that holds it.
inline std::vector<long> icuClusters(
    const std::u16string& s, txt::Range paragraph, txt::Range line, std::vector<long> clusters)
{
    std::sort(clusters.begin(), clusters.end());
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* para = ubidi_open();
    UBiDi* bidiLine = ubidi_open();
    ubidi_setPara(para, reinterpret_cast<const UChar*>(s.data() + paragraph.location), int32_t(paragraph.length),
        UBIDI_DEFAULT_LTR, nullptr, &err);
    ubidi_setLine(
        para, int32_t(line.location - paragraph.location), int32_t(line.end() - paragraph.location), bidiLine, &err);
    std::vector<int32_t> map(size_t(line.length));
    ubidi_getVisualMap(bidiLine, map.data(), &err);
    EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
    ubidi_close(bidiLine);
    ubidi_close(para);
    std::vector<long> out;
    for (int32_t logical : map) {
        long index = line.location + logical;
        auto holder = std::upper_bound(clusters.begin(), clusters.end(), index);
        long cluster = holder == clusters.begin() ? index : *(holder - 1);
        if (out.empty() || out.back() != cluster) out.push_back(cluster);
    }
    return out;
}

// The paragraph of `s` that holds `line`: from after the "\n" before it to after the "\n" that ends it.
inline txt::Range paragraphAround(const std::u16string& s, txt::Range line)
{
    size_t start = 0;
    if (line.location > 0) {
        size_t newline = s.rfind(u'\n', size_t(line.location - 1));
        start = newline == std::u16string::npos ? 0 : newline + 1;
    }
    size_t end = s.find(u'\n', size_t(line.location));
    end = end == std::u16string::npos ? s.size() : end + 1;
    return { long(start), long(end - start) };
}

} // namespace lumentra::test
