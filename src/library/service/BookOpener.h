#pragma once
// The screen the library asks to open a book (a store request, a finished download that was to open): the shelf
// the reader is on, which registers itself as it appears. The library does not keep it alive.
#include <memory>

namespace lumentra {

class EMBook;

class BookOpener {
public:
    virtual ~BookOpener() = default;
    // Main thread.
    virtual void openBook(const std::shared_ptr<EMBook>& book) = 0;
};

} // namespace lumentra
