/*
 * Keeps a folder's books as an ordered list and writes them out as one nested record. Books are
 * matched by pointer, so two objects for one file count as different books.
 */
#include "library/service/epubFolder.h"

#include <algorithm>

#include "engine/book/EMBook.h"
#include "library/service/LibraryElement.h"

namespace lumentra {

epubFolder::epubFolder(std::string name, std::vector<std::shared_ptr<EMBook>> books)
    : m_name(std::move(name))
    , m_books(std::move(books))
{
}

void epubFolder::addBook(std::shared_ptr<EMBook> book)
{
    // No check for duplicates: a book added twice is also recorded twice.
    m_books.push_back(std::move(book));
}

void epubFolder::removeBook(const std::shared_ptr<EMBook>& book)
{
    std::erase(m_books, book);
}

bool epubFolder::containsBook(const std::shared_ptr<EMBook>& book) const
{
    return std::find(m_books.begin(), m_books.end(), book) != m_books.end();
}

fnd::Value epubFolder::data() const
{
    fnd::Value records = fnd::Value::array();
    // bookRecord, unlike the book's own data(), also marks a running download.
    for (const auto& book : m_books) records.append(bookRecord(*book));
    fnd::Value record = fnd::Value::dictionary();
    record.set("folderName", m_name);
    record.set("folder", fnd::Value::boolean(true));
    record.set("books", records);
    return record;
}

} // namespace lumentra
