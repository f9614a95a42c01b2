#pragma once
// An opened EPUB book. The first load unzips the book file into the subfolder "book" of its book folder;
// every load reads the container file, the package and the NCX from there.
#include <string>

#include "engine/epub/CommonBookCache.h"

namespace lumentra {

class epubBookCache : public CommonBookCache {
public:
    explicit epubBookCache(std::shared_ptr<EMBook> book);

    // Unzips the book unless its container file is already in place, then reads it; the whole load holds the
    // book folder (BookFolderLock). Raises InvalidBookException with the key of the first failure.
    void load() override;

    // The book folder + "/book": the unzipped container.
    std::string bookPath() const;
    // Extracts the book file into a fresh folder beside `bookPath` and puts it in place only when every entry
    // was written, so that a half-done extraction is never taken for a book; then takes the first cover
    // image as the record's cover. Raises with "STRING_UNZIP_FAILED".
    void unzipEpub();
    // Reads the container file, the package and the NCX: the record's title and author, the contents and the
    // notes.
    void loadEpub();

    // The first file under `bookPath`, in enumeration order, named "cover…" with a "png", "jpg", "jpeg" or
    // "gif" ending; "" when there is none.
    std::string firstCoverImage() const;
};

} // namespace lumentra
