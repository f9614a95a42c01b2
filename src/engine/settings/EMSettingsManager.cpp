/*
 * Keeps a dictionary of values per book title in memory and mirrors it to one property list file.
 * A lookup tries the store's own dictionary first, then a process-wide cache of the bundle's
 * defaults, and a default found there is copied into the store. Edits go through setValueLocked,
 * which changes the dictionary and rewrites the file under the store's mutex. Functions ending in
 * Locked expect that mutex to be held already. The font and colour getters find the current book
 * first, then use the public, locking functions.
 */
#include "engine/settings/EMSettingsManager.h"

#include <map>
#include <vector>

#include "engine/settings/EMAbstractBookProtocol.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/UnreadableFile.h"
#include "foundation/UserDefaults.h"

namespace lumentra {

namespace {

// Used with no current book, and stored for a book that has no font of its own. SettingsManager
// has separate defaults, so a change here does not reach it.
constexpr const char* kBookDefaultFontName = "Cochin";
constexpr double kBookDefaultFontSize = 16.0;

// Seeds `path` from the bundle's file of the same name, or makes it empty.
void seedFile(const std::string& path, bool overwrite)
{
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    if (files.fileExistsAtPath(path) && !overwrite) return;
    // The bundle file is found by last component alone: a path ending in
    // "/.DefaultGlobalSettings.plist" is seeded from the resource ".DefaultGlobalSettings.plist",
    // whatever its folder.
    std::string seed = fnd::appendingPathComponent(fnd::Bundle::main().resourcePath(), fnd::lastPathComponent(path));
    if (files.fileExistsAtPath(seed)) {
        if (auto bytes = files.contentsAtPath(seed); bytes && files.createFileAtPath(path, *bytes)) return;
        fnd::logf(fnd::LogLevel::Error, "settings: could not copy %s", seed.c_str());
    }
    // Reached when the bundle has no such file or the copy failed. A file already at the path is
    // left alone, even with overwrite set.
    if (!files.fileExistsAtPath(path)) files.createFileAtPath(path, {});
}

// The bundle defaults read so far, by book title; shared by every store, read once per title.
class BundleDefaults {
public:
    static BundleDefaults& shared()
    {
        static BundleDefaults* instance = new BundleDefaults();
        return *instance;
    }

