#include "engine/epub/epubBookCache.h"

#include <cstdlib>

#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "engine/epub/BookFolderLock.h"
#include "engine/epub/epubContainerParser.h"
#include "engine/epub/epubNcxParser.h"
#include "engine/epub/epubOpfParser.h"
#include "engine/zip/ZipArchive.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

fnd::FileManager& files()
{
    return fnd::FileManager::defaultManager();
}

std::string containerFile(const std::string& bookPath)
{
    return fnd::appendingPathComponent(fnd::appendingPathComponent(bookPath, "META-INF"), "container.xml");
}

constexpr const char* kExtractionPrefix = ".unzipping-";

// A folder of its own beside `bookPath`, named so that no book entry and no later load mistakes it for a book.
std::string makeExtractionFolder(const std::string& bookPath)
{
    std::string pattern = fnd::deletingLastPathComponent(bookPath) + "/" + kExtractionPrefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

// What a run that died while unzipping left behind: while the book folder is held, no extraction is under way.
void removeAbandonedExtractions(const std::string& bookFolder)
{
    for (const std::string& name : files().contentsOfDirectoryAtPath(bookFolder))
        if (fnd::hasPrefix(name, kExtractionPrefix))
            files().removeItemAtPath(fnd::appendingPathComponent(bookFolder, name));
}

} // namespace

epubBookCache::epubBookCache(std::shared_ptr<EMBook> book)
    : CommonBookCache(std::move(book))
{
}

std::string epubBookCache::bookPath() const
{
    return fnd::appendingPathComponent(currentBook()->bookFolder(), "book");
}

void epubBookCache::load()
{
    BookFolderLock lock(currentBook()->bookFolder());
    if (!files().fileExistsAtPath(containerFile(bookPath()))) {
        removeAbandonedExtractions(currentBook()->bookFolder());
        unzipEpub();
    }
    loadEpub();
}

void epubBookCache::unzipEpub()
{
    const std::string target = bookPath();
    const std::string staging = makeExtractionFolder(target);
    if (staging.empty()) throw InvalidBookException::withKey(InvalidBookKey::UnzipFailed);

    ZipArchive zip;
    bool ok = zip.UnzipOpenFile(currentBook()->filePath()) && zip.UnzipFileTo(staging, ZipArchive::Overwrite::Always);
    ok = zip.UnzipCloseFile() && ok;
    // The files reach the disk before the folder takes the name that marks the book as unzipped, so that after a
    // power cut no half-written book opens as a whole one.
    if (ok) ok = files().flushFileSystemHolding(staging);
    // A folder left by an extraction of an older file, or one without a container file, gives way.
    if (ok && files().fileExistsAtPath(target)) ok = files().removeItemAtPath(target);
    if (ok) ok = files().moveItemAtPath(staging, target);
    if (!ok) {
        files().removeItemAtPath(staging);
        throw InvalidBookException::withKey(InvalidBookKey::UnzipFailed);
    }

    std::string cover = firstCoverImage();
    if (!cover.empty()) currentBook()->setCoverPath(cover);
}

std::string epubBookCache::firstCoverImage() const
{
    return firstImageUnder(bookPath(), true);
}

void epubBookCache::loadEpub()
{
    const std::string root = bookPath();
    epubContainerParser container(containerFile(root));
    // A container without a usable rootfile, or a package without an NCX, leaves nothing to read: the book
    // would open without contents.
    if (!container.rootFile())
        throw InvalidBookException::withKey(container.failed() ? InvalidBookKey::InvalidEpub : InvalidBookKey::NoOpf);
    epubOpfParser package(*container.rootFile(), root);
    if (!package.ncxFile()) {
        bool anyFailed = container.failed() || package.failed();
        throw InvalidBookException::withKey(anyFailed ? InvalidBookKey::InvalidEpub : InvalidBookKey::NoToc);
    }
    epubNcxParser ncx(*package.ncxFile(), root);
    if (container.failed() || package.failed() || ncx.failed())
        throw InvalidBookException::withKey(InvalidBookKey::InvalidEpub);

    EMBook& book = *currentBook();
    std::string title = package.bookName() ? *package.bookName() : fnd::lastPathComponent(book.filePath());
    book.setBookName(fnd::trimWhitespace(title));
    book.setAuthorName(package.bookAuthor() ? fnd::trimWhitespace(*package.bookAuthor()) : std::string());
    book.setPagesRightToLeft(package.pageProgressionRightToLeft());
    setContents(ncx.contents());
    createNotes();
}

} // namespace lumentra
