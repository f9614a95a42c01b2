#pragma once
// The book's search: every occurrence of a string, case ignored, in the chapters of a loaded pager in contents
// order, from one entry and offset on, up to a limit. Occurrences do not overlap. Each chapter is searched in
// the text it holds; a chapter whose text was purged is parsed again (as the page size 320 x 480 and the book's
// font size give it, an entry that shares its file cut to its anchors) and keeps that text for later searches.
// While a chapter is searched it may not be purged; afterwards it may as much as before. The search holds each
// text by shared ownership, so a memory warning while it runs takes nothing from under it.
//
// Runs on any thread; the pager's chapters and their texts are safe to share.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/pages/DIZIdaChapter.h"
#include "engine/pages/epubSearchResult.h"

namespace lumentra {

class epubContentsElement;
class epubPager;

class BookSearch {
public:
    using Results = std::vector<epubSearchResultRef>;
    // Asked between chapters: true ends the search with what it has found.
    using Cancelled = std::function<bool()>;

    // The first run asks for one more than a page of hits, so that the list knows a further page exists;
    // each continuation asks for a page.
    static constexpr int kFirstRunLimit = 101;
    static constexpr int kContinuationLimit = 100;
    // The page the chapters are parsed for when their text is not held.
    static constexpr double kParseWidth = 320;
    static constexpr double kParseHeight = 480;

    // At most `limit` hits of `string` from `offset` of `from`'s chapter (none: the first entry) on. An entry
    // that the pager does not list, an empty string or a limit below 1 finds nothing.
    static Results search(epubPager& pager, const std::u16string& string,
        const std::shared_ptr<epubContentsElement>& from, size_t offset, int limit, double baseFontSize,
        const Cancelled& cancelled = {});

    // The text of the entry's chapter: the one it holds, or its file parsed again (kept in the chapter);
    // null when the file gives none.
    static DIZIdaChapter::TextRef chapterText(
        epubPager& pager, const epubContentsElement& entry, DIZIdaChapter* chapter, double baseFontSize);
};

} // namespace lumentra
