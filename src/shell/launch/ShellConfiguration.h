#pragma once
// Where the shell sends what it sends, from the bundle's Info.plist, each key overridden by the environment
// variable "LUMENTRA_" and the key's words in capitals ("LumentraReportAddress": LUMENTRA_REPORT_ADDRESS). An
// empty address sends nothing.
#include <string>

namespace lumentra {

struct ShellConfiguration {
    // The maker's report server ("http://host[:port]"): the crash and abrupt-termination reports.
    std::string reportAddress;
    // The publisher's server: push registration.
    std::string publisherAddress;
    // The usage analytics service ("http://host[:port]"): the event store's uploads.
    std::string tallyAddress;
    // The store's address ("https://host"), the product's own store id (page A) and a second product's (page B).
    std::string appStoreAddress;
    std::string appStoreID;
    std::string otherAppStoreID;

    static ShellConfiguration fromBundle();

    // The store page of `storeID`: the address, then "/us/app/id" and the id; "" when either is missing.
    std::string storePage(const std::string& storeID) const;
};

// "LumentraReportAddress" → "LUMENTRA_REPORT_ADDRESS".
std::string environmentNameOfKey(const std::string& key);

} // namespace lumentra
