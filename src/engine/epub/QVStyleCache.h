#pragma once
// A book cache of no format: made for a record or for a file path that it does not keep, it loads nothing.
#include <string>

#include "engine/epub/CommonBookCache.h"

namespace lumentra {

class QVStyleCache : public CommonBookCache {
public:
    using CommonBookCache::CommonBookCache;
    // A cache without a book; the path is not used.
    explicit QVStyleCache(const std::string& filePath);
};

} // namespace lumentra
