#pragma once
// Running a command on a book opened as the library opens it (see app/opening/BookOpening.h), with the
// commands' shared reports of a book that would not open.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/opening/BookOpening.h"

namespace lumentra {
class InvalidBookException;
class epubPager;
class epubContentsElement;
} // namespace lumentra

namespace lumentra::tool {

using app::BookOpening;

// Opens `bookFile` for `command` and answers what `work` answers for it. `settle`, when given, runs in the home
// before the book is opened: the settings it makes are those the book is opened and laid out with. A book that
// would not open is reported as reportInvalidBook does; one that cannot be read, or any other failure, gives 1
// with a complaint on standard error.
int withOpenedBook(const std::string& command, const std::optional<std::string>& home, const std::string& bookFile,
    BookOpening::Formats formats, const std::function<int(BookOpening&)>& work,
    const std::function<void()>& settle = {});

// The exit status of a book whose pager stopped with a critical error.
inline constexpr int kCriticalErrorStatus = 3;

// Prints {"error": ERROR, "message": MESSAGE} (without "message" when it is empty) and answers `status`.
int printError(const std::string& error, const std::string& message, int status);

// Prints {"error": KEY, "message": TEXT} for a book that would not open and answers the exit status, 2. A
// failure without a message key (an FB2 that cannot be converted) gives its reason as the error.
int reportInvalidBook(const InvalidBookException& failure);

// The entry of `contents` numbered `index`; null after telling standard error that `command` found none.
std::shared_ptr<epubContentsElement> contentsEntry(
    const std::vector<std::shared_ptr<epubContentsElement>>& contents, int index, const std::string& command);

// Prints the pager's critical error, with its reason, and answers kCriticalErrorStatus.
int reportCriticalError(const epubPager& pager);

} // namespace lumentra::tool
