#pragma once
// A book opened for a command the way `inspect` opens one, as the library would: in the app home given by
// --home (made when missing), else in a temporary one removed afterwards; the book file copied into the caches
// folder, the record built from the file and the cache for its format loaded.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumentra {
class CommonBookCache;
class EMBook;
class epubBookCache;
class InvalidBookException;
} // namespace lumentra

namespace lumentra::tool {

class BookOpening {
public:
    // Points the app home (and, in a build tree, the bundle) for the run. Null, with a complaint on standard
    // error naming `command`, when there is no home to open the book in.
    static std::unique_ptr<BookOpening> prepare(const std::string& command, const std::optional<std::string>& home);
    ~BookOpening();
    BookOpening(const BookOpening&) = delete;
    BookOpening& operator=(const BookOpening&) = delete;

    // Copies the file into the caches folder and loads it. False, with a complaint, for a file that cannot be
    // read or copied or is neither EPUB nor FB2 (or is no EPUB, when `epubOnly`); raises InvalidBookException
    // as loading does.
    enum class Formats { EPUBAndFB2, EPUBOnly };
    bool open(const std::string& bookFile, Formats formats = Formats::EPUBOnly);

    const EMBook& book() const { return *m_book; }
    EMBook& book() { return *m_book; }
    // The EPUB cache; only after an EPUB was opened.
    const epubBookCache& cache() const;
    const CommonBookCache& bookCache() const { return *m_cache; }
    // Where the book's files lie: the unzipped container of an EPUB, the book folder of a converted FB2.
    std::string contentRoot() const;

private:
    explicit BookOpening(std::string command);

    std::string m_command;
    std::string m_temporaryHome;
    std::shared_ptr<EMBook> m_book;
    std::shared_ptr<CommonBookCache> m_cache;
};

// Opens `bookFile` for `command` (see prepare and open) and answers what `work` answers for it. A book that
// would not open is reported as reportInvalidBook does; one that cannot be read, or any other failure, gives 1
// with a complaint on standard error.
int withOpenedBook(const std::string& command, const std::optional<std::string>& home, const std::string& bookFile,
    BookOpening::Formats formats, const std::function<int(BookOpening&)>& work);

// Prints {"error": KEY, "message": TEXT} for a book that would not open and answers the exit status, 2. A
// failure without a message key (an FB2 that cannot be converted) gives its reason as the error.
int reportInvalidBook(const InvalidBookException& failure);

} // namespace lumentra::tool
