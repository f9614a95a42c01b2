#pragma once
// Paginates one open book for one page size, font and page mode: lays each contents entry out as a chapter of
// pages (on demand and on a background loader that numbers the whole book when done), keeps the reading
// position, moves it by page, chapter, link and fraction, keeps the frames of chapters near the reader (past a
// budget, and under memory pressure, others give theirs up) and answers footnote texts.
//
// Threads: the main thread (page turns, neighbour pages, numbers), the loader, a chapter-switch thread and a
// search thread all enter a pager. The reading position is guarded by one lock, so that a page index is never
// paired with another chapter; a navigation call holds it throughout, laying chapters out on the way. The
// position a call leaves is published as that call lets go of the lock, under a small lock of its own: the
// reads of the position (the current page, chapter, place and page number, and the neighbour page within the
// chapter) take that one, and never wait for a layout. The chapter list is guarded by `pageReplacementLock`
// (held for filing, purging and counting, never while laying out); the parsed shared files by `fileLoadLock`. The
// loader holds the pager by shared ownership, so a pager is always made through `initWithBook` and may be released
// while its loader still runs; once `abort` returns, no notification of the pager starts (one that the loader is
// delivering at that moment reaches its remaining observers). Observers are called on the posting thread with none of
// the pager's locks held, so they may call back in; a critical error met while a navigation call holds the position is
// posted when that call lets go of it. The loader is a tracked thread (fnd::Thread): stopping background work aborts
// the pager.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/pages/DIZIdaChapter.h"
#include "graphics/Rect.h"
#include "text/Forward.h"
#include "text/Range.h"

namespace lumentra {

namespace fnd {
class Value;
}
class ChapterReadAhead;
class EMBook;
class epubContentsElement;
class epubImage;
class epubXMLParser;

// Notification names and the progress key the pager posts.
namespace PagerNotification {
inline constexpr const char* Loading = "parserLoading"; // user info {"progress": 0..1}
inline constexpr const char* ProgressKey = "progress";
inline constexpr const char* Loaded = "parserLoaded";
inline constexpr const char* CriticalError = "pagerCriticalError";
} // namespace PagerNotification

class epubPager : public std::enable_shared_from_this<epubPager> {
public:
    using ContentsList = std::vector<std::shared_ptr<epubContentsElement>>;
    using EntryRef = std::shared_ptr<epubContentsElement>;

    // Results of the navigation calls.
    enum Status : int {
        StatusDone = 0,
        StatusNoLayout = 1, // the chapter gave no layout
        StatusStartOfBook = 3,
        StatusEndOfBook = 4,
        StatusNotReady = 5, // no current chapter, or loading not complete where that is required
        StatusNotFound = 6, // no entry holds the file or anchor
    };

    // Counts the loader threads of a pager that are still running; outlives the pager, so that an owner can
    // wait for the threads after releasing it.
    class LoaderTracker {
    public:
        // True when no loader runs, or once the last one ended within the timeout.
        bool waitUntilIdle(std::chrono::milliseconds timeout);
        void started();
        void ended();

    private:
        std::mutex m_mutex;
        std::condition_variable m_idle;
        int m_running = 0;
    };

    // A pager over `contents` for `frame` (the page's text area in points, multiplied by the screen scale);
    // no current chapter, nothing laid out. The book is not kept alive by the pager.
    static std::shared_ptr<epubPager> initWithBook(
        const std::shared_ptr<EMBook>& book, ContentsList contents, txt::FontRef font, gfx::Rect frame);
    ~epubPager();
    epubPager(const epubPager&) = delete;
    epubPager& operator=(const epubPager&) = delete;

    // --- Chapter layout

