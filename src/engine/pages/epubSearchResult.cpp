/*
 * Builds search hits, each with an excerpt of the surrounding text ready for display. Both
 * factories end in initWithEntry, which records the range and has excerpt() copy and decorate a
 * piece of the text. The hit keeps no reference to the chapter's text, so its excerpt stays
 * readable after the text is purged.
 */
#include "engine/pages/epubSearchResult.h"

#include <algorithm>

#include "engine/book/epubContentsElement.h"
#include "engine/pages/DIZIdaChapter.h"
#include "foundation/RangeText.h"
#include "foundation/Text.h"
#include "graphics/Color.h"
#include "text/AttributedString.h"

namespace lumentra {

namespace {

// Characters of context wanted on each side of the hit, and how far at most each side goes on to a word's end:
// a text without white space (a long address, a script written without spaces) would otherwise be taken whole.
constexpr long kContext = 50;
// Counted from where the context ends, so the text before a hit can reach 100 units in all.
constexpr long kWidening = 50;

using fnd::isNewline;
using fnd::isWhitespaceOrNewline;

// The result is never null, which description() relies on. A location past the end is moved to the
// last character.
std::shared_ptr<const txt::AttributedString> excerpt(const txt::AttributedString* text, long location, long length)
{
    auto out = std::make_shared<txt::AttributedString>();
    if (!text || text->length() == 0) return out;
    const std::u16string& s = text->string();
    const long n = text->length();
    location = std::clamp(location, 0L, n - 1);

    long start = location <= kContext ? 0 : location - kContext;
    // For a hit at 300 the context starts at 250 and may move back to 200 at most. It stops early
    // where the character before it is white space, so the excerpt opens on a whole word.
    const long earliest = std::max(0L, start - kWidening);
    while (start > earliest && !isWhitespaceOrNewline(s[size_t(start - 1)])) --start;
    // The index of the last character taken, not one past it; hence the + 1 in the substring
    // length and the n - 1 limits.
    long end = std::min(n - 1, location + length + kContext);
    const long latest = std::min(n - 1, end + kWidening);
    while (end < latest && !isWhitespaceOrNewline(s[size_t(end + 1)])) ++end;

    *out = text->substring({ start, end - start + 1 });
    long hit = location - start;
    // "..." says the cut falls inside a paragraph, and takes the look of the text beside it.
    if (start > 0 && !isNewline(s[size_t(start - 1)])) {
        out->insert(txt::AttributedString(u"...", *out->attributesAtIndex(0)), 0);
        // The inserted dots push the hit three places to the right, and the underline must follow.
        hit += 3;
    }
    if (end < n - 1 && !isNewline(s[size_t(end + 1)]))
        out->append(txt::AttributedString(u"...", *out->attributesAtIndex(out->length() - 1)));
    // A hit that runs past the end of the text is underlined only as far as the excerpt goes.
    const long underlined = std::min(length, out->length() - hit);
    if (underlined > 0) {
        out->addAttribute(txt::AttributeKey::UnderlineStyle, int32_t(1), { hit, underlined });
        out->addAttribute(txt::AttributeKey::UnderlineColor, gfx::Color::blackColor(), { hit, underlined });
    }
    return out;
}

} // namespace

epubSearchResult::epubSearchResult(Passkey, std::shared_ptr<epubContentsElement> entry, txt::Range range,
    std::u16string searchString, std::shared_ptr<const txt::AttributedString> excerpt)
    : m_chapterDescription(std::move(entry))
    , m_rangeInChapter(range)
    , m_searchString(std::move(searchString))
    , m_formatedString(std::move(excerpt))
{
}

std::shared_ptr<epubSearchResult> epubSearchResult::initWithChapter(
    const DIZIdaChapter& chapter, size_t position, const std::u16string& searchString)
{
    // The temporary reference from sourceText() lives until this whole call returns, so the raw
    // pointer stays valid while the excerpt is copied.
    return initWithEntry(chapter.info(), chapter.sourceText().get(), position, searchString);
}

std::shared_ptr<epubSearchResult> epubSearchResult::initWithEntry(std::shared_ptr<epubContentsElement> entry,
    const txt::AttributedString* text, size_t position, const std::u16string& searchString)
{
    // The range is stored as given; excerpt() clamps only its own copy of the location.
    const txt::Range range(long(position), long(searchString.size()));
    return std::make_shared<epubSearchResult>(
        Passkey(), std::move(entry), range, searchString, excerpt(text, range.location, range.length));
}

std::string epubSearchResult::description() const
{
    return "chapter:" + (m_chapterDescription ? m_chapterDescription->description() : std::string("(null)"))
        + "\t range:" + fnd::stringFromRange({ size_t(m_rangeInChapter.location), size_t(m_rangeInChapter.length) })
        + "\t text:" + fnd::toUtf8(m_formatedString->string());
}

} // namespace lumentra
