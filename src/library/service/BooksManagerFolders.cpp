// Folders of the library, the book folders of older libraries, and the placeholder cover.
#include <algorithm>
#include <cmath>

#include <sys/stat.h>

#include "engine/book/BookFolderSplit.h"
#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "graphics/BitmapContext.h"
#include "graphics/Image.h"
#include "library/service/BooksManager.h"
#include "library/service/epubFolder.h"

namespace lumentra {

namespace {

constexpr const char* kFolderErrorDomain = "epubBooksManager";

gfx::ImageRef bundleImage(const std::string& name)
{
    const std::string path = fnd::Bundle::main().pathForResource(name, "");
    return path.empty() ? nullptr : gfx::Image::contentsOfFile(path);
}

void addFileName(const fnd::Value& record, std::vector<std::string>& names)
{
    const std::string name = fnd::lastPathComponent(record.get("filename").asString());
    if (!name.empty()) names.push_back(name);
}

} // namespace

void BooksManager::giveBooksFoldersOfTheirOwn(const fnd::Array& records)
{
    std::vector<std::string> names;
    for (const fnd::Value& record : records) {
        if (!record.isDictionary()) continue;
        addFileName(record, names);
        for (const fnd::Value& inFolder : record.get("books").asArray())
            if (inFolder.isDictionary()) addFileName(inFolder, names);
    }
    // A book file not (or no longer) in the library keeps its marks for the day it is added again.
    const std::string caches = SettingsManager::cacheFolder();
    for (const std::string& name : fnd::FileManager::defaultManager().contentsOfDirectoryAtPath(caches)) {
        struct stat st { };
        if (name[0] == '.' || EMBook::fileFormatForString(fnd::pathExtension(name)) == BookFormatUnknown) continue;
        if (::lstat(fnd::appendingPathComponent(caches, name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    splitSharedBookFolders(names);
}

std::shared_ptr<epubFolder> BooksManager::createFolderWithName(
    const std::string& name, std::shared_ptr<EMBook> book1, std::shared_ptr<EMBook> book2, fnd::Error* error)
{
    if (!book1 || !book2) return nullptr;
    std::shared_ptr<epubFolder> folder;
    onMainAndWait([&] {
        for (const auto& existing : m_folders)
            if (existing->name() == name) {
                if (error)
                    *error = fnd::Error(kFolderErrorDomain, 0,
                        fnd::Value::dictionary({ { fnd::NSLocalizedDescriptionKey,
                            fnd::localizedString("STRING_FOLDER_ALREADY_EXISTS") } }));
                return;
            }
        folder = std::make_shared<epubFolder>(name, std::vector { book1, book2 });
        std::erase(m_topLevelElements, LibraryElement(book1));
        std::erase(m_topLevelElements, LibraryElement(book2));
        m_folders.push_back(folder);
        putFirstOnShelf(LibraryElement(folder));
    });
    return folder;
}

void BooksManager::moveBook(std::shared_ptr<EMBook> book, std::shared_ptr<epubFolder> folder)
{
    if (!book || !folder) return;
    onMainAndWait([&] {
        if (folder->containsBook(book)) return;
        std::erase(m_topLevelElements, LibraryElement(book));
        folder->addBook(book);
    });
}

void BooksManager::removeBook(std::shared_ptr<EMBook> book, std::shared_ptr<epubFolder> folder)
{
    if (!book || !folder) return;
    onMainAndWait([&] {
        // Only a book of the folder comes out of it: anything else would stand on the shelf twice.
        if (!folder->containsBook(book)) return;
        m_topLevelElements.emplace_back(book);
        folder->removeBook(book);
        if (!folder->books().empty()) return;
        std::erase(m_topLevelElements, LibraryElement(folder));
        std::erase(m_folders, folder);
    });
}

std::shared_ptr<const gfx::Image> BooksManager::placeholderCover()
{
    std::lock_guard lock(m_coverMutex);
    if (m_cachedCover) return m_cachedCover;
    const double s = screenScale();
    gfx::ImageRef border = bundleImage(s == 1 ? "book_border.png" : "book_border@2x.png");
    gfx::ImageRef cover = bundleImage(s == 1 ? "book_cover.png" : "book_cover@2x.png");
    if (!border || !cover) return nullptr;
    border = border->stretchableImage(static_cast<int>(35 * s), static_cast<int>(20 * s));

    const double width = cover->size().width * s;
    const double height = cover->size().height * s;
    auto canvas = gfx::BitmapContext::create(
        static_cast<int>(std::round(width) + 55 * s), static_cast<int>(std::round(height) + 71 * s));
    if (!canvas) return nullptr;
    // The cover at the bitmap's origin (its bottom left), the frame over the whole bitmap. The platform flips
    // the context before drawing the frame because its image drawing expects a flipped context; ours draws
    // upright in this unflipped one, which is the same picture.
    cover->drawInRect(*canvas, { 0, 0, width, height });
    border->drawInRect(*canvas, { 0, 0, double(canvas->width()), double(canvas->height()) });
    m_cachedCover = gfx::Image::withContext(*canvas);
    return m_cachedCover;
}

} // namespace lumentra
