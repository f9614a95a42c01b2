#pragma once
// The user-defaults store: one property-list dictionary in the app home's Library/Preferences/org.lumentra.plist.
// Every setter writes the whole file at once, atomically (AtomicFile.h), so the file is the state and survives
// a crash right after the call. Getters answer from memory, which mirrors the file. Thread-safe: any thread
// may read and write; writes are serialized.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/PropertyList.h"
#include "foundation/Value.h"

namespace lumentra::fnd {

class UserDefaults {
public:
    // The process-wide store over the app home's preferences file. It follows AppHome::setRoot: the first use
    // after a move reads the file under the new root.
    static UserDefaults& standard();
    // Makes the next use of standard() read its file again (for tests that edit the file behind its back).
    static void resetStandardUserDefaults();
    static constexpr const char* kFileName = "org.lumentra.plist";

    // A store over any file (tests, tools). A missing or unreadable file starts an empty store (an unreadable
    // one is set aside first, UnreadableFile.h); the file is written in the format it was read in, binary for
    // a new file.
    explicit UserDefaults(std::string path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Null when absent. The answer is a deep copy: changing it does not change the store.
    Value objectForKey(const std::string& key) const;
    // A null value removes the key. Containers are copied in. Values holding a null, a URL or an object inside
    // are refused (logged, nothing stored), since the file could not hold them.
    void setObject(const Value& value, const std::string& key);
    void removeObject(const std::string& key);

    // Typed readers in the platform's manner: a number, boolean or numeric string converts; absent or another
    // type reads as false / 0.
    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    // nullopt unless the value is a string (numbers are not turned into text).
    std::optional<std::string> stringForKey(const std::string& key) const;
    // nullopt unless the value is data.
    std::optional<Data> dataForKey(const std::string& key) const;

    // Typed writers: a boolean, a 64-bit integer, a float-typed real and a double.
    void setBool(bool value, const std::string& key);
    void setInteger(int64_t value, const std::string& key);
    void setFloat(float value, const std::string& key);
    void setDouble(double value, const std::string& key);

    // Writes the file again; true when the file holds the store. Setters already write, so this only
    // matters after a failed write.
    bool synchronize();

    // The whole store, deep-copied.
    Value dictionaryRepresentation() const;
    std::string path() const;

private:
    struct FollowAppHome { };
    explicit UserDefaults(FollowAppHome);
    void refreshLocked() const;
    void loadLocked() const;
    bool writeLocked();

    mutable std::mutex m_mutex;
    mutable std::string m_path;
    mutable Value m_store;
    mutable PropertyListFormat m_format = PropertyListFormat::Binary;
    // The standard store re-reads its file when the app home moves or on resetStandardUserDefaults.
    const bool m_followsAppHome = false;
    mutable uint64_t m_loadedGeneration = 0;
    mutable bool m_loaded = false;
};

} // namespace lumentra::fnd
