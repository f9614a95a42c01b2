#pragma once
// A book opened the way the library opens one, for a command of lumentra-tool or for the application: in the
// app home given (made when missing), else in a temporary one removed afterwards; the book file copied into
// the caches folder, the record built from the file and the cache for its format loaded.
#include <memory>
#include <optional>
#include <string>

namespace lumentra {
class CommonBookCache;
class EMBook;
class epubBookCache;
} // namespace lumentra

namespace lumentra::app {

class BookOpening {
public:
    // Points the app home (and, in a build tree, the bundle) for the run. `who` names the caller in complaints
    // on standard error ("lumentra-tool: paginate") and `tag` the temporary home ("paginate"). Null, with a
    // complaint, when there is no home to open the book in.
    static std::unique_ptr<BookOpening> prepare(
        const std::string& who, const std::string& tag, const std::optional<std::string>& home);
    ~BookOpening();
    BookOpening(const BookOpening&) = delete;
    BookOpening& operator=(const BookOpening&) = delete;

    // Copies the file into the caches folder and loads it. What laying it out first needs (the text layout's
    // fonts and rules, the hyphenation patterns when the settings ask for hyphenation) is got ready meanwhile.
    // False, with a complaint, for a file that cannot be read or copied or is neither EPUB nor FB2 (or is no
    // EPUB, when `epubOnly`); raises InvalidBookException as loading does.
    enum class Formats { EPUBAndFB2, EPUBOnly };
    bool open(const std::string& bookFile, Formats formats = Formats::EPUBOnly);

    const EMBook& book() const { return *m_book; }
    EMBook& book() { return *m_book; }
    const std::shared_ptr<EMBook>& bookRef() const { return m_book; }
    // The EPUB cache; only after an EPUB was opened.
    const epubBookCache& cache() const;
    const CommonBookCache& bookCache() const { return *m_cache; }
    const std::shared_ptr<CommonBookCache>& bookCacheRef() const { return m_cache; }
    // Where the book's files lie: the unzipped container of an EPUB, the book folder of a converted FB2.
    std::string contentRoot() const;

private:
    explicit BookOpening(std::string who);

    std::string m_who;
    std::string m_temporaryHome;
    std::shared_ptr<EMBook> m_book;
    std::shared_ptr<CommonBookCache> m_cache;
};

// The bundle of a build tree (the folder "bundle" at the top of the build folder that holds the running
// program) when $LUMENTRA_BUNDLE does not name one.
void findBundleOfBuildTree();

} // namespace lumentra::app
