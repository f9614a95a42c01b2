#pragma once
// One element of the shelf: a book or a folder of books, tagged so that a shelf never takes one for the other.
#include <memory>

#include "foundation/Value.h"

namespace lumentra {

class EMBook;
class epubFolder;

// The key of a Book record whose download has not ended: the record stands for no book yet. The next start drops
// it unless its file arrived whole.
inline constexpr const char* kDownloadingRecordKey = "downloading";

// The library file's Book record of `book`: EMBook's record, marked with kDownloadingRecordKey while the book's
// download runs.
fnd::Value bookRecord(const EMBook& book);

class LibraryElement {
public:
    // Never null: the library builds elements from books and folders it holds.
    explicit LibraryElement(std::shared_ptr<EMBook> book);
    explicit LibraryElement(std::shared_ptr<epubFolder> folder);

    bool isBook() const { return m_book != nullptr; }
    bool isFolder() const { return m_folder != nullptr; }
    // Null when the element is the other kind.
    const std::shared_ptr<EMBook>& book() const { return m_book; }
    const std::shared_ptr<epubFolder>& folder() const { return m_folder; }

    // The library file's record: a Book record or a folder record.
    fnd::Value data() const;

    // The same book or folder (identity).
    bool operator==(const LibraryElement& other) const { return m_book == other.m_book && m_folder == other.m_folder; }

private:
    std::shared_ptr<EMBook> m_book;
    std::shared_ptr<epubFolder> m_folder;
};

} // namespace lumentra
