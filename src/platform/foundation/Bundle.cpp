/*
 * Finds files, Info.plist values and translated strings under one folder, reading property lists
 * on first use and keeping them in a mutex-guarded state. String and resource lookups first settle
 * the language, then build paths from it and the folder. The mutex isn't recursive, so methods
 * that lock it themselves are called before it is taken, not while it is held.
 */
#include "foundation/Bundle.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>

#include "foundation/DeviceProfile.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"

namespace lumentra::fnd {

namespace {

constexpr const char* kDevelopmentLanguage = "en";

std::string executableFolder()
{
    char buffer[4096];
    // readlink writes no terminating NUL, so the string is built from the returned count.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    return deletingLastPathComponent(std::string(buffer, static_cast<size_t>(n)));
}

std::string mainBundleFolder()
{
    if (const char* env = std::getenv("LUMENTRA_BUNDLE"); env && *env) return env;
    return executableFolder() + "/bundle";
}

// "ru_RU.UTF-8" → "ru"; "C" and "POSIX" name no language.
std::string languageOf(const char* value)
{
    if (!value || !*value) return "";
    std::string s = value;
    // Without a separator `end` is npos and substr keeps the whole text; "C.UTF-8" is cut to "c"
    // and so names no language.
    size_t end = s.find_first_of("_.@-");
    s = toLower(s.substr(0, end));
    if (s == "c" || s == "posix") return "";
    return s;
}

bool isFile(const std::string& path)
{
    bool isDirectory = false;
    return FileManager::defaultManager().fileExistsAtPath(path, &isDirectory) && !isDirectory;
}

} // namespace

// The mutex guards every other field. An empty `info` means not read yet, whereas an empty
// dictionary in it means read and found missing or broken.
struct Bundle::State {
    std::mutex mutex;
    std::string path;
    std::string languageOverride;
    std::optional<Value> info;
    std::map<std::string, Value> tables; // by "<lang>/<table>"
};

Bundle& Bundle::main()
{
    // Never deleted, so threads still running while statics are destroyed can go on using it.
    static Bundle* bundle = new Bundle(mainBundleFolder());
    return *bundle;
}

void Bundle::setMainBundlePath(const std::string& path)
{
    Bundle& bundle = main();
    std::lock_guard lock(bundle.m_state->mutex);
    bundle.m_state->path = path;
    // Both caches hold contents of the old folder and must go together with the path; the language
    // override stays.
    bundle.m_state->info.reset();
    bundle.m_state->tables.clear();
}

Bundle::Bundle(std::string path)
    : m_state(std::make_unique<State>())
{
    m_state->path = std::move(path);
}

Bundle::~Bundle() = default;

std::string Bundle::bundlePath() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->path;
}

std::string Bundle::language() const
{
    std::string root;
    std::string chosen;
    {
        // Copies both fields under the lock, so the environment and file system are consulted
        // without holding it.
        std::lock_guard lock(m_state->mutex);
        root = m_state->path;
        chosen = m_state->languageOverride;
    }
    if (chosen.empty()) chosen = languageOf(std::getenv("LUMENTRA_LANG"));
    if (chosen.empty()) chosen = languageOf(std::getenv("LANG"));
    bool isDirectory = false;
    // An override arrives here as given, without languageOf: "ru_RU" would need a folder
    // "ru_RU.lproj".
    if (chosen.empty() || !FileManager::defaultManager().fileExistsAtPath(root + "/" + chosen + ".lproj", &isDirectory)
        || !isDirectory)
        return kDevelopmentLanguage;
    return chosen;
}

void Bundle::setLanguage(const std::string& language)
{
    std::lock_guard lock(m_state->mutex);
    m_state->languageOverride = language;
}

std::string Bundle::pathForResource(
    const std::string& name, const std::string& type, const std::string& directory) const
{
    std::string base = name;
    std::string extension = type;
    // With an empty type, "cover.png" splits into "cover" and "png", so that "@2x" can go before
    // the extension.
    if (extension.empty()) {
        extension = pathExtension(name);
        base = deletingPathExtension(name);
    }
    if (base.empty()) return "";
    std::string root = bundlePath();
    std::vector<std::string> folders;
    folders.push_back(directory.empty() ? root : root + "/" + directory);
    std::string lproj = root + "/" + language() + ".lproj";
    folders.push_back(directory.empty() ? lproj : lproj + "/" + directory);

    auto fileName = [&](const std::string& stem) { return extension.empty() ? stem : stem + "." + extension; };
    const bool highResolution = deviceScale() >= 2.0 && !hasSuffix(base, "@2x");
    for (const std::string& folder : folders) {
        if (highResolution) {
            std::string candidate = folder + "/" + fileName(base + "@2x");
            if (isFile(candidate)) return candidate;
        }
        std::string candidate = folder + "/" + fileName(base);
        if (isFile(candidate)) return candidate;
    }
    return "";
}

Value Bundle::infoDictionary() const
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->info) {
        auto info = readPropertyListFile(m_state->path + "/Info.plist");
        // A failed read is stored as an empty dictionary too, so the file isn't tried again until
        // the path is set anew.
        m_state->info = info && info->isDictionary() ? *info : Value::dictionary();
    }
    return *m_state->info;
}

Value Bundle::objectForInfoDictionaryKey(const std::string& key) const
{
    return infoDictionary().get(key);
}

std::string Bundle::configurationString(const std::string& key, const char* environmentOverride) const
{
    if (const char* env = environmentOverride ? std::getenv(environmentOverride) : nullptr; env && *env) return env;
    const Value value = objectForInfoDictionaryKey(key);
    return value.isString() ? value.asString() : std::string();
}

std::string Bundle::localizedString(const std::string& key, const std::string& table) const
{
    // Must come before the lock, since language() takes the same mutex.
    std::string lang = language();
    std::lock_guard lock(m_state->mutex);
    // With the language in the key, "en/Localizable" and "ru/Localizable" are kept side by side,
    // and setLanguage needs to clear nothing.
    std::string tableKey = lang + "/" + table;
    auto it = m_state->tables.find(tableKey);
    if (it == m_state->tables.end()) {
        auto strings = readPropertyListFile(m_state->path + "/" + lang + ".lproj/" + table + ".strings");
        it = m_state->tables.emplace(tableKey, strings && strings->isDictionary() ? *strings : Value::dictionary())
                 .first;
    }
    // `text` points into the cached table; the result is copied from it before the lock is
    // released.
    const Value* text = it->second.find(key);
    return text && text->isString() ? text->asString() : key;
}

std::string localizedString(const std::string& key)
{
    return Bundle::main().localizedString(key);
}

} // namespace lumentra::fnd
