/*
 * Reads the shell's addresses and store ids from the main bundle, passing with each key the name
 * of the environment variable derived from it. Values are read anew on each fromBundle() call and
 * returned as a plain copy.
 */
#include "shell/launch/ShellConfiguration.h"

#include <cctype>

#include "foundation/Bundle.h"

namespace lumentra {

std::string environmentNameOfKey(const std::string& key)
{
    std::string name;
    for (size_t i = 0; i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        // A capital starts a word after a small letter or before one, so a run of capitals stays
        // together: "LumentraAppStoreID" gives "LUMENTRA_APP_STORE_ID", and "URLPath" would give
        // "URL_PATH". The casts matter because the <cctype> functions are undefined for negative
        // values.
        const bool wordStarts = i > 0 && std::isupper(c)
            && (std::islower(static_cast<unsigned char>(key[i - 1]))
                || (i + 1 < key.size() && std::islower(static_cast<unsigned char>(key[i + 1]))));
        if (wordStarts) name += '_';
        name += static_cast<char>(std::toupper(c));
    }
    return name;
}

namespace {

std::string configured(const char* key)
{
    const std::string variable = environmentNameOfKey(key);
    return fnd::Bundle::main().configurationString(key, variable.c_str());
}

} // namespace

ShellConfiguration ShellConfiguration::fromBundle()
{
    ShellConfiguration c;
    c.reportAddress = configured("LumentraReportAddress");
    c.publisherAddress = configured("LumentraPublisherAddress");
    c.tallyAddress = configured("LumentraTallyAddress");
    c.appStoreAddress = configured("LumentraAppStoreAddress");
    c.appStoreID = configured("LumentraAppStoreID");
    c.otherAppStoreID = configured("LumentraOtherAppStoreID");
    return c;
}

std::string ShellConfiguration::storePage(const std::string& storeID) const
{
    if (appStoreAddress.empty() || storeID.empty()) return "";
    std::string base = appStoreAddress;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/us/app/id" + storeID;
}

} // namespace lumentra
