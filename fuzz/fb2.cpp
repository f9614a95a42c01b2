// The FB2 conversion over any bytes, as a shelf opens a new book: it may only raise InvalidBookException, it
// writes nothing outside the book folder (and no folder inside it), and an opened book holds together: entries
// numbered in order with levels of at least 0, unique read orders, every file inside the book folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "FuzzScratch.h"
#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "engine/book/epubContentsElement.h"
#include "engine/fb2/fb2BookCache.h"
#include "foundation/AppHome.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

using namespace lumentra;
namespace fs = std::filesystem;

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

const std::string& home()
{
    static const std::string& root = []() -> const std::string& {
        const std::string& made = fuzz::scratchFolder("fb2");
        fnd::AppHome::setRoot(made);
        fs::create_directories(fnd::AppHome::cachesPath());
        return made;
    }();
    return root;
}

// Every file under the home, by path relative to it.
std::set<std::string> filesUnder(const std::string& root)
{
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root)) names.insert(fs::relative(e.path(), root).string());
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    const std::string& root = home();
    const std::string caches = fnd::AppHome::cachesPath();
    const std::string bookFile = caches + "/book.fb2";
    if (FILE* file = std::fopen(bookFile.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    auto book = EMBook::initWithFilePath("book.fb2");
    const std::string folder = book->bookFolder();
    fs::create_directories(folder);
    const std::set<std::string> before = filesUnder(root);

    fb2BookCache cache(book);
    bool opened = true;
    try {
        cache.load();
    } catch (const InvalidBookException&) {
        opened = false;
    }

    const std::string inFolder = fs::relative(folder, root).string() + "/";
    for (const std::string& name : filesUnder(root)) {
        if (before.count(name)) continue;
        // Only plain files directly inside the book folder are new.
        require(fnd::hasPrefix(name, inFolder) && name.find('/', inFolder.size()) == std::string::npos);
        require(fs::is_regular_file(root + "/" + name));
    }
    if (opened) {
        std::set<int32_t> readOrders;
        for (size_t i = 0; i < cache.contents().size(); ++i) {
            const epubContentsElement& entry = *cache.contents()[i];
            require(entry.index() == static_cast<int32_t>(i) && entry.level() >= 0);
            require(readOrders.insert(entry.readOrder()).second);
            require(entry.fileName() && fs::path(*entry.fileName()).parent_path() == folder);
        }
    } else {
        require(filesUnder(root) == before);
    }
    fs::remove_all(folder);
    return 0;
}
