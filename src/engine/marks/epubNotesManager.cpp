/*
 * Keeps the marks of one book in memory and writes them back when they have changed. Construction
 * indexes the contents by readOrder, loads the file and then ties both application notifications
 * to saveMarks. A mark with a chapter sits both in the flat list, which saveMarks writes, and in
 * its chapter's group, which the page and contents-order queries read. addMark and removeMark
 * change the two under one lock and set the dirty flag. Queries return copies, so a caller can
 * walk its result while another thread changes the marks.
 */
#include "engine/marks/epubNotesManager.h"

#include <algorithm>

#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/marks/NotesOwner.h"
#include "engine/marks/epubMark.h"
#include "engine/pages/DIZIdaChapter.h"
#include "foundation/ApplicationNotifications.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"
#include "foundation/UnreadableFile.h"

namespace lumentra {

namespace {

// Empty when no book is open: load then reads nothing, and saveMarks fails as long as there are
// changes.
std::string marksPathOf(const NotesOwner& cache)
{
    const auto& book = cache.currentBook();
    return book ? fnd::appendingPathComponent(book->bookFolder(), "marks.plist") : std::string();
}

} // namespace

epubNotesManager::epubNotesManager(NotesOwner& cache)
    : m_cache(&cache)
    , m_marksPath(marksPathOf(cache))
{
    // The index must be complete before load, which resolves each record's chapter through it.
    // emplace keeps the first entry when two share a readOrder.
    for (const auto& entry : cache.contents())
        if (entry) m_chaptersByReadOrder.emplace(entry->readOrder(), entry);
    // load takes no lock, so it runs before the observers exist and no notification can start a
    // save in the middle of it.
    load();
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    auto save = [this](const fnd::Notification&) { saveMarks(); };
    m_resignActiveObserver
        = fnd::ScopedObserver(center, center.addObserver(fnd::UIApplicationWillResignActiveNotification, save));
    m_terminateObserver
        = fnd::ScopedObserver(center, center.addObserver(fnd::UIApplicationWillTerminateNotification, save));
}

epubNotesManager::~epubNotesManager()
{
    // The observers' callback holds this manager's address, so both go before the last save and
    // before the members are destroyed.
    m_resignActiveObserver.reset();
    m_terminateObserver.reset();
    saveMarks();
}

// Leaves m_dirty false, so a book closed without changes does not get its file rewritten.
void epubNotesManager::load()
{
    if (m_marksPath.empty()) return;
    std::optional<fnd::Value> records = fnd::readPropertyListFile(m_marksPath);
    if (!records || !records->isArray()) {
        // The book opens without marks; those the file held stay in it, aside, where no save reaches them.
        fnd::setAsideUnreadableFile(m_marksPath);
        return;
    }
    for (const fnd::Value& record : records->asArray()) {
        std::shared_ptr<epubMark> mark = epubMark::initMarkWithDictionary(record, m_chaptersByReadOrder);
        if (!mark) {
            m_unusableRecords.push_back(record);
            continue;
        }
        m_allMarks.push_back(mark);
        group(mark);
    }
}

// Marks whose chapter is not in the contents stay in no group: they are saved, never shown.
void epubNotesManager::group(const std::shared_ptr<epubMark>& mark)
{
    // Called with m_mutex held, or from the constructor's load. The key is the readOrder that
    // marksForChapter looks up.
    if (mark->chapter()) m_marksByChaptersReadOrder[mark->chapter()->readOrder()].push_back(mark);
}

std::optional<epubNotesManager::Marks> epubNotesManager::marksForChapter(const epubContentsElement& chapter) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_marksByChaptersReadOrder.find(chapter.readOrder());
    if (it == m_marksByChaptersReadOrder.end()) return std::nullopt;
    return it->second;
}

void epubNotesManager::markPage(DIZIdaPage& page) const
{
    markPage(page, marksForPage(page));
}