    // The parsed file of the entry, or null (the pager aborts with "pagerCriticalError") when it cannot be read.
    // A file shared by several entries is parsed once; other threads wait for that parse.
    std::shared_ptr<epubXMLParser> xmlParserForChapter(const epubContentsElement& entry);
    // The entry's characters in its file. Raises InvalidBookException when a start or finish anchor is missing.
    txt::Range rangeInFileOfChapter(const epubContentsElement& entry, const epubXMLParser& parser) const;
    // What the layout takes of the parsed file for one entry, given the entry's `range` in the file. An entry that
    // owns its file takes all of it; one that shares its file only what lies in the range, with positions
    // made chapter-relative.
    //   The styled text (null when the parser has none).
    std::shared_ptr<const txt::AttributedString> attributedStringForChapter(
        const epubContentsElement& entry, const epubXMLParser& parser, txt::Range range) const;
    //   The ranges of the footnote marks by location; of a shared file those strictly after the range's start and
    //   strictly before its last character.
    std::vector<txt::Range> footnotesRangesForChapter(
        const epubContentsElement& entry, const epubXMLParser& parser, txt::Range range) const;
    //   The first picture at or after the chapter-relative position (its own position stays the file's); of a
    //   shared file none at or past the range's end.
    std::shared_ptr<epubImage> firstImageFromPosition(
        long position, const epubContentsElement& entry, const epubXMLParser& parser, txt::Range range) const;
    //   The anchors; of a shared file those inside the range.
    DIZIdaChapter::Anchors anchorsForChapter(
        const epubContentsElement& entry, const epubXMLParser& parser, txt::Range range) const;
    // Whether a chapter laid out keeps the frames of its pages, given the characters of its text; one that
    // does not drops each page's frames as soon as the page is filled (see DIZIdaChapter::purgeFramesKeepingText).
    using FramesKeeping = std::function<bool(long characters)>;
    // The entry laid out into a new chapter (an error chapter when its file gives no text), with every page's
    // frames unless `keepFrames` says otherwise. Raises InvalidBookException for a missing anchor.
    DIZIdaChapterRef parseChapter(const EntryRef& entry, const FramesKeeping& keepFrames = nullptr);
    // Lays the entry out and files it (or restores the frames of the chapter already filed); the filed chapter.
    DIZIdaChapterRef addChapterToListWithDescription(const EntryRef& entry, const FramesKeeping& keepFrames = nullptr);
    // The filed chapter of the entry; null while it is not laid out.
    DIZIdaChapterRef chapterForEntry(const epubContentsElement& entry) const;
    // The filed chapters in contents order (null where not laid out).
    std::vector<DIZIdaChapterRef> chapters() const;
    const ContentsList& contents() const { return m_contents; }
    // Ascent + descent + leading of the frame's last line; 0 for a frame without lines.
    static double getLastLineHeightInTKFrame(const QVFrameRef& frame);
    // The leading kept below a frame's last line: none, as the framesetter spaces the lines itself.
    static double getLastLeadingInTKFrame(const QVFrameRef& frame);

    // --- Position and navigation (Status results)

    int setChapterWithDescription(const EntryRef& entry, long symbolsOffset, bool forcedReload);
    int nextPage();
    int previousPage();
    int setProgress(double fraction, bool finalize);
    int setFile(const std::string& fileName, const std::string& anchor);
    // The chapter shown, with that chapter's first page. StatusNotReady unless loading is complete.
    int setChapter(const DIZIdaChapterRef& chapter, int page);
    // The entry and the reader's place in it (see Position::place); false (outputs unchanged) without a current
    // chapter.
    bool getCurrentChapterDescription(EntryRef& entry, long& symbolsOffset) const;
    DIZIdaPageRef getCurrentPage() const;
    DIZIdaPageRef getNextPage();
    DIZIdaPageRef getPreviousPage();
    DIZIdaPageRef getNextNextPage();
    DIZIdaPageRef getPreviousPreviousPage();
    DIZIdaChapterRef currentChapter() const;
    // Once loading is complete, else 0.
    int totalPagesInBook() const;
    int currentPageInBook() const;

    // --- Loading and memory

