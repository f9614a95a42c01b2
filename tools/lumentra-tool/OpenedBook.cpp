#include "OpenedBook.h"

#include <cstdio>
#include <exception>

#include "JsonOut.h"
#include "engine/book/InvalidBookException.h"

namespace lumentra::tool {

int reportInvalidBook(const InvalidBookException& failure)
{
    JsonOut out;
    out.beginObject();
    out.key("error");
    out.string(failure.messageKey().empty() ? failure.reason() : failure.messageKey());
    out.key("message");
    out.string(failure.reason());
    out.endObject();
    std::fputs(out.text().c_str(), stdout);
    return 2;
}

int withOpenedBook(const std::string& command, const std::optional<std::string>& home, const std::string& bookFile,
    BookOpening::Formats formats, const std::function<int(BookOpening&)>& work)
{
    try {
        std::unique_ptr<BookOpening> opening = BookOpening::prepare("lumentra-tool: " + command, command, home);
        if (!opening || !opening->open(bookFile, formats)) return 1;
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

} // namespace lumentra::tool
