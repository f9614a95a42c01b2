#pragma once
// The logins of the sharing services: one keychain item per value, under the service "SHR_AUTH_" (the
// configuration's authPrefix) followed by the sharer's class name, with the credential key as the account.
// Synchronous, main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Value.h"

namespace lumentra {

// The keychain wrapper: generic-password items by service and account. A call that fails answers nothing (or
// false) and, when given `error`, sets it to an error of SSKeychainErrorDomain whose code is the keychain's status
// (SSKeychainErrorBadArguments for a missing name or password) and which has no user info; a call that succeeds
// leaves `error` as it was.
class SSKeychain {
public:
    static constexpr const char* SSKeychainErrorDomain = "org.lumentra.SSKeychain";
    // A missing service, account or password touches nothing.
    static constexpr int32_t SSKeychainErrorBadArguments = -1001;

    // The keys of the attribute dictionaries that the account listings answer.
    static constexpr const char* SSKeychainClassKey = "class"; // always SSKeychainClassGenericPassword
    static constexpr const char* SSKeychainClassGenericPassword = "genp";
    static constexpr const char* SSKeychainServiceKey = "svce";
    static constexpr const char* SSKeychainAccountKey = "acct";

    // An empty value reads as nothing.
    static std::optional<std::string> passwordForService(
        const std::string& service, const std::string& account, fnd::Error* error = nullptr);
    // Replaces the earlier value; a failure keeps it.
    static bool setPassword(const std::optional<std::string>& password, const std::string& service,
        const std::string& account, fnd::Error* error = nullptr);
    static bool deletePasswordForService(
        const std::string& service, const std::string& account, fnd::Error* error = nullptr);

    // The attribute dictionaries of the items of `service`, or of every service when it is none (or empty),
    // ordered by service and account; nothing when there is no such item (errSecItemNotFound) or the store fails.
    static std::optional<std::vector<fnd::Value>> accountsForService(
        const std::optional<std::string>& service, fnd::Error* error);
    static std::optional<std::vector<fnd::Value>> accountsForService(const std::optional<std::string>& service);
    static std::optional<std::vector<fnd::Value>> allAccounts();
    static std::optional<std::vector<fnd::Value>> allAccounts(fnd::Error* error);

    // The error a status makes (SSKeychainErrorDomain, the status as code, no user info).
    static fnd::Error errorWithStatus(int32_t status);
};

class SHRCredentials {
public:
    static std::string serviceFor(const std::string& sharer);
    static std::optional<std::string> getAuthValueForKey(const std::string& key, const std::string& sharer);
    // Nothing stores nothing and keeps an earlier value.
    static bool setAuthValue(const std::optional<std::string>& value, const std::string& key, const std::string& sharer);
    static bool removeAuthValueForKey(const std::string& key, const std::string& sharer);
};

} // namespace lumentra
