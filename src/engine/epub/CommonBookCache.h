#pragma once
// An opened book: its library record, its contents list in reading order and its bookmarks and notes. A shelf
// picks the subclass by the record's format, loads it and hands it to the reading screen.
#include <memory>

#include "engine/marks/NotesOwner.h"

namespace lumentra {

class epubNotesManager;

class CommonBookCache : public NotesOwner {
public:
    // Keeps `book` as the current book.
    explicit CommonBookCache(std::shared_ptr<EMBook> book);
    virtual ~CommonBookCache();
    CommonBookCache(const CommonBookCache&) = delete;
    CommonBookCache& operator=(const CommonBookCache&) = delete;

    // Opens the book for reading; raises InvalidBookException when it cannot be opened. After it returns the
    // notes exist and the record carries the book's title and author. Does nothing here.
    virtual void load();

    const std::shared_ptr<EMBook>& currentBook() const override { return m_currentBook; }
    // Entries are read-only once loaded: the pager, search and marks share them across threads.
    const ContentsList& contents() const override { return m_contents; }
    // Null until `load` succeeded.
    const std::shared_ptr<epubNotesManager>& notes() const { return m_notes; }

protected:
    void setContents(ContentsList contents) { m_contents = std::move(contents); }
    void createNotes();

private:
    std::shared_ptr<EMBook> m_currentBook;
    ContentsList m_contents;
    std::shared_ptr<epubNotesManager> m_notes;
};

} // namespace lumentra
