/*
 * Keeps what bookmarks and notes have in common and moves it to and from stored records. A new
 * mark takes its place from a laid-out chapter and cuts an excerpt from the chapter's source text;
 * a stored one enters through initMarkWithDictionary, which checks the numbers before a subclass
 * constructor converts them. The record constructor reads the keys that serialize writes, and the
 * excerpt is stored as its text and paragraph styles alone, so both directions have to change
 * together.
 */
#include "engine/marks/epubMark.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/book/epubContentsElement.h"
#include "engine/marks/epubBookmark.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/pages/DIZIdaChapter.h"
#include "foundation/RangeText.h"
#include "foundation/Text.h"
#include "text/AttributedString.h"
#include "text/ParagraphStyle.h"

namespace lumentra {

namespace {

using S = txt::ParagraphStyleSpecifier;

// The settings an excerpt keeps, in the order a decoded style is built; the stored keys are their numbers.
constexpr S kExcerptSettings[] = { S::Alignment, S::FirstLineHeadIndent, S::ParagraphSpacing, S::ParagraphSpacingBefore,
    S::HeadIndent, S::TailIndent };

// Renumbering the specifiers would make excerpts stored earlier read back with the wrong settings.
std::string settingKey(S specifier)
{
    return std::to_string(int(specifier));
}

using fnd::isWhitespaceOrNewline;

// A missing value, a non-number, NaN and infinity all fail. The range is tested on the double,
// before a conversion to an integer could go out of range.
bool isNumberIn(const fnd::Value* value, double lowest, double highest)
{
    return value && value->isNumber() && std::isfinite(value->asDouble()) && value->asDouble() >= lowest
        && value->asDouble() <= highest;
}

// Offsets and lengths past 2^62 are no text's: such a record is damaged, and the page tests add these two.
bool isTextOffset(const fnd::Value* value)
{
    return isNumberIn(value, 0, 0x1p62);
}

bool isChapterNumber(const fnd::Value* value)
{
    return isNumberIn(value, INT32_MIN, INT32_MAX);
}

} // namespace

// Cuts the words around a mark: about 30 characters to each side, widened to white space so that
// no word is split. For a bookmark at 100 with white space at 66 and 133, start goes from 70 back
// to 66 and end from 130 on to 133; characters 67 to 132 are kept, with dots on both sides.
std::shared_ptr<txt::AttributedString> markExcerpt(
    const txt::AttributedString& text, size_t location, size_t length, int32_t type)
{
    const std::u16string& s = text.string();
    const long L = text.length();
    if (L == 0) return std::make_shared<txt::AttributedString>();
    // Both are clamped to the text, so an offset past its end gives the excerpt of the end, and
    // the sums below cannot overflow.
    const long loc = long(std::min<size_t>(location, size_t(L)));
    const long len = long(std::min<size_t>(length, size_t(L)));

    long start = loc > 30 ? loc - 30 : 0;
    long end = type == epubMark::kNoteType ? loc + len + 29 : loc + 30;
    // The loop below reads the character at end, so it has to begin on an existing one.
    if (end >= L) end = L - 1;
    while (!isWhitespaceOrNewline(s[size_t(start)]) && start != 0) --start;
    // A start other than 0 stopped on white space, which is left out; at 0 the text's first
    // character is kept.
    const long begin = start != 0 ? start + 1 : 0;
    while (end < L && !isWhitespaceOrNewline(s[size_t(end)])) ++end;

    auto excerpt = std::make_shared<txt::AttributedString>(text.substring({ begin, std::max(end, begin) - begin }));
    if (begin != 0) {
        // The dots take the attributes of the character beside them, so the paragraph style covers
        // them too.
        txt::AttributedString front(u"...", excerpt->length() ? *excerpt->attributesAtIndex(0) : txt::Attributes());
        excerpt->insert(front, 0);
    }
    if (end != L) {
        txt::AttributedString back(
            u"...", excerpt->length() ? *excerpt->attributesAtIndex(excerpt->length() - 1) : txt::Attributes());
        excerpt->append(back);
    }
    // Measured after the dots went in, so that font, colour and superscript are removed from them
    // as well.
    const txt::Range all { 0, excerpt->length() };
    excerpt->removeAttribute(txt::AttributeKey::Font, all);
    excerpt->removeAttribute(txt::AttributeKey::ForegroundColor, all);
    excerpt->removeAttribute(txt::AttributeKey::Superscript, all);
    return excerpt;
}

epubMark::epubMark(int32_t type, const DIZIdaChapter& chapter, size_t location, fnd::Date date,
    std::optional<std::string> description, size_t excerptLength)
    : m_type(type)
    , m_chapter(chapter.info())
    , m_chapterNumber(chapter.info() ? chapter.info()->readOrder() : chapter.chapterNumber())
    , m_location(location)
    , m_date(date)
    , m_markDescription(std::move(description))
{
    // A chapter without source text gives an empty excerpt, not a null one: serialize dereferences
    // it unchecked.
    TextRef source = chapter.sourceText();
    m_markEnclousingText = source ? markExcerpt(*source, location, excerptLength, type)
                                  : std::make_shared<const txt::AttributedString>();
}

epubMark::epubMark(int32_t type, const fnd::Value& record, const ChaptersByReadOrder& chapters)
    : m_type(type)
    , m_chapterNumber(int32_t(record.get("chapter").asInt()))
{
    // If the book has no chapter of this number, m_chapter stays null but the number is kept, and
    // serialize writes it back unchanged.
    if (auto it = chapters.find(m_chapterNumber); it != chapters.end()) m_chapter = it->second;
    m_location = size_t(record.get("location").asUnsigned());
    // serialize writes the date as plain seconds, yet a record may also hold a real date value;
    // both are accepted. Anything else leaves the default date and does not reject the mark.
    if (const fnd::Value* date = record.find("date")) {
        if (date->isDate())
            m_date = { date->asDate() };
        else if (date->isNumber() && std::isfinite(date->asDouble()))
            m_date = { date->asDouble() };
    }
    if (const fnd::Value* description = record.find("description"); description && description->isString())
        m_markDescription = description->asString();
    m_markEnclousingText = decodeAttributedString(record.get("enclousingText"));
}

epubMark::~epubMark() = default;

// Answers null for a record that cannot become a mark. Type, chapter and location are required of
// both kinds and a length of notes only; date, description and excerpt may be absent or damaged.
std::shared_ptr<epubMark> epubMark::initMarkWithDictionary(
    const fnd::Value& record, const ChaptersByReadOrder& chapters)
{
    if (!record.isDictionary()) return nullptr;
    const fnd::Value* type = record.find("type");
    const fnd::Value* chapter = record.find("chapter");
    if (!type || !type->isNumber() || !isChapterNumber(chapter) || !isTextOffset(record.find("location")))
        return nullptr;
    // Compared as doubles, so a type of 1.5 matches neither kind instead of being cut to 1.
    if (type->asDouble() == kBookmarkType) return epubBookmark::initWithDictionary(record, chapters);
    if (type->asDouble() == kNoteType && isTextOffset(record.find("lenght")))
        return epubLocalNote::initWithDictionary(record, chapters);
    return nullptr;
}

void epubMark::setChapter(std::shared_ptr<epubContentsElement> chapter)
{
    m_chapter = std::move(chapter);
    // Clearing the chapter keeps the last known number, which serialize falls back on.
    if (m_chapter) m_chapterNumber = m_chapter->readOrder();
}

void epubMark::setMarkEnclousingText(TextRef text)
{
    m_markEnclousingText = text ? std::move(text) : std::make_shared<const txt::AttributedString>();
}

fnd::Value epubMark::serialize() const
{
    fnd::Value record = fnd::Value::dictionary();
    // The chapter's present read order wins over the remembered number, which serves only while no
    // chapter is attached.
    record.set("chapter", fnd::Value::integer(m_chapter ? m_chapter->readOrder() : m_chapterNumber));
    record.set("type", fnd::Value::integer(m_type));
    record.set("location", fnd::Value::unsignedInteger(m_location));
    record.set("date", fnd::Value::real(m_date.secondsSinceReferenceDate));
    if (m_markDescription) record.set("description", *m_markDescription);
    record.set("enclousingText", encodeAttributedString(*m_markEnclousingText));
    return record;
}

// Walks the text run by run and stores one settings dictionary for each run with a paragraph
// style, keyed by the run's range. Runs without a style add no entry, and other attributes are not
// stored.
fnd::Value epubMark::encodeAttributedString(const txt::AttributedString& text)
{
    fnd::Value styles = fnd::Value::dictionary();
    const long length = text.length();
    for (long i = 0; i < length;) {
        txt::Range run;
        txt::AttributeValue value = text.attributeAtIndex(txt::AttributeKey::ParagraphStyle, i, &run, { 0, length });
        if (auto* style = std::get_if<txt::ParagraphStyleRef>(&value); style && *style) {
            fnd::Value settings = fnd::Value::dictionary();
            for (S specifier : kExcerptSettings) {
                const double v = (*style)->value(specifier);
                settings.set(settingKey(specifier),
                    specifier == S::Alignment ? fnd::Value::integer(int64_t(v)) : fnd::Value::real(v));
            }
            styles.set(fnd::stringFromRange({ size_t(run.location), size_t(run.length) }), settings);
        }
        // Moves on by at least one character, so the loop ends even if a run comes back empty.
        i = std::max(run.end(), i + 1);
    }
    fnd::Value encoded = fnd::Value::dictionary();
    encoded.set("text", fnd::Value::fromUtf16(text.string()));
    encoded.set("paragraphStyles", styles);
    return encoded;
}

// Rebuilds an excerpt from encodeAttributedString's form. Damage costs only the part it touches:
// without readable text the result is empty, and a style whose range does not fit is skipped.
epubMark::TextRef epubMark::decodeAttributedString(const fnd::Value& encoded)
{
    const fnd::Value* text = encoded.find("text");
    auto decoded = std::make_shared<txt::AttributedString>(text && text->isString() ? text->asU16() : std::u16string());
    const fnd::Value* styles = encoded.find("paragraphStyles");
    if (!styles || !styles->isDictionary()) return decoded;
    for (const auto& [key, values] : styles->asDictionary()) {
        const fnd::Range range = fnd::rangeFromString(key);
        // The length is compared with what remains after the location, since adding the two could
        // wrap around. In a text of 50, location 40 with length 10 passes and length 11 is
        // skipped.
        if (range.length == 0 || range.location > size_t(decoded->length())
            || range.length > size_t(decoded->length()) - range.location)
            continue;
        std::vector<txt::ParagraphStyleSetting> settings;
        for (S specifier : kExcerptSettings) {
            const fnd::Value* v = values.find(settingKey(specifier));
            // A missing or unusable setting counts as 0, so the style still gets all its settings.
            double number = v && v->isNumber() && std::isfinite(v->asDouble()) ? v->asDouble() : 0;
            // Clamped before the cast, because converting a double outside the integer's range is
            // undefined: 300 becomes 255 and -4 becomes 0.
            if (specifier == S::Alignment) number = double(uint8_t(int64_t(std::clamp(number, 0.0, 255.0))));
            settings.push_back({ specifier, number });
        }
        decoded->addAttribute(txt::AttributeKey::ParagraphStyle, txt::ParagraphStyle::create(std::move(settings)),
            { long(range.location), long(range.length) });
    }
    return decoded;
}

bool epubMark::belongsToPage(const DIZIdaPage&) const
{
    return false;
}

int epubMark::compare(const epubMark& other) const
{
    // Orders by offset alone, so marks at the same offset of different chapters compare equal. The
    // offsets are unsigned, so their difference would not give a usable sign.
    return m_location < other.m_location ? -1 : m_location > other.m_location ? 1 : 0;
}

std::string epubMark::description() const
{
    return fnd::format("%s in chapter %s at offset %d posted on %s", m_type == kNoteType ? "Note" : "Bookmark",
        m_chapter ? m_chapter->description().c_str() : "(null)", int(m_location), m_date.description().c_str());
}

} // namespace lumentra
