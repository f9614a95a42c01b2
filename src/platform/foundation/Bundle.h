#pragma once
// The application bundle: read-only resources, Info.plist and the localized strings tables.
//
// The main bundle's folder is $LUMENTRA_BUNDLE, else the folder "bundle" beside the executable. Strings
// tables are property-list dictionaries "<lang>.lproj/<table>.strings"; the language is $LUMENTRA_LANG, else
// the language part of $LANG ("ru_RU.UTF-8" → "ru"), else "en", and falls back to "en" when the bundle has no
// table folder for it. A key the chosen table lacks is answered by the key itself.
#include <memory>
#include <string>

#include "foundation/Value.h"

namespace lumentra::fnd {

class Bundle {
public:
    // Thread-safe; created on first use.
    static Bundle& main();
    // Points the main bundle at another folder (tests, tools); forgets what was read.
    static void setMainBundlePath(const std::string& path);

    explicit Bundle(std::string path);
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    std::string bundlePath() const;
    // Resources sit at the bundle's top level.
    std::string resourcePath() const { return bundlePath(); }

    // The full path of "<name>.<type>" (type may be empty, or included in name), looked for in the bundle's
    // top level or `directory` under it, then in the language's .lproj folder. When the device profile's scale is
    // 2 "<name>@2x.<type>" is preferred where it exists. Empty when there is no such file.
    std::string pathForResource(
        const std::string& name, const std::string& type, const std::string& directory = "") const;

    // Info.plist as a dictionary (an empty one when it is missing or broken); read once.
    Value infoDictionary() const;
    Value objectForInfoDictionaryKey(const std::string& key) const;
    // A configuration text: the environment variable `environmentOverride` when it is set and not empty, else
    // the Info.plist string under `key`; "" when neither gives one.
    std::string configurationString(const std::string& key, const char* environmentOverride) const;

    // The text for `key` in the table ("Localizable" by default); the key itself when absent. Tables are read
    // once and kept. Thread-safe.
    std::string localizedString(const std::string& key, const std::string& table = "Localizable") const;

    // The language whose tables are read ("en", "ru").
    std::string language() const;
    // Chooses the language explicitly (tests); "" returns to the environment's choice.
    void setLanguage(const std::string& language);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Bundle::main().localizedString(key), as the platform's localized-string macro.
std::string localizedString(const std::string& key);

} // namespace lumentra::fnd
