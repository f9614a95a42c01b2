// The container, package and contents parsers over any bytes. The first byte picks the parser ("0" container,
// "1" package, "2" NCX, by its value modulo 3); the rest is the file. A parser may only raise
// InvalidBookException, and what it reads must hold together: every file inside the book, entries numbered in
// order with levels that grow one at a time, unique read orders, and anchors only where a file is shared.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "FuzzScratch.h"
#include "engine/book/InvalidBookException.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/epubContainerParser.h"
#include "engine/epub/epubNcxParser.h"
#include "engine/epub/epubOpfParser.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

using namespace lumentra;

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

// One book folder for the whole run: "META-INF/container.xml", "OEBPS/content.opf" and "OEBPS/toc.ncx" take
// each input in turn.
const std::string& bookRoot()
{
    static const std::string& root = []() -> const std::string& {
        const std::string& made = fuzz::scratchFolder("epubparsers");
        std::filesystem::create_directories(made + "/META-INF");
        std::filesystem::create_directories(made + "/OEBPS/text");
        return made;
    }();
    return root;
}

void requireInside(const std::optional<std::string>& path)
{
    if (path) require(fnd::isPathInside(*path, bookRoot()) && *path != bookRoot());
}

void checkContents(const ContentsList& contents)
{
    std::set<int32_t> readOrders;
    int32_t previousLevel = -1;
    for (size_t i = 0; i < contents.size(); ++i) {
        const epubContentsElement& entry = *contents[i];
        require(entry.index() == static_cast<int32_t>(i));
        require(entry.level() >= 0 && entry.level() <= previousLevel + 1);
        previousLevel = entry.level();
        require(readOrders.insert(entry.readOrder()).second);
        requireInside(entry.fileName());
        if (entry.finishAnchor()) require(entry.sharesFileWithOtherChapters());
        if (entry.sharesFileWithOtherChapters()) require(entry.fileName().has_value());
    }
}

void parse(int which, const std::string& path)
{
    const std::string& root = bookRoot();
    if (which == 0) {
        epubContainerParser container(path);
        requireInside(container.rootFile());
    } else if (which == 1) {
        epubOpfParser package(path, root);
        requireInside(package.ncxFile());
    } else {
        epubNcxParser ncx(path, root);
        require(!ncx.contents().empty());
        if (!ncx.failed()) checkContents(ncx.contents());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    if (size == 0) return 0;
    const int which = data[0] % 3;
    static const char* const files[] = { "META-INF/container.xml", "OEBPS/content.opf", "OEBPS/toc.ncx" };
    const std::string path = bookRoot() + "/" + files[which];
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, file);
        std::fclose(file);
    }
    try {
        parse(which, path);
    } catch (const InvalidBookException&) {
        // The parsers' own verdict on a bad file.
    }
    return 0;
}
