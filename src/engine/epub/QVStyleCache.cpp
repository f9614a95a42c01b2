/*
 * The path constructor gives CommonBookCache a null book, so currentBook() is null.
 */
#include "engine/epub/QVStyleCache.h"

namespace lumentra {

QVStyleCache::QVStyleCache(const std::string&)
    : CommonBookCache(nullptr)
{
}

} // namespace lumentra