    float percentsLoadingComplete() const { return m_percentsLoadingComplete.load(); }
    bool loadingComplete() const { return m_loadingComplete.load(); }
    bool aborted() const { return m_aborted.load(); }
    // What made the pager abort with "pagerCriticalError", in words; empty when nothing did.
    std::string criticalError() const;
    // Stops the loader after the chapter it lays out and ends every wait for a shared file; once it returns
    // no notification comes from this pager.
    void abort();
    bool memoryWarning() const { return m_memoryWarning.load(); }
    void setMemoryWarning(bool warning) { m_memoryWarning.store(warning); }
    // Frees the frames of every purgable chapter but the current one and the one after it.
    void purgeUnused();
    // Drops the parsed shared files (parses under way are left alone).
    void purgeCachedXmlParsers();
    void loadChapterIntoMemory(const DIZIdaChapterRef& chapter);
    void releaseChapterFromMemory(const DIZIdaChapterRef& chapter);
    bool doublePageMode() const { return m_doublePageMode.load(); }
    // Set before the first chapter is laid out.
    void setDoublePageMode(bool doublePageMode) { m_doublePageMode.store(doublePageMode); }
    const std::shared_ptr<LoaderTracker>& loaderTracker() const { return m_loaderTracker; }
    // The open book, not kept alive by the pager: its notes give the marks of chapters laid out from now on, its
    // folder bounds the footnote files. Null once the book is gone.
    std::shared_ptr<EMBook> book() const;
    void setBook(const std::shared_ptr<EMBook>& book);

    // --- Footnotes

    // The text of the note that `link` ("file#id", relative to the entry's file) leads to; none for a link
    // without exactly one "#", a file outside the book folder, an unknown id or a text in square brackets.
    std::optional<std::u16string> textForFootmark(const std::string& link, const epubContentsElement& entry);

    gfx::Size pageSize() const { return m_pageSize; }
    const gfx::Rect& targetFrame() const { return m_targetFrame; }

    // The entry's slice of its parsed file, as the page filler reads it (defined with the layout).
    struct ChapterSource;

private:
    struct Passkey { };

public:
    epubPager(Passkey, const std::shared_ptr<EMBook>& book, ContentsList contents, txt::FontRef font, gfx::Rect frame);

private:
    struct Position {
        DIZIdaChapterRef chapter;
        int page = 0;
        long offset = 0; // the characters before the page
        // The character the reader was put at, kept while its page is shown: a pager built for another page
        // size (a rotation, a font change) goes back to it, not to the start of the page that held it, which
        // lies a little earlier each time. A page turn moves it to the new page's start.
        long place = 0;
    };
    struct ParsedFile {
        std::shared_ptr<epubXMLParser> parser; // null while a thread parses the file
    };
    std::optional<size_t> positionOf(const epubContentsElement& entry) const;
    std::optional<size_t> positionOfReadOrder(int readOrder) const;
    DIZIdaChapterRef chapterAt(size_t position) const;
    DIZIdaChapterRef layOutAt(size_t position);
    // The first pages of a long chapter, up to the one after the page that holds `symbolsOffset`, laid out from
    // its opening paragraphs alone (the same pages as the whole chapter's); null where that does not serve.
    DIZIdaChapterRef openingPagesOfChapter(const EntryRef& entry, long symbolsOffset);
    // With the position's lock held: the whole chapter shown in place of its opening pages, laid out now unless
    // the loader has filed it.
    void settleOpening();
    // Whether `chapter` is the one the reader is in (its whole layout, while the reader sees its opening).
    bool isCurrentChapter(const DIZIdaChapterRef& chapter, const DIZIdaChapterRef& current) const;
    DIZIdaChapterRef errorChapter(const EntryRef& entry);
    DIZIdaChapterRef makeChapter(const EntryRef& entry, DIZIdaChapter::Pages pages,
        std::shared_ptr<const txt::AttributedString> text, DIZIdaChapter::Anchors anchors);
    std::shared_ptr<epubXMLParser> parseFile(const std::string& path);
    // The parse of `path` when it can be laid out; null after noting why it cannot.
    std::shared_ptr<epubXMLParser> acceptParse(const std::string& path, std::shared_ptr<epubXMLParser> parser);
    // The parse of `path` the loader's reader made ahead, when it did (see ChapterReadAhead).
    std::optional<std::shared_ptr<epubXMLParser>> parseReadAhead(const std::string& path);
    // Has the reader parse the file of the first entry after `position` that is still to be laid out, when that
    // file is the entry's alone.
    void readAheadAfter(ChapterReadAhead& reader, size_t position) const;
    int setChapterLocked(const EntryRef& entry, long symbolsOffset, bool forcedReload);
    void ensureFramesLoaded(const DIZIdaChapterRef& chapter);
    void purgeChapter(const DIZIdaChapterRef& chapter);
    void keepFramesWithinBudget(const DIZIdaChapterRef& chapter, long& budget);
    // Whether the entry is the reader's chapter or one next to it in reading order.
    bool isNearReader(const epubContentsElement& entry) const;
    void startLoader();
    void loadAllChaptersOnBackground();
    void numberPages();
    bool post(const char* name, const void* object, const fnd::Value* userInfo = nullptr);
    void abortWithCriticalError(const void* object);
    // Keeps the first reason given for the critical error that follows.
    void noteCriticalError(const std::string& reason);

