#pragma once

#include <memory>

namespace lumentra {

class EMBook;
class EMBookViewController;

// Opens `book` as every shelf does: a cache of its format, loaded, the library told ("bookInListUpdated"), and a
// reading screen over it. Null when the book cannot be read (another format, an invalid book, a screen that cannot
// be made); the book then keeps no cache and the shelf reports the failure its own way. Any other error also leaves
// the book without its cache, and goes on to the caller.
std::shared_ptr<EMBookViewController> openReadingScreen(const std::shared_ptr<EMBook>& book);

} // namespace lumentra
