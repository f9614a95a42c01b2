#pragma once
// One hit of a search in a book: the contents entry of its chapter, its range in the chapter's text, the string
// searched for, and an excerpt for a list of hits: the hit with about fifty characters of context on each side,
// cut at word ends (going at most fifty characters further to find one), "..." where the cut falls inside a paragraph,
// and the hit underlined in black.
#include <memory>
#include <string>

#include "engine/pages/SearchHit.h"
#include "text/Forward.h"
#include "text/Range.h"

namespace lumentra {

class DIZIdaChapter;
class epubContentsElement;

// The reading surface highlights it as a SearchHit.
class epubSearchResult : public SearchHit {
public:
    // A hit at `position` of the chapter's text. The excerpt comes from the chapter's text as it stands; a chapter
    // whose text is purged gives an empty one.
    static std::shared_ptr<epubSearchResult> initWithChapter(
        const DIZIdaChapter& chapter, size_t position, const std::u16string& searchString);
    // A hit at `position` of `text`, the text of `entry`'s chapter (null: an empty excerpt), for a search that
    // holds the text itself.
    static std::shared_ptr<epubSearchResult> initWithEntry(std::shared_ptr<epubContentsElement> entry,
        const txt::AttributedString* text, size_t position, const std::u16string& searchString);

    const std::shared_ptr<epubContentsElement>& chapterDescription() const override { return m_chapterDescription; }
    void setChapterDescription(std::shared_ptr<epubContentsElement> entry) { m_chapterDescription = std::move(entry); }
    // The hit's position and the searched string's length, in UTF-16 code units.
    txt::Range rangeInChapter() const override { return m_rangeInChapter; }
    const std::u16string& searchString() const { return m_searchString; }
    void setSearchString(std::u16string searchString) { m_searchString = std::move(searchString); }
    // Never null.
    const std::shared_ptr<const txt::AttributedString>& formatedString() const { return m_formatedString; }

    // "chapter:%@\t range:%@\t text:%@" for the log.
    std::string description() const;

private:
    struct Passkey { };

public:
    epubSearchResult(Passkey, std::shared_ptr<epubContentsElement> entry, txt::Range range, std::u16string searchString,
        std::shared_ptr<const txt::AttributedString> excerpt);

private:
    std::shared_ptr<epubContentsElement> m_chapterDescription;
    txt::Range m_rangeInChapter;
    std::u16string m_searchString;
    std::shared_ptr<const txt::AttributedString> m_formatedString;
};

using epubSearchResultRef = std::shared_ptr<epubSearchResult>;

} // namespace lumentra
