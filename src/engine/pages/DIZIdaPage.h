#pragma once
// One laid-out page of a chapter: its text frames, the characters it covers, the pictures placed on it, its
// numbers in the chapter and in the book, its footnote marks and the bookmarks and notes that fall on it.
//
// Pages are shared: the pager's loader makes them, the reading thread turns them and the sheets draw them, and
// a memory warning may purge a page's frames while a sheet draws it. So the frames are handed out as a counted,
// read-only list (a purge drops the page's reference, never one a drawer holds), and the fields that change after
// the page was made (frames, text frame, marks, book number) are guarded. Pictures and footnotes are fixed once the
// page is filed in its chapter.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/layout/QVFrame.h"
#include "text/Range.h"

namespace lumentra {

class DIZIdaChapter;
class epubImage;
class epubMark;

// Ranges in text order.
struct TextRangeOrder {
    bool operator()(const txt::Range& a, const txt::Range& b) const
    {
        return a.location != b.location ? a.location < b.location : a.length < b.length;
    }
};

class DIZIdaPage {
public:
    using Frames = std::vector<QVFrameRef>;
    using FramesRef = std::shared_ptr<const Frames>;
    using Images = std::vector<std::shared_ptr<epubImage>>;
    // The range of a footnote mark in the chapter's text to the link it leads to.
    using Footnotes = std::map<txt::Range, std::string, TextRangeOrder>;
    using Marks = std::vector<std::shared_ptr<epubMark>>;

    // A page of `size` characters over `frames` (empty for a page without text: a picture page, the extra page of
    // double-page mode). Its frames count as loaded until a purge, text or none.
    DIZIdaPage(Frames frames, long size);
    ~DIZIdaPage();
    DIZIdaPage(const DIZIdaPage&) = delete;
    DIZIdaPage& operator=(const DIZIdaPage&) = delete;

    // The text frames in page order (an empty list for a page without text); null once purged.
    FramesRef frames() const;
    // Replaces the frames (the old ones are dropped first).
    void setFrames(FramesRef frames);
    void purgeFrames();
    // The frames whose string range shares at least one character with the range, in page order.
    Frames framesForRange(txt::Range range) const;

    long sizeInFile() const { return m_sizeInFile; }

    // A frame kept beside `frames`, for whoever sets one (the pager does not); null until set.
    QVFrameRef text() const;
    void setText(QVFrameRef text);

    // Pictures in placing order, with their positions relative to the chapter's text; set while the page is made.
    const Images& images() const;
    void addImage(std::shared_ptr<epubImage> image);

    int pageNumberInChapter() const { return m_pageNumberInChapter; }
    void setPageNumberInChapter(int number) { m_pageNumberInChapter = number; }
    // From 1; 0 until the pager has numbered the book.
    int pageNumberInBook() const { return m_pageNumberInBook.load(std::memory_order_acquire); }
    void setPageNumberInBook(int number) { m_pageNumberInBook.store(number, std::memory_order_release); }

    // The chapter that holds the page; null once the chapter is gone.
    std::shared_ptr<DIZIdaChapter> chapter() const { return m_chapter.lock(); }
    void setChapter(const std::shared_ptr<DIZIdaChapter>& chapter) { m_chapter = chapter; }

    // Empty for a page without footnote marks; set while the page is made.
    const Footnotes& footnotes() const;
    void setFootnotes(Footnotes footnotes);

    // The page's characters in its chapter: from the first picture or the first frame, whichever comes first
    // (for a page that holds neither, where the page before ends), for `sizeInFile` characters.
    txt::Range rangeInChapter() const;

    // The marks shown on the page, as the notes manager files them (epubNotesManager::markPage).
    void setMarks(Marks bookmarks, Marks notes);
    Marks bookmarks() const;
    Marks notes() const;

private:
    // Where the page's own content starts, or -1 when it holds no frame and no picture.
    long firstContentLocation() const;

    // What few pages have is kept apart, made when first set: a book keeps every page of every chapter.
    // Set while the page is made.
    struct Placed {
        Images images;
        Footnotes footnotes;
    };
    // Set at any time, under the lock.
    struct Marked {
        QVFrameRef text;
        Marks bookmarks;
        Marks notes;
    };

    mutable std::mutex m_mutex; // guards the frames, the text frame and the marks
    FramesRef m_frames;
    const long m_sizeInFile;
    int m_pageNumberInChapter = 0;
    std::atomic<int> m_pageNumberInBook { 0 };
    std::weak_ptr<DIZIdaChapter> m_chapter;
    std::unique_ptr<Placed> m_placed;
    std::unique_ptr<Marked> m_marked;
};

using DIZIdaPageRef = std::shared_ptr<DIZIdaPage>;

} // namespace lumentra
