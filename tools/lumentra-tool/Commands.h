#pragma once
// The commands of lumentra-tool. Each takes the arguments after its command name and answers the exit
// status; it writes its result to standard output and its complaints to standard error.
#include <functional>
#include <string>
#include <vector>

namespace lumentra {
class CommonBookCache;
class EMBook;
} // namespace lumentra

namespace lumentra::tool {

class JsonOut;

using Arguments = std::vector<std::string>;

// inspect --css SHEET: the rules of one style-sheet file as JSON.
int inspectCss(const Arguments& arguments);
// inspect BOOK [--home DIR]: the book (EPUB or FB2) opened as the library opens it, its record and contents as
// JSON.
int inspectBook(const Arguments& arguments);
// The same with further keys, written by `more` after the contents; `root` is where the book's files lie.
using BookKeys = std::function<void(JsonOut& out, EMBook& book, const CommonBookCache& cache, const std::string& root)>;
int inspectBookWith(const Arguments& arguments, const BookKeys& more);
// inspect BOOK --text [--scale S] [--pad] [--page WxH] [--home DIR]: inspect BOOK with every chapter's text,
// anchors, links, pictures and styled runs.
int inspectText(const Arguments& arguments);
// inspect BOOK --cover PNG [--scale 1|2] [--tablet] [--home DIR]: inspect BOOK with the framed cover written as
// a PNG and its size in pixels.
int inspectCover(const Arguments& arguments);
// render BOOK --chapter N --page-size WxH --out DIR ...: one chapter laid out into PNG pages, with a summary.
int render(const Arguments& arguments);
// paginate BOOK [--page-size WxH] [--font-size N] [...]: the whole book paginated, pages per chapter and timings.
int paginate(const Arguments& arguments);
// search BOOK --text S [--chapter I] [--offset N] [--limit L] [--home DIR]: the book laid out and searched as
// the reading screen searches it; the hits with their pages and excerpts as JSON.
int search(const Arguments& arguments);
// screen BOOK --out F.png [--pad] [--landscape] [--scale 1|2] [--page N] [--hud on|off] [--home DIR]: the book
// shown as the reading screen shows it, the window's frame as a PNG, with a summary.
int screen(const Arguments& arguments);

} // namespace lumentra::tool
