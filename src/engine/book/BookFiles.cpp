#include "engine/book/BookFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#include "engine/book/EMBook.h"
#include "engine/settings/SettingsManager.h"
#include "engine/zip/ZipArchive.h"
#include "foundation/Text.h"
#include "foundation/xml/XMLParser.h"
#include "foundation/xml/XMLParserDelegate.h"

namespace lumentra {

namespace {

// Far more than any user keeps of one name; it bounds the search when names cannot be made at all.
constexpr int kMostNumberedNames = 10000;
// An FB2 file names its root element within its first bytes (a declaration, a comment or two before it).
constexpr std::streamsize kRootElementWindow = 64 * 1024;

bool lexists(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

// Stops at the first element and keeps its local name.
class RootElement : public fnd::XMLParserDelegate {
public:
    void didStartElement(fnd::XMLParser& parser, const std::string& elementName, const std::string&, const std::string&,
        const fnd::XMLAttributes&) override
    {
        name = elementName;
        parser.abortParsing();
    }
    std::string name;
};

bool isFictionBook(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string head(static_cast<size_t>(kRootElementWindow), '\0');
    file.read(head.data(), kRootElementWindow);
    head.resize(static_cast<size_t>(file.gcount()));
    fnd::XMLParser parser(std::move(head));
    RootElement root;
    parser.setDelegate(&root);
    parser.setShouldProcessNamespaces(fnd::NamespaceProcessing::On);
    parser.parse();
    return root.name == "FictionBook";
}

bool isEpubContainer(const std::string& path)
{
    ZipArchive zip;
    const bool found = zip.UnzipOpenFile(path) && zip.UnzipHasEntry("META-INF/container.xml");
    zip.UnzipCloseFile();
    return found;
}

} // namespace

std::string numberedFileName(const std::string& name, int n)
{
    if (n == 0) return name;
    const std::string extension = fnd::pathExtension(name);
    return fnd::format("%s(%d)", fnd::deletingPathExtension(name).c_str(), n)
        + (extension.empty() ? std::string() : "." + extension);
}

bool isFreeBookFileName(const std::string& name, const FileNameTaken& isTaken)
{
    const std::string caches = SettingsManager::cacheFolder();
    if (lexists(fnd::appendingPathComponent(caches, name))) return false;
    if (lexists(EMBook::bookFolderForFilePath(fnd::appendingPathComponent(caches, name)))) return false;
    return !isTaken || !isTaken(name);
}

bool moveIntoCachesAs(const std::string& from, const std::string& name)
{
    // A file that came meanwhile keeps its name: the move never replaces.
    const std::string target = fnd::appendingPathComponent(SettingsManager::cacheFolder(), name);
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
}

std::optional<std::string> moveIntoCachesUnderFreeName(
    const std::string& from, const std::string& name, const FileNameTaken& isTaken)
{
    for (int n = 0; n < kMostNumberedNames; ++n) {
        const std::string candidate = numberedFileName(name, n);
        if (!isFreeBookFileName(candidate, isTaken)) continue;
        if (moveIntoCachesAs(from, candidate)) return candidate;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool filesHoldSameBytes(const std::string& a, const std::string& b)
{
    struct stat first { };
    struct stat second { };
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    if (!S_ISREG(first.st_mode) || !S_ISREG(second.st_mode) || first.st_size != second.st_size) return false;
    if (first.st_dev == second.st_dev && first.st_ino == second.st_ino) return true;
    std::ifstream one(a, std::ios::binary), other(b, std::ios::binary);
    if (!one || !other) return false;
    constexpr std::streamsize kChunk = 1 << 16;
    std::vector<char> x(kChunk), y(kChunk);
    while (one && other) {
        one.read(x.data(), kChunk);
        other.read(y.data(), kChunk);
        if (one.gcount() != other.gcount() || !std::equal(x.begin(), x.begin() + one.gcount(), y.begin())) return false;
    }
    return one.eof() && other.eof();
}

int32_t bookFormatOfContent(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return BookFormatUnknown;
    if (isEpubContainer(path)) return BookFormatEPUB;
    if (isFictionBook(path)) return BookFormatFB2;
    return BookFormatUnknown;
}

} // namespace lumentra
