#pragma once
// Parses the chapter files a pager's loader comes to next on a thread of its own, so that the parse of one
// chapter runs beside the layout of the one before it and a book's parsing and layout share the processors.
// The parses are the ones the loader would make itself, in the order it asks for them; one runs at a time.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumentra {

class epubXMLParser;

class ChapterReadAhead {
public:
    // Makes the parse of one file; called on the reading thread, so it may touch only what is safe to share.
    using Parse = std::function<std::shared_ptr<epubXMLParser>(const std::string& path)>;

    // Parses read ahead and not taken yet, those under way included: enough to parse the chapter after the one
    // being laid out, and no more (each holds a chapter's tree and text).
    static constexpr size_t kMostKept = 2;

    // Null where a thread of its own would only take turns with the loader: on a single processor.
    static std::shared_ptr<ChapterReadAhead> createWhereItHelps(Parse parse);
    explicit ChapterReadAhead(Parse parse);
    // The thread ends after the parse under way, which is dropped; it keeps what it uses alive itself.
    ~ChapterReadAhead();
    ChapterReadAhead(const ChapterReadAhead&) = delete;
    ChapterReadAhead& operator=(const ChapterReadAhead&) = delete;

    // Has `path` parsed after what was asked for before, unless it is asked for already. The oldest request is
    // dropped when kMostKept are kept. False when no thread could be had (nothing is read ahead then).
    bool readAhead(const std::string& path);
    // The parse of `path` once it is done, when it was asked for (a failure of the parse is raised here, as
    // parsing on the calling thread would raise it); nothing when it was not asked for or was dropped.
    std::optional<std::shared_ptr<epubXMLParser>> take(const std::string& path);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace lumentra
