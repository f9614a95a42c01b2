#pragma once
// A bookmark or a note attached to a chapter of an open book: shown on the pages it falls on, listed with an
// excerpt of the text around it, and kept in the book folder by the notes manager.
//
// The stored form (one property-list dictionary per mark): "chapter" (the chapter's readOrder), "type" (1 or
// 2), "location", "date" (seconds since 2001-01-01 UTC, a real), "description" (only when there is one) and
// "enclousingText" (the encoded excerpt: "text" and "paragraphStyles"); a note adds "lenght" and "color".
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "foundation/Value.h"
#include "text/Forward.h"

namespace lumentra {

class DIZIdaChapter;
class DIZIdaPage;
class epubContentsElement;

class epubMark {
public:
    static constexpr int32_t kBookmarkType = 1;
    static constexpr int32_t kNoteType = 2;
    using ChaptersByReadOrder = std::map<int32_t, std::shared_ptr<epubContentsElement>>;
    using TextRef = std::shared_ptr<const txt::AttributedString>;

    // A bookmark for a record of type 1, a note for type 2; null for a record that is no dictionary, of another
    // type, whose chapter is not a 32-bit number, or whose location (or, for a note, length) is not a number
    // from 0 to 2^62. The chapter is the entry under the record's chapter number; a number with no entry gives
    // a mark without a chapter that keeps its number. Fields of another kind (description, date, excerpt,
    // colour) read as absent.
    static std::shared_ptr<epubMark> initMarkWithDictionary(
        const fnd::Value& record, const ChaptersByReadOrder& chapters);
    virtual ~epubMark();

    // The stored form.
    virtual fnd::Value serialize() const;

    // The excerpt to and from its stored form. Decoding skips paragraph-style entries whose range does not lie
    // in the text.
    static fnd::Value encodeAttributedString(const txt::AttributedString& text);
    static TextRef decodeAttributedString(const fnd::Value& encoded);

    // Whether the mark is shown on the page.
    virtual bool belongsToPage(const DIZIdaPage& page) const;
    // Ascending by location: -1, 0 (same location) or 1.
    int compare(const epubMark& other) const;
    // "Bookmark in chapter … at offset … posted on …" (or "Note …"), for logs.
    std::string description() const;

    int32_t type() const { return m_type; }
    // The contents entry of the marked chapter; null when the stored chapter number has no entry.
    const std::shared_ptr<epubContentsElement>& chapter() const { return m_chapter; }
    void setChapter(std::shared_ptr<epubContentsElement> chapter);
    // The chapter number stored: the chapter's readOrder, or the number read for a mark without a chapter.
    int32_t chapterNumber() const { return m_chapterNumber; }
    size_t location() const { return m_location; }
    const fnd::Date& date() const { return m_date; }
    const std::optional<std::string>& markDescription() const { return m_markDescription; }
    void setMarkDescription(std::optional<std::string> description) { m_markDescription = std::move(description); }
    // The excerpt around the mark, carrying paragraph styles only; never null.
    const TextRef& markEnclousingText() const { return m_markEnclousingText; }
    void setMarkEnclousingText(TextRef text);

protected:
    // A new mark of `chapter` (laid out) with the excerpt of `excerptLength` characters from `location`.
    epubMark(int32_t type, const DIZIdaChapter& chapter, size_t location, fnd::Date date,
        std::optional<std::string> description, size_t excerptLength);
    // From a record that initMarkWithDictionary checked.
    epubMark(int32_t type, const fnd::Value& record, const ChaptersByReadOrder& chapters);

private:
    int32_t m_type;
    std::shared_ptr<epubContentsElement> m_chapter;
    int32_t m_chapterNumber = 0;
    size_t m_location = 0;
    fnd::Date m_date;
    std::optional<std::string> m_markDescription;
    TextRef m_markEnclousingText;
};

using epubMarkRef = std::shared_ptr<epubMark>;

// The excerpt of a new mark: the text from about 30 characters before `location` to about 30 after the marked
// range (`length` 0 for a bookmark), widened to whole words, with "..." where it was cut, carrying paragraph
// styles only. A location past the text's end is taken as its end; an empty text gives an empty excerpt.
std::shared_ptr<txt::AttributedString> markExcerpt(
    const txt::AttributedString& text, size_t location, size_t length, int32_t type);

} // namespace lumentra
