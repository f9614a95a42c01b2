#include "engine/epub/CommonBookCache.h"

#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/marks/epubNotesManager.h"

namespace lumentra {

CommonBookCache::CommonBookCache(std::shared_ptr<EMBook> book)
    : m_currentBook(std::move(book))
{
}

CommonBookCache::~CommonBookCache()
{
    // The pager may keep the notes past the cache: they must not point back at a cache that is gone.
    if (m_notes) m_notes->setCache(nullptr);
}

void CommonBookCache::load() { }

void CommonBookCache::createNotes()
{
    // A book loaded again reads its marks afresh: what the old manager holds unsaved goes to the file first,
    // or the new one would read the file without it and a later save would lose it.
    if (m_notes) {
        m_notes->saveMarks();
        m_notes->setCache(nullptr);
        m_notes.reset();
    }
    m_notes = std::make_shared<epubNotesManager>(*this);
}

} // namespace lumentra
