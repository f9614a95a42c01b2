/*
 * Turns a book file into a loaded record in two steps: a conversion, skipped when its result is
 * already there, and a read of the converted folder. The steps share no parsed data, only the
 * files on disk, so a first load and a later one read the book the same way.
 */
#include "engine/fb2/fb2BookCache.h"

#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "engine/epub/BookFolderLock.h"
#include "engine/fb2/FB2Names.h"
#include "engine/fb2/FB2StagingFolder.h"
#include "engine/fb2/fb2ContentsParser.h"
#include "engine/fb2/fb2DescriptionParser.h"
#include "engine/fb2/fb2MainParser.h"
#include "foundation/FileManager.h"
#include "foundation/Text.h"

namespace lumentra {

fb2BookCache::fb2BookCache(std::shared_ptr<EMBook> book)
    : CommonBookCache(std::move(book))
{
}

void fb2BookCache::load()
{
    const std::string folder = currentBook()->bookFolder();
    // Taken before the test for the contents file, so that two loads cannot both find it missing
    // and convert together.
    BookFolderLock lock(folder);
    if (!fnd::FileManager::defaultManager().fileExistsAtPath(fnd::appendingPathComponent(folder, fb2::kContentsFile)))
        prepareFile();
    loadFile();
}

void fb2BookCache::prepareFile()
{
    EMBook& book = *currentBook();
    // Any exception below destroys this object, and the half-made files go with it.
    FB2StagingFolder staging(book.bookFolder());
    if (!staging.valid()) throw InvalidBookException::withReason(fb2::kOpenFailureReason);
    fb2MainParser converter(book, staging);
    if (!staging.commit(fb2::kContentsFile)) throw InvalidBookException::withReason(fb2::kOpenFailureReason);
    // Set only after the commit, when the image has reached this path.
    if (converter.coverImageName())
        book.setCoverPath(fnd::appendingPathComponent(book.bookFolder(), *converter.coverImageName()));
}

void fb2BookCache::loadFile()
{
    EMBook& book = *currentBook();
    fb2DescriptionParser description(book);
    fb2ContentsParser contents(book);
    // Raised before the setters below run, so a failed read does not clear the broken flag.
    if (description.failed() || contents.failed()) throw InvalidBookException::withReason(fb2::kOpenFailureReason);

    book.setBroken(false);
    if (description.bookName()) book.setBookName(fnd::trimWhitespace(*description.bookName()));
    // Unlike the title, a missing author replaces the record's old one with empty text.
    book.setAuthorName(description.bookAuthor() ? fnd::trimWhitespace(*description.bookAuthor()) : std::string());
    setContents(contents.contents());
    createNotes();
}

std::string fb2BookCache::bookPath() const
{
    return fnd::appendingPathComponent(currentBook()->bookFolder(), "book");
}

void fb2BookCache::unzipFile() { }

} // namespace lumentra
