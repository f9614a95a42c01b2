#pragma once
// An opened FB2 book. The first load converts the book file into its book folder (fb2MainParser); every load
// reads the title and author from "description.xml" and the contents from "contents.plist", the file whose
// presence marks a converted book.
#include <string>

#include "engine/epub/CommonBookCache.h"

namespace lumentra {

class fb2BookCache : public CommonBookCache {
public:
    explicit fb2BookCache(std::shared_ptr<EMBook> book);

    // Converts the book unless it is converted already, then reads it; the whole load holds the book folder
    // (BookFolderLock). Raises InvalidBookException as the conversion and `loadFile` do.
    void load() override;

    // The conversion, all or nothing: the files are made beside the book folder and moved in only when every
    // one was written; a failure leaves the book folder and the record's cover as they were. The cover image
    // it chose, if any, becomes the record's cover.
    virtual void prepareFile();
    // Reads the converted book: the record's title (kept when the description has none) and author, the
    // contents and the notes; clears the record's broken flag. Raises with the FB2 failure reason when the
    // description or the contents cannot be read.
    void loadFile();

    // The book folder + "/book". A converted book keeps nothing there; the name matches the EPUB cache's.
    std::string bookPath() const;
    // Does nothing: an FB2 book is one file, not an archive.
    void unzipFile();
};

} // namespace lumentra
