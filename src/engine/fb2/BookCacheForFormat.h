#pragma once
// The cache that opens a book of its file's format: EPUB or FB2. Every road that opens a book asks here, so a
// format is read the same way by the shelves, the library's pre-opening and the tools.
#include <memory>

namespace lumentra {

class CommonBookCache;
class EMBook;

// A new, unloaded cache over `book` for its format; null for a book of any other format.
std::shared_ptr<CommonBookCache> bookCacheForFormat(const std::shared_ptr<EMBook>& book);

} // namespace lumentra
