/*
 * Scans a pager's chapters one after another for a string and collects the hits until the limit is
 * reached or the caller cancels. For each chapter, search first takes a hold against purging, then
 * gets the text from chapterText and passes it to the finder. chapterText prefers the text the
 * chapter holds, and otherwise parses the file and stores the result in the chapter. The holds of
 * all searches share one table under one mutex, so searches on several threads can read the same
 * chapter.
 */
#include "reader/search/BookSearch.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "engine/book/epubContentsElement.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/css/ChapterStyling.h"
#include "engine/pager/epubPager.h"
#include "foundation/Log.h"
#include "reader/search/CaseInsensitiveFinder.h"
#include "text/AttributedString.h"

namespace lumentra {

namespace {

// Keeps a chapter from being purged while one or more searches read it, and gives it back the purgable flag
// it had before the first of them began.
class PurgeHold {
public:
    explicit PurgeHold(std::shared_ptr<DIZIdaChapter> chapter)
        : m_chapter(std::move(chapter))
    {
        if (!m_chapter) return;
        std::lock_guard lock(mutex());
        Held& held = table()[m_chapter.get()];
        // Only the first hold records the flag, as later ones would read the false set below. With
        // two searches on a purgable chapter the count goes 1, 2, 1, 0, and true is restored only
        // at the last step.
        if (held.count++ == 0) held.purgable = m_chapter->purgable();
        m_chapter->setPurgable(false);
    }
    ~PurgeHold()
    {
        if (!m_chapter) return;
        // The lock covers the flag as well as the table, so no other hold can begin between the
        // last release and the restoring of the flag.
        std::lock_guard lock(mutex());
        auto found = table().find(m_chapter.get());
        if (--found->second.count > 0) return;
        m_chapter->setPurgable(found->second.purgable);
        table().erase(found);
    }
    PurgeHold(const PurgeHold&) = delete;
    PurgeHold& operator=(const PurgeHold&) = delete;

private:
    struct Held {
        int count = 0;
        bool purgable = true;
    };
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    // Raw pointers can serve as keys because each hold owns its chapter, so an address cannot be
    // reused while its entry exists.
    static std::map<const DIZIdaChapter*, Held>& table()
    {
        static std::map<const DIZIdaChapter*, Held> t;
        return t;
    }
    std::shared_ptr<DIZIdaChapter> m_chapter;
};

// The position of an anchor in the parsed file; `otherwise` for an entry without one, 0 for one the file lacks.
long anchorPosition(const epubXMLParser& parser, const std::optional<std::string>& anchor, long otherwise, long length)
{
    if (!anchor) return otherwise;
    auto found = parser.anchors().find(*anchor);
    return found == parser.anchors().end() ? 0 : std::min(long(found->second), length);
}

} // namespace

DIZIdaChapter::TextRef BookSearch::chapterText(
    epubPager& pager, const epubContentsElement& entry, DIZIdaChapter* chapter, double baseFontSize)
{
    if (chapter)
        if (DIZIdaChapter::TextRef held = chapter->sourceText()) return held;
    if (!entry.fileName()) return nullptr;
    const std::unique_ptr<epubXMLParser> parser = epubXMLParser::create(
        *entry.fileName(), gfx::Size(kParseWidth, kParseHeight), float(baseFontSize), ChapterStyling::shared());
    if (!parser || parser->failed() || !parser->attributedText()) {
        fnd::logf(fnd::LogLevel::Error, "search: %s gives no text", entry.fileName()->c_str());
        return nullptr;
    }
    const long length = parser->attributedText()->length();
    txt::Range range(0, length);
    // In a text of 1000, anchors at 400 and 700 give the range (400, 300). An entry that starts at
    // 700 and has no finish anchor gets (700, 300). A finish before the start gives an empty
    // range, not a negative length.
    if (entry.sharesFileWithOtherChapters()) {
        const long start = anchorPosition(*parser, entry.startAnchor(), 0, length);
        const long finish = anchorPosition(*parser, entry.finishAnchor(), length, length);
        range = txt::Range(start, std::max(0L, finish - start));
    }
    DIZIdaChapter::TextRef text = pager.attributedStringForChapter(entry, *parser, range);
    if (chapter && text) chapter->setSourceText(text);
    return text;
}

BookSearch::Results BookSearch::search(epubPager& pager, const std::u16string& string,
    const std::shared_ptr<epubContentsElement>& from, size_t offset, int limit, double baseFontSize,
    const Cancelled& cancelled)
{
    Results results;
    if (string.empty() || limit < 1) return results;
    const epubPager::ContentsList& contents = pager.contents();
    size_t first = 0;
    if (from) {
        // Entries are compared by pointer, so `from` must be the very object the pager lists. An
        // equal copy finds nothing.
        auto found = std::find(contents.begin(), contents.end(), from);
        if (found == contents.end()) return results;
        first = size_t(found - contents.begin());
    }
    results.reserve(size_t(limit));
    const CaseInsensitiveFinder finder(string);
    for (size_t i = first; i < contents.size() && int(results.size()) < limit; ++i) {
        if (cancelled && cancelled()) break;
        const std::shared_ptr<epubContentsElement>& entry = contents[i];
        if (!entry) continue;
        const DIZIdaChapterRef chapter = pager.chapterForEntry(*entry);
        // The hold has to exist before the text is fetched, so that a freshly stored text is not
        // purged at once. It ends with each pass of the loop, also on continue.
        const PurgeHold hold(chapter);
        const DIZIdaChapter::TextRef text = chapterText(pager, *entry, chapter.get(), baseFontSize);
        if (!text) continue;
        // The offset applies to the first chapter alone and is cut to the text's length. Later
        // chapters are read from their beginning.
        const size_t start = i == first ? std::min(offset, size_t(text->length())) : 0;
        // The finder is asked only for what is still missing: with a limit of 101 and 95 hits so
        // far, at most 6 more.
        for (const fnd::Range& found : finder.find(text->string(), start, size_t(limit) - results.size()))
            results.push_back(epubSearchResult::initWithEntry(entry, text.get(), found.location, string));
    }
    return results;
}

} // namespace lumentra
