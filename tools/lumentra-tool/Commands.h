#pragma once
// The commands of lumentra-tool. Each takes the arguments after its command name and answers the exit
// status; it writes its result to standard output and its complaints to standard error.
#include <string>
#include <vector>

namespace lumentra::tool {

using Arguments = std::vector<std::string>;

// inspect --css SHEET: the rules of one style-sheet file as JSON.
int inspectCss(const Arguments& arguments);
// inspect BOOK [--home DIR]: the book opened as the library opens it, its record and contents as JSON.
int inspectBook(const Arguments& arguments);
// render BOOK --chapter N --page-size WxH --out DIR ...: one chapter laid out into PNG pages, with a summary.
int render(const Arguments& arguments);

} // namespace lumentra::tool
