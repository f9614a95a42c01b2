#pragma once
// Shared by the FB2 tests: a fresh app home per test, small books written inline, and snapshots of a book folder
// (names, bytes and modification times) to tell whether an open wrote anything.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "engine/fb2/fb2BookCache.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"

namespace lumentra::test {

inline constexpr const char* kFb2Failure = "FB2: Проблемы при открытии fb2";

// An FB2 document around `bodies` (and `binaries` after them), with a description naming `title` and one author.
inline std::string fb2Book(const std::string& bodies, const std::string& binaries = "",
    const std::string& titleInfo = "<author><first-name>Ann</first-name><last-name>Author</last-name></author>"
                                   "<book-title>A Small Book</book-title>")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
           "xmlns:l=\"http://www.w3.org/1999/xlink\">\n<description><title-info>"
        + titleInfo + "</title-info></description>\n" + bodies + "\n" + binaries + "</FictionBook>\n";
}

struct FileState {
    std::string bytes;
    long long modified = 0; // nanoseconds
    bool operator==(const FileState&) const = default;
};
using FolderSnapshot = std::map<std::string, FileState>;

// Every file under `folder`, by relative path.
inline FolderSnapshot snapshot(const std::string& folder)
{
    FolderSnapshot files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        struct stat st { };
        ::stat(entry.path().c_str(), &st);
        files[std::filesystem::relative(entry.path(), folder).string()]
            = { readFile(entry.path().string()), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec };
    }
    return files;
}

class Fb2Test : public AppHomeTest {
protected:
    // A record for the book file `name` in the caches folder, written from `bytes`.
    std::shared_ptr<EMBook> bookFrom(const std::string& name, const std::string& bytes)
    {
        writeFile(caches() + "/" + name, bytes);
        return EMBook::initWithFilePath(name);
    }
    // "(opened)", or the failure: its message key, else its reason.
    static std::string load(const std::shared_ptr<EMBook>& book, std::shared_ptr<fb2BookCache>* opened = nullptr)
    {
        auto cache = std::make_shared<fb2BookCache>(book);
        try {
            cache->load();
        } catch (const InvalidBookException& e) {
            EXPECT_EQ(e.name(), "Invalid book");
            return e.messageKey().empty() ? e.reason() : e.messageKey();
        }
        if (opened) *opened = cache;
        return "(opened)";
    }
    // The names in the caches folder (the book files, book folders and anything a conversion left).
    std::set<std::string> cachesNames() const
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(caches())) names.insert(e.path().filename().string());
        return names;
    }
};

} // namespace lumentra::test
