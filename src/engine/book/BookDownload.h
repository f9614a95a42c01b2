#pragma once
// What a book record needs of the download that brings its file: the library's download operation
// implements it, so the record never depends on the library.
#include <string>

namespace lumentra {

class BookDownload {
public:
    virtual ~BookDownload() = default;
    // The file the download writes, relative to the caches folder.
    virtual std::string localFileName() const = 0;
    // The book's library id.
    virtual std::string itemId() const = 0;
    // The part of the file received so far, from 0 to 1; stays near 0 while the length is unknown.
    virtual float progress() const = 0;
};

} // namespace lumentra
