#include "app/opening/BookOpening.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "engine/book/BookFiles.h"
#include "engine/book/EMBook.h"
#include "engine/epub/epubBookCache.h"
#include "engine/fb2/BookCacheForFormat.h"
#include "engine/hyphen/epubHyphenator.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/Bundle.h"
#include "text/Typesetter.h"

namespace lumentra::app {

namespace fs = std::filesystem;

// The program lies somewhere under the build folder (tools/lumentra-tool/, src/app/lumentra/), whose top holds
// the bundle.
void findBundleOfBuildTree()
{
    if (const char* env = std::getenv("LUMENTRA_BUNDLE"); env && *env) return;
    std::error_code ec;
    fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec || fs::is_directory(folder / "bundle", ec)) return;
    for (int up = 0; up < 4 && folder.has_parent_path(); ++up) {
        folder = folder.parent_path();
        if (fs::is_directory(folder / "bundle", ec) && fs::exists(folder / "CMakeCache.txt", ec)) {
            fnd::Bundle::setMainBundlePath((folder / "bundle").string());
            return;
        }
    }
}

namespace {

constexpr int kMostNumberedNames = 10000;

// The file's name in the caches folder: its own when the file is there already (or those very bytes are), else
// the first free numbered form of it (BookFiles.h), so that another book of the same name, its folder and its
// marks stay as they are. Nothing when it cannot be copied.
std::optional<std::string> takeIntoCaches(const std::string& bookFile)
{
    const std::string name = fs::path(bookFile).filename().string();
    const fs::path caches = fnd::AppHome::cachesPath();
    std::error_code ec;
    fs::create_directories(caches, ec);
    // A copy under a hidden name first, so that a half-copied book is never found under its own.
    std::string scratch;
    struct Scratch {
        std::string& path;
        ~Scratch()
        {
            std::error_code ignored;
            if (!path.empty()) fs::remove(path, ignored);
        }
    } removed { scratch };
    for (int n = 0; n < kMostNumberedNames; ++n) {
        const std::string candidate = numberedFileName(name, n);
        if (filesHoldSameBytes(bookFile, (caches / candidate).string())) return candidate;
        if (!isFreeBookFileName(candidate, {})) continue;
        if (scratch.empty()) {
            scratch = (caches / ".opening-XXXXXX").string();
            const int fd = ::mkstemp(scratch.data());
            if (fd < 0) return std::nullopt;
            ::close(fd);
            fs::copy_file(bookFile, scratch, fs::copy_options::overwrite_existing, ec);
            if (ec) return std::nullopt;
        }
        if (moveIntoCachesAs(scratch, candidate)) {
            scratch.clear();
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

BookOpening::BookOpening(std::string who)
    : m_who(std::move(who))
{
}

BookOpening::~BookOpening()
{
    if (m_book) m_book->setBookCache(nullptr);
    std::error_code ec;
    if (!m_temporaryHome.empty()) fs::remove_all(m_temporaryHome, ec);
}

std::unique_ptr<BookOpening> BookOpening::prepare(
    const std::string& who, const std::string& tag, const std::optional<std::string>& home)
{
    std::unique_ptr<BookOpening> opening(new BookOpening(who));
    findBundleOfBuildTree();
    std::error_code ec;
    std::string root;
    if (home) {
        fs::create_directories(*home, ec);
        root = fs::absolute(*home, ec).string();
    } else {
        std::string pattern = (fs::temp_directory_path(ec) / ("lumentra-" + tag + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) root = opening->m_temporaryHome = pattern;
        // Nothing in a home removed at the end of the run is worth waiting for the disk.
        if (!root.empty()) fnd::setFlushesToDisk(false);
    }
    if (root.empty() || !fs::is_directory(root, ec)) {
        std::fprintf(stderr, "%s: no home folder to open the book in\n", who.c_str());
        return nullptr;
    }
    fnd::AppHome::setRoot(root);
    return opening;
}

bool BookOpening::open(const std::string& bookFile, Formats formats)
{
    // What laying the book out first waits for (fonts, the face's layout tables, the line breaker's rules) is
    // got ready while the book is opened.
    txt::Typesetter::prepareInBackground(SettingsManager::manager().fontName());
    if (SettingsManager::manager().hyphenationIsEnabled()) epubHyphenator::loadInBackground();
    std::error_code ec;
    if (!fs::is_regular_file(bookFile, ec)) {
        std::fprintf(stderr, "%s: %s is no readable file\n", m_who.c_str(), bookFile.c_str());
        return false;
    }
    const std::optional<std::string> name = takeIntoCaches(bookFile);
    if (!name) {
        std::fprintf(stderr, "%s: cannot copy %s into %s\n", m_who.c_str(), bookFile.c_str(),
            fnd::AppHome::cachesPath().c_str());
        return false;
    }
    m_book = EMBook::initWithFilePath(*name);
    std::shared_ptr<CommonBookCache> cache;
    if (m_book->fileFormat() == BookFormatEPUB || formats == Formats::EPUBAndFB2) cache = bookCacheForFormat(m_book);
    if (!cache) {
        std::fprintf(stderr, "%s: %s is no %s book\n", m_who.c_str(), bookFile.c_str(),
            formats == Formats::EPUBOnly ? "EPUB" : "EPUB or FB2");
        return false;
    }
    m_cache = cache;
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

} // namespace lumentra::app
