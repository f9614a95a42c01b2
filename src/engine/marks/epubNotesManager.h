#pragma once
// The bookmarks and notes of one open book: loaded from "marks.plist" in the book folder when the book cache
// is loaded, grouped by chapter, asked which marks fall on a page, changed by the reading screen and written
// back when the application resigns active or terminates, when the reader leaves the book, and when the
// manager goes while changed.
//
// The pager's loader asks for marks on its own thread while the reading screen adds and removes them, so every
// operation takes the manager's lock. Records of the file that make no mark (another type, fields of the
// wrong kind) are kept as they were read and written back after the marks, so that no save loses them.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/Value.h"

namespace lumentra {

class NotesOwner;
class DIZIdaPage;
class epubContentsElement;
class epubMark;

class epubNotesManager {
public:
    using Marks = std::vector<std::shared_ptr<epubMark>>;
    using ContentsList = std::vector<std::shared_ptr<epubContentsElement>>;

    // Loads the marks of the cache's book against its contents (the cache's contents must be set) and starts
    // observing the application's resign-active and terminate notifications. `cache` owns this manager.
    explicit epubNotesManager(NotesOwner& cache);
    // Stops observing, then saves when changed.
    ~epubNotesManager();
    epubNotesManager(const epubNotesManager&) = delete;
    epubNotesManager& operator=(const epubNotesManager&) = delete;

    // A copy of the chapter's marks in stored order; nothing when the chapter has none.
    std::optional<Marks> marksForChapter(const epubContentsElement& chapter) const;
    // The marks of the page's chapter that belong to the page, in stored order.
    Marks marksForPage(const DIZIdaPage& page) const;
    // Gives the page the marks that fall on it, filed by type: bookmarks (1) and notes (2); marks of other types
    // and empty entries are left out.
    void markPage(DIZIdaPage& page) const;
    static void markPage(DIZIdaPage& page, const Marks& marks);
    // For each entry of `contents` in order, its marks by ascending location. Marks whose chapter is not in
    // the book's contents are listed nowhere.
    Marks marksArrangedByPositionInBookUsingContents(const ContentsList& contents) const;
    // Every mark: those of the file in file order, then additions in the order made.
    Marks allMarks() const;

    void addMark(std::shared_ptr<epubMark> mark);
    // Removes that very mark (not another at the same place); an unknown mark changes nothing.
    void removeMark(const std::shared_ptr<epubMark>& mark);

    // When changed since the last successful save: writes every record to the file, atomically. The changes
    // count as saved only when the write succeeded, so a failed write is tried again at the next save point.
    // True when the file is now current.
    bool saveMarks();
    bool dirty() const;
    // Nothing to free: the marks are small.
    void purgeCache() { }

    // The file the marks live in: the book folder's "marks.plist".
    const std::string& marksPath() const { return m_marksPath; }
    NotesOwner* cache() const { return m_cache; }
    void setCache(NotesOwner* cache) { m_cache = cache; }

private:
    void load();
    void group(const std::shared_ptr<epubMark>& mark);

    NotesOwner* m_cache; // not owned: the cache owns us
    const std::string m_marksPath;

    mutable std::mutex m_mutex;
    std::map<int32_t, std::shared_ptr<epubContentsElement>> m_chaptersByReadOrder;
    Marks m_allMarks;
    std::map<int32_t, Marks> m_marksByChaptersReadOrder;
    // Records read from the file that make no mark, as read.
    std::vector<fnd::Value> m_unusableRecords;
    bool m_dirty = false;

    fnd::ScopedObserver m_resignActiveObserver;
    fnd::ScopedObserver m_terminateObserver;
};

} // namespace lumentra
