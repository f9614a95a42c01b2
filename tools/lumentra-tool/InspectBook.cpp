// inspect BOOK [--home DIR]: opens a book file as the library opens one (the file copied into the caches folder of
// the app home, its record built from the file, the cache for its format loaded) and prints what the library
// then knows: format, title, author, cover and the contents list. Paths are relative to the unzipped book, so
// that the output does not depend on the home.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "Commands.h"
#include "JsonOut.h"
#include "OpenedBook.h"
#include "Options.h"
#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/epubBookCache.h"
#include "engine/fb2/fb2BookCache.h"
#include "foundation/Text.h"

namespace lumentra::tool {

namespace {

struct Options {
    std::string book;
    std::optional<std::string> home;
};

std::optional<Options> parseOptions(const Arguments& arguments)
{
    Options options;
    bool haveBook = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--home" && i + 1 < arguments.size()) {
            options.home = arguments[++i];
        } else if (fnd::hasPrefix(a, "--") || haveBook) {
            std::fprintf(stderr, "lumentra-tool: inspect: unexpected argument %s\n", a.c_str());
            return std::nullopt;
        } else {
            options.book = a;
            haveBook = true;
        }
    }
    if (!haveBook) {
        std::fprintf(stderr, "usage: lumentra-tool inspect BOOK [--home DIR]\n");
        return std::nullopt;
    }
    return options;
}

std::optional<std::string> relativeTo(const std::string& root, const std::optional<std::string>& path)
{
    if (!path || path->empty()) return std::nullopt;
    return fnd::hasPrefix(*path, root + "/") ? path->substr(root.size() + 1) : *path;
}

void printBook(BookOpening& opening, const BookKeys& more)
{
    const EMBook& book = opening.book();
    const CommonBookCache& cache = opening.bookCache();
    const std::string root = opening.contentRoot();
    // The library keeps the cover found by the first unzip in its record; a fresh record over a book folder
    // that is already unzipped looks for it the same way.
    std::string cover = book.coverPath();
    if (auto epub = dynamic_cast<const epubBookCache*>(&cache); epub && cover.empty()) cover = epub->firstCoverImage();

    JsonOut out;
    out.beginObject();
    out.key("format");
    out.string(EMBook::stringForFileFormat(book.fileFormat()));
    out.key("title");
    out.string(book.bookName());
    out.key("author");
    out.string(book.authorName());
    out.key("cover");
    out.optionalString(relativeTo(root, cover));
    out.key("contents");
    out.beginArray();
    for (const auto& entry : cache.contents()) {
        out.beginObject();
        out.key("index");
        out.integer(entry->index());
        out.key("readOrder");
        out.integer(entry->readOrder());
        out.key("number");
        out.optionalString(entry->number());
        out.key("level");
        out.integer(entry->level());
        out.key("title");
        out.optionalString(entry->title());
        out.key("file");
        out.optionalString(relativeTo(root, entry->fileName()));
        out.key("start");
        out.optionalString(entry->startAnchor());
        out.key("finish");
        out.optionalString(entry->finishAnchor());
        out.key("shared");
        out.boolean(entry->sharesFileWithOtherChapters());
        out.endObject();
    }
    out.endArray();
    if (more) more(out, opening.book(), cache, root);
    out.endObject();
    std::fputs(out.text().c_str(), stdout);
}

} // namespace

int inspectBook(const Arguments& arguments)
{
    return inspectBookWith(arguments, {});
}

int inspectBookWith(const Arguments& arguments, const BookKeys& more)
{
    std::optional<Options> options = parseOptions(arguments);
    if (!options) return kUsageStatus;
    return withOpenedBook(
        "inspect", options->home, options->book, BookOpening::Formats::EPUBAndFB2, [&](BookOpening& opening) {
            printBook(opening, more);
            return 0;
        });
}

} // namespace lumentra::tool
