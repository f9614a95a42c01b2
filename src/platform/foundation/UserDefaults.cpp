#include "foundation/UserDefaults.h"

#include <cmath>
#include <sys/stat.h>

#include "foundation/AppHome.h"
#include "foundation/Log.h"
#include "foundation/UnreadableFile.h"

namespace lumentra::fnd {

namespace {

bool fileExists(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string standardPath()
{
    return AppHome::preferencesPath() + "/" + UserDefaults::kFileName;
}

// The preferences file: up to the default 64 MiB, expanding to at most 2,000,000 values (~150 MB). Settings and
// tokens come to a few hundred; the largest things kept here are services' user records, each from a reply of
// at most 2 MiB.
constexpr PropertyListLimits kPreferencesLimits { .bytes = kPropertyListFileCap, .values = 2'000'000 };

} // namespace

UserDefaults& UserDefaults::standard()
{
    static UserDefaults* instance = new UserDefaults(FollowAppHome {});
    return *instance;
}

void UserDefaults::resetStandardUserDefaults()
{
    UserDefaults& defaults = standard();
    std::lock_guard lock(defaults.m_mutex);
    defaults.m_loaded = false;
}

UserDefaults::UserDefaults(std::string path)
    : m_path(std::move(path))
{
    loadLocked();
}

UserDefaults::UserDefaults(FollowAppHome)
    : m_followsAppHome(true)
{
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::refreshLocked() const
{
    if (!m_followsAppHome) return;
    uint64_t generation = AppHome::generation();
    if (m_loaded && generation == m_loadedGeneration) return;
    m_path = standardPath();
    m_loadedGeneration = generation;
    loadLocked();
}

void UserDefaults::loadLocked() const
{
    PropertyListFormat format = PropertyListFormat::Binary;
    auto stored = readPropertyListFile(m_path, &format, kPreferencesLimits);
    if (stored && stored->isDictionary()) {
        m_store = *stored;
        m_format = format;
    } else {
        // Kept aside, so that the first setter cannot write an empty store over what it held.
        setAsideUnreadableFile(m_path);
        m_store = Value::dictionary();
        m_format = PropertyListFormat::Binary;
    }
    m_loaded = true;
}

bool UserDefaults::writeLocked()
{
    // Services keep their tokens here: the file is the user's alone from the moment it is made.
    if (writePropertyListFile(m_path, m_store, m_format, FileAccess::Private)) return true;
    log(LogLevel::Error, "user defaults: could not write " + m_path);
    return false;
}

Value UserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    const Value* v = m_store.find(key);
    return v ? v->deepCopy() : Value();
}

void UserDefaults::setObject(const Value& value, const std::string& key)
{
    if (value.isNull()) {
        removeObject(key);
        return;
    }
    const std::optional<Data> encoded = dataFromPropertyList(value, PropertyListFormat::Binary);
    if (!encoded) {
        log(LogLevel::Error,
            "user defaults: a value without a property-list form cannot be stored under \"" + key + "\"");
        return;
    }
    std::lock_guard lock(m_mutex);
    refreshLocked();
    // Launch steps and screens set what the file already holds; writing it again would cost two flushes to disk
    // and change nothing. The encodings are compared, not the values, so that 1 and 1.0 stay apart, and a file
    // removed behind the store's back is written again.
    if (const Value* stored = m_store.find(key);
        stored && dataFromPropertyList(*stored, PropertyListFormat::Binary) == encoded && fileExists(m_path))
        return;
    m_store.set(key, value.deepCopy());
    writeLocked();
}

void UserDefaults::removeObject(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    if (!m_store.contains(key)) return;
    m_store.remove(key);
    writeLocked();
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    return objectForKey(key).asBool();
}
int64_t UserDefaults::integerForKey(const std::string& key) const
{
    return objectForKey(key).asInt();
}
float UserDefaults::floatForKey(const std::string& key) const
{
    return static_cast<float>(objectForKey(key).asDouble());
}
double UserDefaults::doubleForKey(const std::string& key) const
{
    return objectForKey(key).asDouble();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    Value v = objectForKey(key);
    if (!v.isString()) return std::nullopt;
    return v.asString();
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const
{
    Value v = objectForKey(key);
    if (!v.isData()) return std::nullopt;
    return v.asData();
}

void UserDefaults::setBool(bool value, const std::string& key)
{
    setObject(Value::boolean(value), key);
}
void UserDefaults::setInteger(int64_t value, const std::string& key)
{
    setObject(Value::integer(value), key);
}
void UserDefaults::setFloat(float value, const std::string& key)
{
    setObject(Value::real(value, NumberType::Float), key);
}
void UserDefaults::setDouble(double value, const std::string& key)
{
    setObject(Value::real(value), key);
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    return writeLocked();
}

Value UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    return m_store.deepCopy();
}

std::string UserDefaults::path() const
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    return m_path;
}

} // namespace lumentra::fnd
