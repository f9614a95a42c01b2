#pragma once
// One contents entry laid out for one page size: its pages, the number of pages of the book before it, the
// positions of its anchors and the styled text its frames were cut from, and its neighbours in the pager's chain.
//
// A chapter is made whole (all its pages) and then shared between the pager's threads and the sheets. What changes
// afterwards (the frames, dropped away from the reader, with the text under memory pressure, and restored from a
// fresh layout; the links to the neighbours; the page offset; whether it may be purged) is guarded for any thread.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/pages/DIZIdaPage.h"
#include "text/Forward.h"

namespace lumentra {

class epubContentsElement;
class epubSearchResult;

class DIZIdaChapter : public std::enable_shared_from_this<DIZIdaChapter> {
public:
    using Pages = std::vector<DIZIdaPageRef>;
    using Anchors = std::map<std::string, size_t>;
    using TextRef = std::shared_ptr<const txt::AttributedString>;

    // Points every page back at the new chapter. Every pair of spaces in the title becomes one space (one pass).
    // The chapter may be purged.
    static std::shared_ptr<DIZIdaChapter> initWithChapterNumber(
        int chapterNumber, const std::string& title, Pages pages, TextRef sourceText);
    ~DIZIdaChapter();
    DIZIdaChapter(const DIZIdaChapter&) = delete;
    DIZIdaChapter& operator=(const DIZIdaChapter&) = delete;

    // The contents entry laid out; set by the pager right after making the chapter.
    const std::shared_ptr<epubContentsElement>& info() const { return m_info; }
    void setInfo(std::shared_ptr<epubContentsElement> info) { m_info = std::move(info); }
    int chapterNumber() const { return m_chapterNumber; }
    const std::string& chapterTitle() const { return m_chapterTitle; }

    // The pages, fixed when the chapter was made.
    const Pages& pages() const { return m_pages; }
    int pagesCount() const { return int(m_pages.size()); }
    // The page at the index, or null; logs the request.
    DIZIdaPageRef getPageWithNumber(int index) const;
    // The hits of `string` in the chapter's text from the position `startingAt` on, in text order and not
    // overlapping, at most `resultCountLimit`. Case is ignored whatever `options` holds. None while the text is
    // purged.
    std::vector<std::shared_ptr<epubSearchResult>> locationsOfString(
        const std::u16string& string, unsigned options, long startingAt, int resultCountLimit) const;

    // Pages of the book before this chapter; setting it numbers the pages: page k becomes offset + k + 1.
    int pageOffset() const { return m_pageOffset.load(std::memory_order_acquire); }
    void setPageOffset(int offset);

    // Anchor id to its position in the chapter's text; set by the pager right after making the chapter.
    const Anchors& anchors() const { return m_anchors; }
    void setAnchors(Anchors anchors) { m_anchors = std::move(anchors); }

    // The styled text the frames were cut from; null once purged.
    TextRef sourceText() const;
    // Gives a purged chapter its text back (a search parsed it), so that later searches read it as it is.
    void setSourceText(TextRef text);

    // The neighbours in the pager's chain; null when not linked (or gone).
    std::shared_ptr<DIZIdaChapter> nextChapter() const;
    void setNextChapter(const std::shared_ptr<DIZIdaChapter>& chapter);
    std::shared_ptr<DIZIdaChapter> previousChapter() const;
    void setPreviousChapter(const std::shared_ptr<DIZIdaChapter>& chapter);

    bool purgable() const { return m_purgable.load(); }
    void setPurgable(bool purgable) { m_purgable.store(purgable); }

    // The first page at which the running total of page sizes (its own included) reaches the location; null
    // beyond the last page.
    DIZIdaPageRef pageForStringRange(long location) const;
    // The page that shows the character at `location`, as the pager opens a place: the page whose characters hold
    // it, the last page for the chapter's end; null beyond it. A page's first character is on that page, where
    // pageForStringRange answers the page before.
    DIZIdaPageRef pageHoldingLocation(long location) const;
    // True when the chapter has no pages or its first page still holds its frames.
    bool framesLoaded() const;
    // When purgable: every page drops its frames and the text goes. Numbers, sizes, pictures, footnotes and marks
    // stay, so that navigation still works; the frames come back with loadFramesFrom.
    void purgeFrames();
    // When purgable: every page drops its frames; the text stays, so that search and excerpts read it as before.
    void purgeFramesKeepingText();
    // Takes over the frames (page by page) and the text of `twin`, a fresh layout of the same entry, when the twin
    // is another chapter whose frames are loaded; otherwise changes nothing.
    void loadFramesFrom(const DIZIdaChapter& twin);

    // "Chapter %d. Title: %@; pages count: %d, prevChapter: %x, nextChapter: %x", then a line per page.
    std::string description() const;

private:
    struct Passkey { };

public:
    DIZIdaChapter(Passkey, int chapterNumber, std::string title, Pages pages, TextRef sourceText);

private:
    std::shared_ptr<epubContentsElement> m_info;
    const int m_chapterNumber;
    const std::string m_chapterTitle;
    const Pages m_pages;
    std::atomic<int> m_pageOffset { 0 };
    Anchors m_anchors;
    std::atomic<bool> m_purgable { true };

    mutable std::mutex m_mutex; // guards the text and the links
    TextRef m_sourceText;
    std::weak_ptr<DIZIdaChapter> m_nextChapter;
    std::weak_ptr<DIZIdaChapter> m_previousChapter;
};

using DIZIdaChapterRef = std::shared_ptr<DIZIdaChapter>;

} // namespace lumentra
