#include "engine/epub/CommonBookCache.h"

#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/marks/epubNotesManager.h"

namespace lumentra {

CommonBookCache::CommonBookCache(std::shared_ptr<EMBook> book)
    : m_currentBook(std::move(book))
{
}

CommonBookCache::~CommonBookCache() = default;

void CommonBookCache::load() { }

void CommonBookCache::createNotes()
{
    m_notes = std::make_shared<epubNotesManager>(*this);
}

} // namespace lumentra