    mutable std::mutex m_bookLock;
    std::weak_ptr<EMBook> m_book;
    const ContentsList m_contents;
    std::unordered_map<const epubContentsElement*, size_t> m_positionOfEntry;
    std::map<int, size_t> m_positionOfReadOrder;
    const txt::FontRef m_targetFont;
    const gfx::Rect m_targetFrame;
    const gfx::Size m_pageSize;
    const float m_baseFontSize;
    const double m_scale;

    mutable std::mutex m_pageReplacementLock; // the chapter list
    std::vector<DIZIdaChapterRef> m_chapters;
    size_t m_chaptersFiled = 0; // entries of m_chapters that are not null

    std::mutex m_fileLoadLock; // the parsed shared files
    std::condition_variable m_fileLoaded;
    std::map<std::string, ParsedFile> m_xmlParsers;

    // A recursive lock whose holder may have notifications to post once it lets go.
    class NavigationLock {
    public:
        explicit NavigationLock(std::function<void()> publish)
            : m_publish(std::move(publish))
        {
        }
        void lock();
        // Letting go for good runs the publisher first, the lock still held.
        void unlock();
        bool isHeldByThisThread() const;
        // Runs `post` once this thread, which holds the lock, lets go of it for good.
        void postWhenUnlocked(std::function<void()> post);

    private:
        const std::function<void()> m_publish;
        std::recursive_mutex m_mutex;
        std::atomic<std::thread::id> m_owner {};
        int m_depth = 0;
        std::vector<std::function<void()>> m_deferred;
    };
    // Copies the position to the published one; with the position's lock held.
    void publishPosition();
    // The position as the last navigation call left it (the live one to the thread that holds the position's
    // lock); waits for no layout.
    Position shownPosition() const;

    mutable NavigationLock m_navigationLock { [this] { publishPosition(); } }; // the reading position
    Position m_position;
    mutable std::mutex m_publishedLock; // the published position
    Position m_published;
    // The chapter shown from its opening pages (see openingPagesOfChapter) and its place in the contents, while
    // its whole layout is not shown yet; guarded by the position's lock. The loader lays that entry out first.
    struct Opening {
        DIZIdaChapterRef chapter;
        size_t position = 0;
    };
    Opening m_opening;
    std::atomic<long> m_openingPosition { -1 };
    // The last opening replaced, kept so that its pages, which sheets may still show, keep their chapter.
    DIZIdaChapterRef m_replacedOpening;

    std::mutex m_footnotesLock;
    std::map<std::string, std::map<std::string, std::u16string>> m_footnotes;

    std::mutex m_readAheadLock;
    std::shared_ptr<ChapterReadAhead> m_readAhead; // while the loader runs, where it helps

    std::mutex m_loaderLock; // the loader's start test
    bool m_backgroundLoadingActive = false;
    std::atomic<bool> m_loadingComplete { false };
    std::atomic<int> m_totalPagesInBook { 0 };
    std::atomic<float> m_percentsLoadingComplete { 0 };
    std::atomic<bool> m_doublePageMode { false };
    std::atomic<bool> m_memoryWarning { false };
    std::atomic<bool> m_aborted { false };
    mutable std::mutex m_criticalErrorLock;
    std::string m_criticalError;
    std::shared_ptr<LoaderTracker> m_loaderTracker = std::make_shared<LoaderTracker>();
};

using epubPagerRef = std::shared_ptr<epubPager>;

} // namespace lumentra
