/*
 * Runs a command's work on an opened book and turns the ways it can fail into exit statuses.
 * withOpenedBook prepares the home, applies settle, opens the file and then hands over to work, in
 * that order. An invalid book or a pager that stopped is reported as a JSON error on standard
 * output through printError, while other exceptions go to standard error and give 1.
 */
#include "OpenedBook.h"

#include <cstdio>
#include <exception>

#include "JsonOut.h"
#include "engine/book/InvalidBookException.h"
#include "engine/book/epubContentsElement.h"
#include "engine/pager/epubPager.h"

namespace lumentra::tool {

int printError(const std::string& error, const std::string& message, int status)
{
    JsonOut out;
    out.beginObject();
    out.key("error");
    out.string(error);
    if (!message.empty()) {
        out.key("message");
        out.string(message);
    }
    out.endObject();
    std::fputs(out.text().c_str(), stdout);
    return status;
}

int reportInvalidBook(const InvalidBookException& failure)
{
    // Without a message key the reason is printed as both error and message.
    return printError(failure.messageKey().empty() ? failure.reason() : failure.messageKey(), failure.reason(), 2);
}

int reportCriticalError(const epubPager& pager)
{
    const std::string reason = pager.criticalError();
    return printError(PagerNotification::CriticalError, reason.empty() ? "the pager stopped without a reason" : reason,
        kCriticalErrorStatus);
}

int withOpenedBook(const std::string& command, const std::optional<std::string>& home, const std::string& bookFile,
    BookOpening::Formats formats, const std::function<int(BookOpening&)>& work, const std::function<void()>& settle)
{
    try {
        std::unique_ptr<BookOpening> opening = BookOpening::prepare("lumentra-tool: " + command, command, home);
        if (!opening) return 1;
        if (settle) settle();
        if (!opening->open(bookFile, formats)) return 1;
        // The opening ends with this block, so nothing that work leaves behind may still refer to
        // it.
        return work(*opening);
    } catch (const InvalidBookException& e) {
        return reportInvalidBook(e);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumentra-tool: %s: %s\n", command.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "lumentra-tool: %s: an unknown failure\n", command.c_str());
    }
    return 1;
}

std::shared_ptr<epubContentsElement> contentsEntry(
    const std::vector<std::shared_ptr<epubContentsElement>>& contents, int index, const std::string& command)
{
    // Matches the entry's own index(), not its place in the vector, and steps over null entries.
    for (const auto& e : contents)
        if (e && e->index() == index) return e;
    std::fprintf(stderr, "lumentra-tool: %s: the book has no contents entry %d\n", command.c_str(), index);
    return nullptr;
}

} // namespace lumentra::tool
