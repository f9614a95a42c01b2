#pragma once
// The bookmarks and notes of one open book. For now it holds no marks: a loaded book has an empty store, so
// that everything that opens books can already hand it on.
namespace lumentra {

class CommonBookCache;

class epubNotesManager {
public:
    // `cache` owns this manager and outlives it.
    explicit epubNotesManager(CommonBookCache& cache);

    CommonBookCache* cache() const { return m_cache; }
    void setCache(CommonBookCache* cache) { m_cache = cache; }

private:
    CommonBookCache* m_cache; // not owned: the cache owns us
};

} // namespace lumentra
