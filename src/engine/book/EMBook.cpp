/*
 * Turns a library entry, a scanned file or a download into a book record, and keeps its paths,
 * texts, images and settings in step. Each of the three makers sets the file path before it makes
 * the book folder, since the folder's name is worked out from the path. A zipped book is unpacked
 * apart, moved into the caches folder, and only then does the record point at it. Texts, images,
 * the open cache and the download share one non-recursive mutex, so code holding it touches the
 * members directly and never calls the accessors; the format and the flags are atomics outside it.
 * Font, colour and place go through to the settings managers.
 */
#include "engine/book/EMBook.h"

#include <cstdlib>
#include <sys/stat.h>
#include <utility>

#include "engine/book/InvalidBookException.h"
#include "engine/settings/EMSettingsManager.h"
#include "engine/settings/SettingsManager.h"
#include "engine/zip/ZipArchive.h"
#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"
#include "graphics/Image.h"

namespace lumentra {

namespace {

constexpr const char* kBundlePrefix = "$BUNDLE$";
constexpr const char* kChapterKey = "chapter";
constexpr const char* kSymbolOffsetKey = "symbolOffset";

fnd::FileManager& files()
{
    return fnd::FileManager::defaultManager();
}

// A stored file name is one component inside the caches folder, whatever the library file says.
std::string plainFileName(const std::string& stored)
{
    // Only the last component counts: "../../x.epub" gives "x.epub". A name that would still mean
    // a folder gives an empty string.
    std::string name = fnd::lastPathComponent(stored);
    return name == "." || name == ".." || name == "/" ? std::string() : name;
}

// Length in bytes of the UTF-8 sequence starting at `text[at]`.
size_t sequenceLength(const std::string& text, size_t at)
{
    // The first byte is counted without a look, so the result is at least 1 even on malformed
    // text; each following byte of the form 10xxxxxx adds one. For "é" (C3 A9) it is 2. `at` must
    // lie inside the text.
    size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
    return n;
}

// Removes `path` when it lies strictly inside `folder`; errors are ignored.
void removeInside(const std::string& path, const std::string& folder)
{
    if (path.empty() || !fnd::isPathInside(path, folder)) return;
    // The folder itself is refused too, or a record whose path comes down to the caches folder
    // would take the whole library with it.
    if (fnd::standardizePath(path) == fnd::standardizePath(folder)) return;
    files().removeItemAtPath(path);
}

bool isRegularFile(const std::string& path)
{
    struct stat st { };
    // lstat looks at the entry itself, so a symbolic link is not a regular file here, even when it
    // points to one. That keeps unzip from taking a link in an archive for the book.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int compareTexts(const std::string& a, const std::string& b)
{
    // The order is by UTF-16 code unit, with no regard to language or case: "Z" comes before "a",
    // and "é" after "z".
    int c = fnd::toUtf16(a).compare(fnd::toUtf16(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

bool hasImageSuffix(std::string_view name)
{
    // The endings carry no dot, so a name such as "coverpng" passes as well.
    for (const char* suffix : { "png", "jpg", "jpeg", "gif" })
        if (fnd::hasSuffix(name, suffix)) return true;
    return false;
}

std::string firstImageUnder(const std::string& root, bool coverPrefixOnly)
{
    for (const std::string& relative : files().enumeratorAtPath(root)) {
        // The tests look at the file's own name, so a picture in a subfolder called "cover" does
        // not pass for one whose name starts that way.
        std::string name = fnd::lastPathComponent(relative);
        if (coverPrefixOnly && !fnd::hasPrefix(name, "cover")) continue;
        if (!hasImageSuffix(name)) continue;
        std::string path = fnd::appendingPathComponent(root, relative);
        bool isDirectory = false;
        // A folder may be named like a picture; it is passed over and the search goes on.
        if (files().fileExistsAtPath(path, &isDirectory) && !isDirectory) return path;
    }
    return {};
}

EMBook::EMBook() = default;
EMBook::~EMBook() = default;

int32_t EMBook::fileFormatForString(const std::string& text)
{
    std::string lower = fnd::toLower(text);
    if (lower == "epub") return BookFormatEPUB;
    if (lower == "fb2") return BookFormatFB2;
    return BookFormatUnknown;
}

std::string EMBook::stringForFileFormat(int32_t format)
{
    if (format == BookFormatEPUB) return "epub";
    if (format == BookFormatFB2) return "fb2";
    return "";
}

namespace {

// The file system's longest name.
constexpr size_t kLongestName = 255;
// The longest folder name of a book converted from FB2: the conversion stages its files in a folder beside it,
// named after it with ".converting-XXXXXX" added.
constexpr size_t kLongestConvertedName = kLongestName - 18;

// "." + `base` + `suffix`, as a name of at most `longest` bytes. A longer one keeps the head of `base`, cut at a
// character's start, and a hash of the whole of it, so that two long names with one head still get folders of
// their own.
std::string folderName(const std::string& base, const std::string& suffix, size_t longest)
{
    // The 1 is for the leading dot. Sizes are in bytes, not characters, as the file system's limit
    // is.
    if (1 + base.size() + suffix.size() <= longest) return "." + base + suffix;
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : base) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // The low 48 bits as 12 hex digits, after "~": 13 bytes whatever the name, which the length
    // kept below relies on.
    const std::string tag = fnd::format("~%012llx", static_cast<unsigned long long>(hash & 0xFFFFFFFFFFFFull));
    // For an EPUB this is 255 - 1 - 13 - 7 = 234 bytes of the name, for any other file 237 - 1 -
    // 13 - 7 = 216. Only names too long to fit come here, so `keep` is less than the size of
    // `base` and base[keep] can be read. The loop steps back while the first byte to be dropped
    // continues a character, so that none is cut in two.
    size_t keep = longest - 1 - tag.size() - suffix.size();
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    return "." + base.substr(0, keep) + tag + suffix;
}

} // namespace

std::string EMBook::bookFolderForFilePath(const std::string& filePath)
{
    // The two forms never meet: only the first ends in " folder".
    const std::string name = fnd::lastPathComponent(filePath);
    // The extension is compared exactly here, while fileFormatForString ignores case. Changing
    // either form would part existing books from the marks in their folders.
    const std::string folder = fnd::pathExtension(name) == "epub"
        ? folderName(fnd::deletingPathExtension(name), " folder", kLongestName)
        : folderName(name, ".folder", kLongestConvertedName);
    return fnd::appendingPathComponent(SettingsManager::cacheFolder(), folder);
}

std::shared_ptr<EMBook> EMBook::initWithDictionary(const fnd::Value& record)
{
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<EMBook> book(new EMBook());
    book->m_bookId = record.get("id").asString();
    book->m_bookName = record.get("name").asString();
    book->m_fileFormat = fileFormatForString(record.get("format").asString());
    // Also sets the book folder, which the folder creation and the cover search below both use.
    book->setFilePath(
        fnd::appendingPathComponent(SettingsManager::cacheFolder(), plainFileName(record.get("filename").asString())));
    // An entry with a missing or unknown format takes it from the file name. This has to come
    // before the cover path is settled, since contentFolder chooses by format between "book/OPS"
    // and the book folder.
    if (book->fileFormat() == BookFormatUnknown)
        book->m_fileFormat = fileFormatForString(fnd::pathExtension(book->filePath()));
    book->createBookFolder();
    book->m_broken = record.get("broken").asBool();
    book->m_ready = true;

    std::string cover = record.get("cover_path").asString();
    if (cover.empty())
        book->m_coverPath = book->updateCoverPath();
    else if (fnd::hasPrefix(cover, kBundlePrefix))
        book->m_coverPath = cover;
    else // a path from an older installation is moved into this book folder
        book->m_coverPath = fnd::appendingPathComponent(book->contentFolder(), fnd::lastPathComponent(cover));

    book->m_authorName = record.get("author").asString();
    return book;
}

std::shared_ptr<EMBook> EMBook::initWithFilePath(const std::string& name)
{
    std::shared_ptr<EMBook> book(new EMBook());
    book->setFilePath(fnd::appendingPathComponent(SettingsManager::cacheFolder(), name));
    book->createBookFolder();
    book->m_ready = true;
    book->m_bookName = fnd::lastPathComponent(name);
    book->m_fileFormat = fileFormatForString(fnd::pathExtension(name));
    return book;
}

std::shared_ptr<EMBook> EMBook::initWithDownload(std::shared_ptr<BookDownload> download)
{
    std::shared_ptr<EMBook> book(new EMBook());
    std::string name = download->localFileName();
    book->setFilePath(fnd::appendingPathComponent(SettingsManager::cacheFolder(), name));
    book->createBookFolder();
    book->m_bookName = name;
    book->m_ready = false;
    // Taken before the download is moved into the record below, which leaves the pointer empty.
    book->m_bookId = download->itemId();
    book->m_loadOperation = std::move(download);
    book->m_fileFormat = fileFormatForString(fnd::pathExtension(book->filePath()));
    return book;
}

fnd::Value EMBook::data() const
{
    // One lock over the whole record, so that the title, author and cover cannot change halfway
    // through. The members are read directly because the accessors would lock the same mutex
    // again.
    std::lock_guard lock(m_mutex);
    fnd::Value record = fnd::Value::dictionary();
    record.set("id", m_bookId);
    record.set("name", m_bookName);
    // Only the name is stored; initWithDictionary joins it to the current caches folder, so the
    // entry stays good when that folder's path changes.
    record.set("filename", fnd::lastPathComponent(m_filePath));
    record.set("format", stringForFileFormat(m_fileFormat));
    record.set("broken", fnd::Value::boolean(m_broken));
    record.set("cover_path", m_coverPath);
    record.set("author", m_authorName);
    return record;
}

void EMBook::setFilePath(const std::string& path)
{
    // Worked out before the lock is taken, so that the lock covers just the two assignments. The
    // folder is named here, not made: callers follow with createBookFolder or setReady.
    std::string folder = bookFolderForFilePath(path);
    std::lock_guard lock(m_mutex);
    m_filePath = path;
    m_bookFolder = folder;
}

void EMBook::createBookFolder() const
{
    // It keeps the reader's notes: the reader's alone.
    files().createDirectoryAtPath(bookFolder(), fnd::Intermediates::Yes, nullptr, fnd::FileAccess::Private);
}

void EMBook::setReady(bool ready)
{
    // The folder comes before the flag, so that whoever sees a ready book does not get ahead of
    // its creation. After unzip this is also what makes the folder, since unzip only points the
    // record at a new one.
    createBookFolder();
    m_ready = ready;
}

std::shared_ptr<BookDownload> EMBook::loadOperation() const
{
    std::lock_guard lock(m_mutex);
    return m_loadOperation;
}

void EMBook::setLoadOperation(std::shared_ptr<BookDownload> operation)
{
    std::lock_guard lock(m_mutex);
    m_loadOperation = std::move(operation);
}

void EMBook::checkForArchive(const FileNameTaken& isTaken)
{
    if (fnd::hasSuffix(filePath(), "zip")) unzip(isTaken);
    // A download named "x.zip" has no known format until unzip has changed the path. A format that
    // is already known is left alone.
    if (fileFormat() == BookFormatUnknown) m_fileFormat = fileFormatForString(fnd::pathExtension(filePath()));
}

// A store download named "Tale.fb2-1.zip" holds "Tale.fb2" and becomes the book "Tale1.fb2". Only the file's own
// name is looked at (a folder above may hold "fb2-" too), and only when a character follows "fb2-".
//
// The archive is unpacked into a hidden folder of its own, never into the caches folder: an entry cannot replace
// a book of the library, and whatever else the archive holds goes with that folder.
void EMBook::unzip(const FileNameTaken& isTaken)
{
    const std::string archive = filePath();
    const std::string caches = SettingsManager::cacheFolder();
    const std::string name = fnd::lastPathComponent(archive);

    // For "Tale.epub.zip" both names are "Tale.epub": the entry looked for in the archive and the
    // name the book takes in the caches folder. They differ only for the "fb2-" form below.
    std::string bookName = fnd::deletingPathExtension(name);
    std::string entryName = bookName;
    size_t at = name.find("fb2-");
    // 4 is the length of "fb2-"; a name without it carries npos on, and the renaming is skipped.
    size_t next = at == std::string::npos ? at : at + 4;
    if (next != std::string::npos && next < name.size()) {
        std::string stem = name.substr(0, at);
        if (!stem.empty()) {
            // Takes the last character off the stem, in the usual name the dot before "fb2-".
            // Stepping back over continuation bytes removes a whole character. For
            // "Tale.fb2-1.zip", `at` is 5 and the stem goes from "Tale." to "Tale".
            size_t last = stem.size() - 1;
            while (last > 0 && (static_cast<unsigned char>(stem[last]) & 0xC0) == 0x80) --last;
            stem.erase(last);
        }
        // One whole character after "fb2-" is put in: "Tale" + "1" + ".fb2". With ".zip" added and
        // taken off again, the book's name is "Tale1.fb2", while the entry looked for is
        // "Tale.fb2".
        std::string renamed = stem + name.substr(next, sequenceLength(name, next)) + ".fb2";
        if (fnd::pathExtension(archive) == "zip") renamed += ".zip";
        bookName = fnd::deletingPathExtension(renamed);
        entryName = stem + ".fb2";
    }

    std::string unpacked = fnd::appendingPathComponent(caches, ".unpacking-XXXXXX");
    // mkdtemp writes the folder's real name over the X's in place, so from here on `unpacked` is
    // the path of a new, empty folder.
    if (!::mkdtemp(unpacked.data())) throw InvalidBookException::withKey(InvalidBookKey::UnzipFailed);
    // Removes the unpacking folder on every way out, the throws below included. By a normal return
    // the book has already been moved out of it.
    struct Unpacked {
        std::string path;
        ~Unpacked() { files().removeItemAtPath(path); }
    } unpackedFolder { unpacked };

    ZipArchive zip;
    // A hidden entry is never the book.
    zip.setHiddenEntries(ZipArchive::HiddenEntries::Skip);
    bool ok = zip.UnzipOpenFile(archive) && zip.UnzipFileTo(unpacked, ZipArchive::Overwrite::Always);
    // The close stands first so that it runs even after a failed extraction; with `ok` in front,
    // && would skip it.
    ok = zip.UnzipCloseFile() && ok;
    if (!ok) throw InvalidBookException::withKey(InvalidBookKey::UnzipFailed);

    std::string book = fnd::appendingPathComponent(unpacked, entryName);
    if (!isRegularFile(book)) {
        // Named otherwise, the archive's book is its only EPUB or FB2 file.
        book.clear();
        for (const std::string& relative : files().enumeratorAtPath(unpacked)) {
            const std::string path = fnd::appendingPathComponent(unpacked, relative);
            if (fileFormatForString(fnd::pathExtension(relative)) == BookFormatUnknown || !isRegularFile(path))
                continue;
            // A second candidate leaves no way to tell which is the book, so an archive with
            // "a.epub" and "b.fb2", neither named as expected, fails like an empty one.
            if (!book.empty()) throw InvalidBookException::withKey(InvalidBookKey::UnzipFailed);
            book = path;
        }
        if (book.empty()) throw InvalidBookException::withKey(InvalidBookKey::UnzipFailed);
        // The name worked out from the archive did not match, so the book keeps the name it had
        // inside.
        bookName = fnd::lastPathComponent(book);
    }
    std::optional<std::string> taken = moveIntoCachesUnderFreeName(book, bookName, isTaken);
    if (!taken) throw InvalidBookException::withKey(InvalidBookKey::UnzipFailed);
    // The archive goes only once the book is in place, and the record changes last. Every throw
    // comes earlier, which is what leaves both untouched on failure.
    files().removeItemAtPath(archive);
    setFilePath(fnd::appendingPathComponent(caches, *taken));
}

void EMBook::eraseBook()
{
    const std::string paths[] = { filePath(), bookFolder() };
    std::string caches = SettingsManager::cacheFolder();
    // Both paths have to lie strictly inside the caches folder, so a folder set elsewhere through
    // setBookFolder is not deleted.
    for (const std::string& path : paths) removeInside(path, caches);
    // A copy may be left in the documents folder, from before books moved to the caches folder.
    std::string documents = fnd::AppHome::documentsPath();
    for (const std::string& path : paths) {
        std::string copy = fnd::replaceAll(path, "/Library/Caches/", "/Documents/");
        // A path without "/Library/Caches/" comes back unchanged and names no older copy, so it is
        // skipped.
        if (copy != path) removeInside(copy, documents);
    }
}

std::string EMBook::bookPath() const
{
    return fnd::appendingPathComponent(fnd::appendingPathComponent(bookFolder(), "book"), "OPS");
}

std::string EMBook::contentFolder() const
{
    return fileFormat() == BookFormatEPUB ? bookPath() : bookFolder();
}

std::string EMBook::updateCoverPath() const
{
    std::string folder = bookFolder();
    std::string ops = bookPath();
    // From the likeliest place to the widest: names starting with "cover" in OPS, any picture in
    // OPS, then the unzipped book, then the whole book folder. So "OPS/cover.jpg" wins over
    // "OPS/a.png" even when "a.png" is listed first.
    for (const auto& [root, coverPrefixOnly] : { std::pair { ops, true }, std::pair { ops, false },
             std::pair { fnd::appendingPathComponent(folder, "book"), false }, std::pair { folder, false } }) {
        std::string found = firstImageUnder(root, coverPrefixOnly);
        if (!found.empty()) return found;
    }
    return {};
}

void EMBook::purgeCache()
{
    std::lock_guard lock(m_mutex);
    m_cachedCover = nullptr;
    m_cachedImage = nullptr;
    // Emptying the slots is not enough: a drawing still under way would put its image back. The
    // new count makes keepDrawnImage refuse it.
    ++m_imagesGeneration;
}

uint64_t EMBook::imagesGeneration() const
{
    std::lock_guard lock(m_mutex);
    return m_imagesGeneration;
}

void EMBook::keepDrawnImage(bool cover, std::shared_ptr<const gfx::Image> image, uint64_t generation)
{
    std::lock_guard lock(m_mutex);
    // The caller reads the count before it draws. If it read 3 and a new title has since made it
    // 4, the image shows the old title and is not kept.
    if (generation != m_imagesGeneration) return;
    (cover ? m_cachedCover : m_cachedImage).swap(image);
}

std::shared_ptr<const gfx::Image> EMBook::cachedCover() const
{
    std::lock_guard lock(m_mutex);
    return m_cachedCover;
}

void EMBook::setCachedCover(std::shared_ptr<const gfx::Image> image)
{
    std::lock_guard lock(m_mutex);
    // The swap hands the old image to the parameter, which is destroyed after the lock is
    // released, so a large picture is not freed under the mutex.
    m_cachedCover.swap(image);
}

std::shared_ptr<const gfx::Image> EMBook::cachedImage() const
{
    std::lock_guard lock(m_mutex);
    return m_cachedImage;
}

void EMBook::setCachedImage(std::shared_ptr<const gfx::Image> image)
{
    std::lock_guard lock(m_mutex);
    m_cachedImage.swap(image);
}

std::string EMBook::fontName() const
{
    return SettingsManager::manager().fontName();
}

void EMBook::setFontName(const std::string& name)
{
    SettingsManager::manager().setFontName(name);
}

double EMBook::fontSize() const
{
    return SettingsManager::manager().fontSize();
}

void EMBook::setFontSize(double size)
{
    SettingsManager::manager().setFontSize(size);
}

fnd::ColorComponents EMBook::bgColor() const
{
    return SettingsManager::manager().backgroundColor();
}

void EMBook::setBgColor(const fnd::ColorComponents& color)
{
    SettingsManager::manager().setBackgroundColor(color);
}

fnd::ColorComponents EMBook::textColor() const
{
    return SettingsManager::manager().textColor();
}

void EMBook::setTextColor(const fnd::ColorComponents& color)
{
    SettingsManager::manager().setTextColor(color);
}

// The offset belongs with the chapter, which is kept per book: a book's own value comes first, so that
// reading one book never moves another's place. The global value is still kept for readers of the old key.
long EMBook::symbolOffset() const
{
    // A book with no offset of its own yet falls back to the shared one, which may come from
    // another book.
    fnd::Value own = EMSettingsManager::manager().valueForKey(kSymbolOffsetKey, *this);
    if (own.isNumber()) return static_cast<long>(own.asInt());
    return SettingsManager::manager().symbolOffset();
}

void EMBook::setSymbolOffset(long offset)
{
    // Both are written on each change: the shared value, and this book's own, which symbolOffset
    // reads first.
    SettingsManager::manager().setSymbolOffset(offset);
    EMSettingsManager::manager().setValue(fnd::Value::integer(offset), kSymbolOffsetKey, *this);
}

int EMBook::chapterNumber() const
{
    return static_cast<int>(EMSettingsManager::manager().valueForKey(kChapterKey, *this).asInt());
}

void EMBook::setChapterNumber(int chapter)
{
    EMSettingsManager::manager().setValue(fnd::Value::integer(chapter), kChapterKey, *this);
}

bool EMBook::darkBackground() const
{
    fnd::ColorComponents c = bgColor();
    // One half itself counts as dark. Pure red (1, 0, 0) has a mean of 1/3 and is dark; yellow (1,
    // 1, 0) has 2/3 and is light.
    return (c.red + c.green + c.blue) / 3 <= 0.5;
}

int EMBook::compareTitles(const EMBook& other) const
{
    // Each title is copied under its own record's lock, one after the other. The two mutexes are
    // never held together, so comparing a with b and b with a on two threads cannot deadlock.
    return compareTexts(bookName(), other.bookName());
}

int EMBook::compareAuthors(const EMBook& other) const
{
    return compareTexts(authorName(), other.authorName());
}

fnd::Value EMBook::loadPlistNamed(const std::string& name) const
{
    std::string title = bookName();
    // The title and the name become parts of a path, so one holding a slash must not lead out of
    // the book folder. As the title is part of the path, a renamed book looks for its lists in
    // another subfolder.
    if (!fnd::isSinglePathComponent(title) || !fnd::isSinglePathComponent(name + ".plist")) return {};
    std::string relative = title + "/" + name + ".plist";
    std::string path = fnd::appendingPathComponent(bookFolder(), relative);
    // The bundle's copy is used only while there is no file, so it cannot overwrite what
    // updatePlistNamed has saved. When the bundle has none either, nothing is written and the read
    // below finds no list.
    if (!files().fileExistsAtPath(path)) {
        std::string seed = fnd::appendingPathComponent(fnd::Bundle::main().resourcePath(), relative);
        if (auto bytes = files().contentsAtPath(seed)) {
            files().createDirectoryAtPath(fnd::deletingLastPathComponent(path), fnd::Intermediates::Yes);
            files().createFileAtPath(path, *bytes);
        }
    }
    std::optional<fnd::Value> list = fnd::readPropertyListFile(path);
    // Content that cannot be read, or whose top level is not an array, gives a null value, so
    // callers get an array or nothing.
    return list && list->isArray() ? *list : fnd::Value();
}

void EMBook::updatePlistNamed(const std::string& name, const fnd::Value& array) const
{
    std::string title = bookName();
    // Anything but an array is refused before the disk is touched, so the saved list stays and
    // loadPlistNamed can read back what is written.
    if (!fnd::isSinglePathComponent(title) || !fnd::isSinglePathComponent(name + ".plist") || !array.isArray()) return;
    std::string folder = fnd::appendingPathComponent(bookFolder(), title);
    files().createDirectoryAtPath(folder, fnd::Intermediates::Yes);
    fnd::writePropertyListFile(
        fnd::appendingPathComponent(folder, name + ".plist"), array, fnd::PropertyListFormat::XML);
}

std::string EMBook::bookName() const
{
    std::lock_guard lock(m_mutex);
    return m_bookName;
}

void EMBook::setBookName(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    // Setting the same title again must not empty the slots or move the count, or images would be
    // drawn anew for nothing.
    if (m_bookName == name) return;
    // The images drawn for the old title.
    m_cachedCover = nullptr;
    m_cachedImage = nullptr;
    ++m_imagesGeneration;
    m_bookName = name;
}

std::string EMBook::coverPath() const
{
    std::lock_guard lock(m_mutex);
    return m_coverPath;
}

void EMBook::setCoverPath(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    // The cover drawing writes paths back while it works; one that has not changed leaves the
    // count alone, so the image being drawn can still be kept.
    if (m_coverPath == path) return;
    // The images drawn from the old picture.
    m_cachedCover = nullptr;
    m_cachedImage = nullptr;
    ++m_imagesGeneration;
    m_coverPath = path;
}

std::string EMBook::bookId() const
{
    std::lock_guard lock(m_mutex);
    return m_bookId;
}

void EMBook::setBookId(const std::string& bookId)
{
    std::lock_guard lock(m_mutex);
    m_bookId = bookId;
}

std::string EMBook::authorName() const
{
    std::lock_guard lock(m_mutex);
    return m_authorName;
}

void EMBook::setAuthorName(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_authorName = name;
}

std::string EMBook::filePath() const
{
    std::lock_guard lock(m_mutex);
    return m_filePath;
}

std::string EMBook::bookFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_bookFolder;
}

void EMBook::setBookFolder(const std::string& folder)
{
    std::lock_guard lock(m_mutex);
    // Changes the folder alone; the next setFilePath puts back the one worked out from the file's
    // name.
    m_bookFolder = folder;
}

std::shared_ptr<CommonBookCache> EMBook::bookCache() const
{
    std::lock_guard lock(m_mutex);
    return m_bookCache;
}

void EMBook::setBookCache(std::shared_ptr<CommonBookCache> cache)
{
    // Declared before the lock, so it is destroyed after the lock is released. The old cache may
    // be freed here, and if its destructor read this record under the lock, it would deadlock.
    std::shared_ptr<CommonBookCache> old;
    std::lock_guard lock(m_mutex);
    old = std::exchange(m_bookCache, std::move(cache));
}

} // namespace lumentra
