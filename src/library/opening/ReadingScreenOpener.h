#pragma once

#include <functional>
#include <memory>

namespace lumentra {

class BooksManager;
class EMBook;
class EMBookViewController;
class EMBookViewDelegateOwner;

namespace ui {
class ViewController;
}

// Opens `book` as every shelf does: a cache of its format, loaded, the library told ("bookInListUpdated"), and a
// reading screen over it. Null when the book cannot be read (another format, an invalid book, a screen that cannot
// be made); the book then keeps no cache and the shelf reports the failure its own way. Any other error also leaves
// the book without its cache, and goes on to the caller.
std::shared_ptr<EMBookViewController> openReadingScreen(const std::shared_ptr<EMBook>& book);

// The shelves' openBook, failOpening and closeBook share these: a shelf keeps `opening` (a book is opening or
// being read; it opens no other meanwhile) and `reader` (the reading screen it pushed).
//
// Unless `opening` is set already: the library's caches purged, `book` opened (openReadingScreen) and its screen,
// owned by `owner`, pushed on `shelf`'s navigation and kept in `reader`. A book that cannot be read goes to
// `fail` (the shelf's failOpening), `opening` still set. An error leaves the book without its cache and `opening`
// clear, and goes on to the caller.
void openBookFromShelf(const std::shared_ptr<EMBook>& book, ui::ViewController& shelf,
    const std::weak_ptr<EMBookViewDelegateOwner>& owner, BooksManager& library, bool& opening,
    std::weak_ptr<EMBookViewController>& reader, const std::function<void()>& fail);

// The book's opening failed: `opening` cleared, the book left without its cache, an alert says so and the book
// is marked broken.
void failOpeningOnShelf(const std::shared_ptr<EMBook>& book, bool& opening);

// Reading ended: the shelf opens books again and the settings remember no book as being read.
void closeBookOnShelf(bool& opening, std::weak_ptr<EMBookViewController>& reader);

} // namespace lumentra
