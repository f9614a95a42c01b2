#pragma once
// The commands of lumentra-tool. Each takes the arguments after its command name and answers the exit
// status; it writes its result to standard output and its complaints to standard error.
#include <functional>
#include <string>
#include <vector>

namespace lumentra {
class EMBook;
class epubBookCache;
} // namespace lumentra

namespace lumentra::tool {

class JsonOut;

using Arguments = std::vector<std::string>;

// inspect --css SHEET: the rules of one style-sheet file as JSON.
int inspectCss(const Arguments& arguments);
// inspect BOOK [--home DIR]: the book opened as the library opens it, its record and contents as JSON.
int inspectBook(const Arguments& arguments);
// The same with further keys, written by `more` after the contents.
using BookKeys = std::function<void(JsonOut& out, const EMBook& book, const epubBookCache& cache)>;
int inspectBookWith(const Arguments& arguments, const BookKeys& more);
// inspect BOOK --text [--scale S] [--pad] [--page WxH] [--home DIR]: inspect BOOK with every chapter's text,
// anchors, links, pictures and styled runs.
int inspectText(const Arguments& arguments);
// render BOOK --chapter N --page-size WxH --out DIR ...: one chapter laid out into PNG pages, with a summary.
int render(const Arguments& arguments);

} // namespace lumentra::tool