    fnd::Value valueForKey(const std::string& key, const std::string& bookName)
    {
        // A title names a folder of the bundle only when it is one plain path component; any other title has
        // no bundle defaults, so a title can never reach outside the bundle.
        if (!fnd::isSinglePathComponent(bookName)) return {};
        // Held across the file read as well, so two threads asking for the same new title cannot
        // both load it.
        std::lock_guard lock(m_mutex);
        auto it = m_byName.find(bookName);
        if (it == m_byName.end()) {
            std::string file = fnd::appendingPathComponent(
                fnd::appendingPathComponent(fnd::Bundle::main().resourcePath(), bookName), "settings.plist");
            std::optional<fnd::Value> read = fnd::readPropertyListFile(file);
            // A missing or unusable file is cached as an empty dictionary, so later lookups for
            // that title do not go back to the disk.
            fnd::Value defaults = read && read->isDictionary() ? *read : fnd::Value::dictionary();
            it = m_byName.emplace(bookName, defaults).first;
        }
        // The copy keeps a caller's changes out of the cache that all stores share.
        return it->second.get(key).deepCopy();
    }

private:
    std::mutex m_mutex;
    std::map<std::string, fnd::Value> m_byName;
};

} // namespace

EMSettingsManager& EMSettingsManager::manager()
{
    static std::mutex mutex;
    // Stores made for earlier app homes stay alive, so that a reference taken before a move stays valid.
    static auto* instances = new std::vector<std::unique_ptr<EMSettingsManager>>();
    static uint64_t generation = 0;
    std::lock_guard lock(mutex);
    // The emptiness test covers the first call, when the generation may still equal the initial 0.
    // The new store is built with the mutex held, so its constructor must not call manager().
    if (instances->empty() || generation != fnd::AppHome::generation()) {
        generation = fnd::AppHome::generation();
        instances->push_back(std::make_unique<EMSettingsManager>());
    }
    return *instances->back();
}

EMSettingsManager::EMSettingsManager()
    : EMSettingsManager(writablePathForFilename(kSettingsFileName))
{
}

// An empty path, which writablePathForFilename gives when there is no caches folder, becomes no
// path here. The other methods then need only test m_path: edits and saves do nothing, while
// bundle defaults can still be read.
EMSettingsManager::EMSettingsManager(std::optional<std::string> path)
    : m_path(path && !path->empty() ? std::move(path) : std::nullopt)
{
    // Set before the early return and the reads, so the store holds a dictionary even when nothing
    // could be loaded.
    m_propList = fnd::Value::dictionary();
    if (!m_path) return;
    seedFile(*m_path, false);
    fnd::PropertyListFormat format = fnd::PropertyListFormat::XML;
    std::optional<fnd::Value> read = fnd::readPropertyListFile(*m_path, &format);
    // An unreadable file is kept aside and this store starts again from the bundle's.
    if (!(read && read->isDictionary()) && fnd::setAsideUnreadableFile(*m_path)) {
        // Without overwrite, seeding happens only if the path is now free; the second read then
        // replaces the failed one.
        seedFile(*m_path, false);
        read = fnd::readPropertyListFile(*m_path, &format);
    }
    if (read && read->isDictionary()) {
        // The format is adopted together with the contents. If neither read gave a dictionary, the
        // store stays empty and saves as XML.
        m_propList = *read;
        m_format = format;
    }
}

std::string EMSettingsManager::writablePathForFilename(const std::string& name)
{
    std::string caches = SettingsManager::cacheFolder();
    return caches.empty() ? std::string() : fnd::appendingPathComponent(caches, name);
}

// Works on the disk only. A store already loaded from that path keeps its values in memory, and
// its next save writes them over the new copy.
void EMSettingsManager::createEditableCopyOfFile(const std::string& name, bool overwrite)
{
    std::string path = writablePathForFilename(name);
    if (!path.empty()) seedFile(path, overwrite);
}

void EMSettingsManager::createEditableCopyOfGlobalSettingsOwerwrite(bool overwrite)
{
    createEditableCopyOfFile(kSettingsFileName, overwrite);
}

void EMSettingsManager::save()
{
    std::lock_guard lock(m_mutex);
    saveLocked();
}

// Needs m_mutex held. After a failed write the change stays in m_propList, so the next successful
// save includes it.
void EMSettingsManager::saveLocked()
{
    if (!m_path) return;
    if (!fnd::writePropertyListFile(*m_path, m_propList, m_format))
        fnd::logf(fnd::LogLevel::Error, "settings: could not write %s", m_path->c_str());
}

fnd::PropertyListFormat EMSettingsManager::format() const
{
    std::lock_guard lock(m_mutex);
    return m_format;
}

fnd::Value EMSettingsManager::propList() const
{
    std::lock_guard lock(m_mutex);
    return m_propList.deepCopy();
}

void EMSettingsManager::setCurrentBook(std::shared_ptr<EMAbstractBookProtocol> book)
{
    std::lock_guard lock(m_mutex);
    // Books are compared by pointer, so setting the same object again does not rewrite the stored
    // title, even if its name has changed.
    if (book == m_currentBook) return;
    m_currentBook = std::move(book);
    // bookName() runs here with m_mutex held. An implementation must not call back into this
    // store, because the mutex is not recursive.
    if (m_currentBook)
        fnd::UserDefaults::standard().setObject(m_currentBook->bookName(), SettingsKey::CurrentBook);
    else
        fnd::UserDefaults::standard().removeObject(SettingsKey::CurrentBook);
}

std::shared_ptr<EMAbstractBookProtocol> EMSettingsManager::currentBook() const
{
    std::lock_guard lock(m_mutex);
    return m_currentBook;
}

std::string EMSettingsManager::currentBookName() const
{
    // Takes its own reference under the lock and asks for the name after releasing it; the
    // reference keeps the book alive if another thread changes the current one.
    std::shared_ptr<EMAbstractBookProtocol> book = currentBook();
    return book ? book->bookName() : std::string();
}

fnd::Value EMSettingsManager::storedValueLocked(const std::string& key, const std::string& bookName) const
{
    if (!m_path) return {};
    return m_propList.get(bookName).get(key).deepCopy();
}

// Needs m_mutex held. Setting "audioGUID" for title "A" in an empty store finds no dictionary for
// "A", makes one, adds the key, puts it back under "A" and rewrites the file.
void EMSettingsManager::setValueLocked(const fnd::Value& value, const std::string& key, const std::string& bookName)
{
    if (!m_path) return;
    fnd::Value book = m_propList.get(bookName);
    if (!book.isDictionary()) book = fnd::Value::dictionary();
    if (value.isNull())
        book.remove(key);
    else
        book.set(key, value);
    // Putting the dictionary back is what attaches a newly made one to the store.
    m_propList.set(bookName, std::move(book));
    saveLocked();
}

fnd::Value EMSettingsManager::valueForKey(const std::string& key, const EMAbstractBookProtocol& book)
{
    std::string name = book.bookName();
    // Held from the lookup to the write-back, so a value set by another thread in between cannot
    // be overwritten by the default. The bundle cache's mutex is taken inside this one, never the
    // other way round.
    std::lock_guard lock(m_mutex);
    fnd::Value value = storedValueLocked(key, name);
    if (!value.isNull()) return value;
    value = BundleDefaults::shared().valueForKey(key, name);
    if (!value.isNull()) setValueLocked(value, key, name);
    return value;
}

fnd::Value EMSettingsManager::defaultValueForKey(const std::string& key, const EMAbstractBookProtocol& book)
{
    return BundleDefaults::shared().valueForKey(key, book.bookName());
}

// Answers from the bundle defaults alone; a value stored with setValue is not seen here.
fnd::Value EMSettingsManager::getValueForKey(const std::string& key, const EMAbstractBookProtocol& book)
{
    return defaultValueForKey(key, book);
}

void EMSettingsManager::setValue(const fnd::Value& value, const std::string& key, const EMAbstractBookProtocol& book)
{
    std::string name = book.bookName();
    std::lock_guard lock(m_mutex);
    setValueLocked(value, key, name);
}

fnd::Value EMSettingsManager::audioGUIDForBook(const EMAbstractBookProtocol& book)
{
    return valueForKey("audioGUID", book);
}

// A null guid removes the stored one, and the next audioGUIDForBook falls back to the bundle
// default.
void EMSettingsManager::setAudioGUID(const fnd::Value& guid, const EMAbstractBookProtocol& book)
{
    setValue(guid, "audioGUID", book);
}

fnd::Value EMSettingsManager::videoGUIDForBook(const EMAbstractBookProtocol& book)
{
    return valueForKey("videoGUID", book);
}

void EMSettingsManager::setVideoGUID(const fnd::Value& guid, const EMAbstractBookProtocol& book)
{
    setValue(guid, "videoGUID", book);
}

fnd::Value EMSettingsManager::heroGUIDForBook(const EMAbstractBookProtocol& book)
{
    return valueForKey("heroGUID", book);
}

void EMSettingsManager::setHeroGUID(const fnd::Value& guid, const EMAbstractBookProtocol& book)
{
    if (!guid.isNull()) setValue(guid, "heroGUID", book);
}

// Must not hold m_mutex itself, since currentBook, valueForKey and setValue each lock it. A stored
// value that is not a string is replaced by the default.
std::string EMSettingsManager::fontName()
{
    std::shared_ptr<EMAbstractBookProtocol> book = currentBook();
    if (!book) return kBookDefaultFontName;
    fnd::Value name = valueForKey("FontName", *book);
    if (name.isString()) return name.asString();
    setValue(kBookDefaultFontName, "FontName", *book);
    return kBookDefaultFontName;
}

double EMSettingsManager::fontSize()
{
    std::shared_ptr<EMAbstractBookProtocol> book = currentBook();
    if (!book) return kBookDefaultFontSize;
    fnd::Value size = valueForKey("FontSize", *book);
    if (size.isNumber()) return size.asDouble();
    setValue(fnd::Value::real(kBookDefaultFontSize), "FontSize", *book);
    return kBookDefaultFontSize;
}

// Unlike the font getters, this does not store its fallback: with no book, or no colour that can
// be unarchived, it just returns opaque black.
fnd::ColorComponents EMSettingsManager::fontColor()
{
    std::shared_ptr<EMAbstractBookProtocol> book = currentBook();
    std::optional<fnd::ColorComponents> color;
    if (book) color = fnd::unarchiveColor(valueForKey("TextColor", *book));
    return color.value_or(fnd::ColorComponents { 0, 0, 0, 1 });
}

} // namespace lumentra
