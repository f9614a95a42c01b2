#pragma once
// A folder of the library: a name and its books in order, standing on the shelf as one element. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace lumentra {

class EMBook;

class epubFolder {
public:
    // Keeps the name and its own copy of the list.
    epubFolder(std::string name, std::vector<std::shared_ptr<EMBook>> books);

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::vector<std::shared_ptr<EMBook>>& books() const { return m_books; }

    void addBook(std::shared_ptr<EMBook> book);
    // Removes every occurrence of the book; a book the folder lacks changes nothing.
    void removeBook(const std::shared_ptr<EMBook>& book);
    bool containsBook(const std::shared_ptr<EMBook>& book) const;

    // The folder record: "folderName", "folder" (true) and "books", the books' records in order.
    fnd::Value data() const;

private:
    std::string m_name;
    std::vector<std::shared_ptr<EMBook>> m_books;
};

} // namespace lumentra