void epubNotesManager::markPage(DIZIdaPage& page, const Marks& marks)
{
    Marks bookmarks, notes;
    for (const auto& mark : marks) {
        if (!mark) continue;
        if (mark->type() == epubMark::kBookmarkType)
            bookmarks.push_back(mark);
        else if (mark->type() == epubMark::kNoteType)
            notes.push_back(mark);
    }
    // Reached even when both lists are empty.
    page.setMarks(std::move(bookmarks), std::move(notes));
}

epubNotesManager::Marks epubNotesManager::marksForPage(const DIZIdaPage& page) const
{
    std::shared_ptr<DIZIdaChapter> chapter = page.chapter();
    if (!chapter || !chapter->info()) return {};
    std::optional<Marks> candidates = marksForChapter(*chapter->info());
    if (!candidates) return {};
    // Asked outside the lock: a page test reads the page's frames.
    Marks marks;
    for (const auto& mark : *candidates)
        if (mark->belongsToPage(page)) marks.push_back(mark);
    return marks;
}

epubNotesManager::Marks epubNotesManager::marksArrangedByPositionInBookUsingContents(const ContentsList& contents) const
{
    Marks arranged;
    for (const auto& entry : contents) {
        if (!entry) continue;
        // The lock is taken anew for each entry, so a mark added during the walk is listed only if
        // its chapter is still to come.
        std::optional<Marks> marks = marksForChapter(*entry);
        if (!marks) continue;
        // This sorts the copy; the stored order is untouched. Being stable, it leaves marks at the
        // same location in stored order.
        std::stable_sort(marks->begin(), marks->end(), [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
        arranged.insert(arranged.end(), marks->begin(), marks->end());
    }
    return arranged;
}

epubNotesManager::Marks epubNotesManager::allMarks() const
{
    std::lock_guard lock(m_mutex);
    return m_allMarks;
}

void epubNotesManager::addMark(std::shared_ptr<epubMark> mark)
{
    if (!mark) return;
    std::lock_guard lock(m_mutex);
    m_allMarks.push_back(mark);
    group(mark);
    m_dirty = true;
}

void epubNotesManager::removeMark(const std::shared_ptr<epubMark>& mark)
{
    std::lock_guard lock(m_mutex);
    auto found = std::find(m_allMarks.begin(), m_allMarks.end(), mark);
    // A null or unknown mark leaves before m_dirty is set, so it causes no write.
    if (!mark || found == m_allMarks.end()) return;
    m_allMarks.erase(found);
    // Every group is searched instead of the one under the mark's present chapter, which
    // setChapter can change after the mark was grouped. A mark without a chapter is simply found
    // in none.
    for (auto group = m_marksByChaptersReadOrder.begin(); group != m_marksByChaptersReadOrder.end(); ++group) {
        auto it = std::find(group->second.begin(), group->second.end(), mark);
        if (it == group->second.end()) continue;
        group->second.erase(it);
        // An emptied group goes, so that marksForChapter answers with nothing and not with an
        // empty list. The erase invalidates the loop's iterator, hence the break right after.
        if (group->second.empty()) m_marksByChaptersReadOrder.erase(group);
        break;
    }
    m_dirty = true;
}

bool epubNotesManager::saveMarks()
{
    // Held through the write as well: a mark added meanwhile waits, and its dirty flag is not
    // cleared by a save that did not include it.
    std::lock_guard lock(m_mutex);
    if (!m_dirty) return true;
    fnd::Value records = fnd::Value::array();
    for (const auto& mark : m_allMarks) records.append(mark->serialize());
    // A file holding mark A, an unusable record and mark B is thus rewritten as A, B, then the
    // record.
    for (const fnd::Value& record : m_unusableRecords) records.append(record);
    // The notes hold what the reader wrote: the file is the reader's alone.
    if (m_marksPath.empty()
        || !fnd::writePropertyListFile(m_marksPath, records, fnd::PropertyListFormat::XML, fnd::FileAccess::Private)) {
        fnd::logf(fnd::LogLevel::Error, "could not write the marks to %s", m_marksPath.c_str());
        return false;
    }
    m_dirty = false;
    return true;
}

bool epubNotesManager::dirty() const
{
    std::lock_guard lock(m_mutex);
    return m_dirty;
}

} // namespace lumentra
