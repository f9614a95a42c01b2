#pragma once
// The values kept per book, above all the chapter of the saved reading position. Every book's values live in
// one property list, ".DefaultGlobalSettings.plist" in the caches folder: a dictionary keyed by book title
// whose values are each book's dictionary. A value a book lacks falls back to the bundle's
// "<title>/settings.plist", which is then stored for the book.
//
// Every change rewrites the whole file at once (atomically), in the format it was read in. The store is
// guarded, so any thread may use it.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/KeyedArchive.h"
#include "foundation/PropertyList.h"
#include "foundation/Value.h"

namespace lumentra {

class EMAbstractBookProtocol;

class EMSettingsManager {
public:
    static constexpr const char* kSettingsFileName = ".DefaultGlobalSettings.plist";

    // The process-wide store over the caches folder's settings file, made on first use and never freed. Like
    // the user-defaults store it follows AppHome::setRoot: the first use after a move reads the new home's file.
    static EMSettingsManager& manager();
    // A store over the caches folder's settings file.
    EMSettingsManager();
    // A store over `path` (none: no file at all, nothing is kept). A missing file is seeded from the bundle's
    // settings file, or made empty; a file that is empty or not a dictionary starts an empty store.
    explicit EMSettingsManager(std::optional<std::string> path);
    EMSettingsManager(const EMSettingsManager&) = delete;
    EMSettingsManager& operator=(const EMSettingsManager&) = delete;

    // The caches folder + `name`; "" when there is no caches folder.
    static std::string writablePathForFilename(const std::string& name);
    // Copies the bundle's file `name` into the caches folder when it is missing there (or always, with
    // `overwrite`); an empty file is made when the bundle has none.
    static void createEditableCopyOfFile(const std::string& name, bool overwrite);
    static void createEditableCopyOfGlobalSettingsOwerwrite(bool overwrite);

    // Writes the whole store; write errors are logged and the store keeps its values.
    void save();

    // The book open in the reading screen; a change is written to the user-defaults key "currentBook".
    void setCurrentBook(std::shared_ptr<EMAbstractBookProtocol> book);
    std::shared_ptr<EMAbstractBookProtocol> currentBook() const;
    std::string currentBookName() const;

    // The book's value, else its bundle default (which is then stored for the book); null when neither exists.
    fnd::Value valueForKey(const std::string& key, const EMAbstractBookProtocol& book);
    // The value in the book's bundle defaults only; null when there is none.
    fnd::Value defaultValueForKey(const std::string& key, const EMAbstractBookProtocol& book);
    fnd::Value getValueForKey(const std::string& key, const EMAbstractBookProtocol& book);
    // Sets (a null value removes) the key in the book's dictionary, made when missing, and saves the file.
    void setValue(const fnd::Value& value, const std::string& key, const EMAbstractBookProtocol& book);

    fnd::Value audioGUIDForBook(const EMAbstractBookProtocol& book);
    void setAudioGUID(const fnd::Value& guid, const EMAbstractBookProtocol& book);
    fnd::Value videoGUIDForBook(const EMAbstractBookProtocol& book);
    void setVideoGUID(const fnd::Value& guid, const EMAbstractBookProtocol& book);
    fnd::Value heroGUIDForBook(const EMAbstractBookProtocol& book);
    void setHeroGUID(const fnd::Value& guid, const EMAbstractBookProtocol& book); // a null guid is ignored

    // The current book's font ("Cochin", 16.0 and stored when missing) and text colour (black when missing).
    std::string fontName();
    double fontSize();
    fnd::ColorComponents fontColor();

    const std::optional<std::string>& path() const { return m_path; }
    fnd::PropertyListFormat format() const;
    // The whole store, deep-copied.
    fnd::Value propList() const;

private:
    fnd::Value storedValueLocked(const std::string& key, const std::string& bookName) const;
    void setValueLocked(const fnd::Value& value, const std::string& key, const std::string& bookName);
    void saveLocked();

    const std::optional<std::string> m_path;
    mutable std::mutex m_mutex;
    fnd::Value m_propList;
    fnd::PropertyListFormat m_format = fnd::PropertyListFormat::XML;
    std::shared_ptr<EMAbstractBookProtocol> m_currentBook;
};

} // namespace lumentra
