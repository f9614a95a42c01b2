#include "BookOpening.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "JsonOut.h"
#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "engine/epub/epubBookCache.h"
#include "engine/fb2/fb2BookCache.h"
#include "foundation/AppHome.h"
#include "foundation/Bundle.h"

namespace lumentra::tool {

namespace fs = std::filesystem;

namespace {

// In a build tree the bundle lies at its top, two folders above the tool.
void findBundle()
{
    if (const char* env = std::getenv("LUMENTRA_BUNDLE"); env && *env) return;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || fs::is_directory(exe.parent_path() / "bundle", ec)) return;
    fs::path buildTree = exe.parent_path().parent_path().parent_path() / "bundle";
    if (fs::is_directory(buildTree, ec)) fnd::Bundle::setMainBundlePath(buildTree.string());
}

} // namespace

BookOpening::BookOpening(std::string command)
    : m_command(std::move(command))
{
}

BookOpening::~BookOpening()
{
    if (m_book) m_book->setBookCache(nullptr);
    std::error_code ec;
    if (!m_temporaryHome.empty()) fs::remove_all(m_temporaryHome, ec);
}

std::unique_ptr<BookOpening> BookOpening::prepare(const std::string& command, const std::optional<std::string>& home)
{
    std::unique_ptr<BookOpening> opening(new BookOpening(command));
    findBundle();
    std::error_code ec;
    std::string root;
    if (home) {
        fs::create_directories(*home, ec);
        root = fs::absolute(*home, ec).string();
    } else {
        std::string pattern = (fs::temp_directory_path(ec) / ("lumentra-" + command + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) root = opening->m_temporaryHome = pattern;
    }
    if (root.empty() || !fs::is_directory(root, ec)) {
        std::fprintf(stderr, "lumentra-tool: %s: no home folder to open the book in\n", command.c_str());
        return nullptr;
    }
    fnd::AppHome::setRoot(root);
    return opening;
}

bool BookOpening::open(const std::string& bookFile, Formats formats)
{
    std::error_code ec;
    if (!fs::is_regular_file(bookFile, ec)) {
        std::fprintf(stderr, "lumentra-tool: %s: %s is no readable file\n", m_command.c_str(), bookFile.c_str());
        return false;
    }
    const std::string name = fs::path(bookFile).filename().string();
    const fs::path target = fs::path(fnd::AppHome::cachesPath()) / name;
    if (!fs::exists(target, ec) || !fs::equivalent(bookFile, target, ec)) {
        // A copy under another name first, so that a half-copied book is never found under its own.
        fs::path scratch = target.parent_path() / ("." + m_command + "-" + name);
        fs::copy_file(bookFile, scratch, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(scratch, target, ec);
        if (ec) {
            fs::remove(scratch, ec);
            std::fprintf(stderr, "lumentra-tool: %s: cannot copy %s into %s\n", m_command.c_str(), bookFile.c_str(),
                target.parent_path().c_str());
            return false;
        }
    }
    m_book = EMBook::initWithFilePath(name);
    if (m_book->fileFormat() == BookFormatEPUB) {
        m_cache = std::make_shared<epubBookCache>(m_book);
    } else if (m_book->fileFormat() == BookFormatFB2 && formats == Formats::EPUBAndFB2) {
        m_cache = std::make_shared<fb2BookCache>(m_book);
    } else {
        std::fprintf(stderr, "lumentra-tool: %s: %s is no %s book\n", m_command.c_str(), name.c_str(),
            formats == Formats::EPUBOnly ? "EPUB" : "EPUB or FB2");
        return false;
    }
    m_book->setBookCache(m_cache);
    m_cache->load();
    return true;
}

const epubBookCache& BookOpening::cache() const
{
    return dynamic_cast<const epubBookCache&>(*m_cache);
}

std::string BookOpening::contentRoot() const
{
    if (auto epub = std::dynamic_pointer_cast<const epubBookCache>(m_cache)) return epub->bookPath();
    return m_book->bookFolder();
}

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
        std::unique_ptr<BookOpening> opening = BookOpening::prepare(command, home);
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
