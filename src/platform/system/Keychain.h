#pragma once
// Generic-password items (service, account → secret), as the platform's keychain keeps them: in the desktop's
// Secret Service (libsecret, under a schema of ours with the attributes "service" and "account"), or, where no
// Secret Service answers, in "Library/Keychain.plist" of the app home (mode 0600), with one log line saying so.
// Which store is used is decided once per process, on first use. No call waits more than 5 seconds: the Secret
// Service is called asynchronously on the GLib thread (system/GLibThread.h) and a call that runs past the wait is
// cancelled. A Secret
// Service that answers but cannot store an item has the login kept in the file instead, where reads find it.
//
// Replacing a value is atomic: the Secret Service replaces the item's secret in place, and the file is rewritten
// through a temporary file and a rename under a lock that every process of the home takes, so that a failed
// replace keeps the old value and two processes writing at once lose nothing of each other's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumentra::sys {

// The platform's result codes.
enum KeychainStatus : int32_t {
    errSecSuccess = 0,
    errSecIO = -36,
    errSecParam = -50,
    errSecNotAvailable = -25291,
    errSecDuplicateItem = -25299,
    errSecItemNotFound = -25300,
    errSecInteractionNotAllowed = -25308,
};

class Keychain {
public:
    enum class Store : uint8_t { SecretService, File };
    // The store this process uses (probed on first call).
    static Store store();

    // The item's secret; nothing, with the status, when there is none or the store fails.
    static std::optional<std::string> copyPassword(
        const std::string& service, const std::string& account, int32_t* status = nullptr);
    // Stores the secret, replacing the item's earlier one.
    static int32_t setPassword(const std::string& service, const std::string& account, const std::string& password);
    static int32_t deletePassword(const std::string& service, const std::string& account);

    struct Item {
        std::string service;
        std::string account;
        bool operator==(const Item&) const = default;
    };
    // The items of `service`, or of every service when none is given, ordered by service and account (the secrets
    // stay where they are). None, with errSecItemNotFound, when there is no such item.
    static std::vector<Item> copyItems(const std::optional<std::string>& service, int32_t* status = nullptr);

    // The file the fallback store keeps (in the home in use now).
    static std::string filePath();
    // Removes the temporary files that writers of the file store killed part-way left beside it
    // (".Keychain.plist.PID.RANDOM.tmp", regular files only): a writer's that is gone, or one older than five
    // minutes. The first use of the store in a home does it too; the application does it at start-up, before
    // anything uses the store.
    static void removeLeftoverTemporaryFiles();
    // Tests: while set, a rewrite of the file store fails as a full disk would once `bytes` bytes of the new file
    // are written; none lets writes through.
    static void setFileWriteFaultForTesting(std::optional<size_t> bytes);
    // Tests: while set, the longest wait (for the Secret Service's answer, for the file's lock) instead of 5 s;
    // none restores it.
    static void setLongestWaitForTesting(std::optional<double> seconds);
    // Tests: while set, the Secret Service refuses to store an item, as one without a keyring it can write does.
    static void setSecretServiceStoreFaultForTesting(bool failing);
};

} // namespace lumentra::sys
