#pragma once
// The logins of the sharing services: one keychain item per value, under the service "SHR_AUTH_" (the
// configuration's authPrefix) followed by the sharer's class name, with the credential key as the account.
// Synchronous, main thread.
#include <cstdint>
#include <optional>
#include <string>

namespace lumentra {

// The keychain wrapper: generic-password items by service and account.
class SSKeychain {
public:
    // A missing service, account or password touches nothing.
    static constexpr int32_t SSKeychainErrorBadArguments = -1001;

    // An empty value reads as nothing.
    static std::optional<std::string> passwordForService(
        const std::string& service, const std::string& account, int32_t* status = nullptr);
    // Replaces the earlier value; a failure keeps it.
    static bool setPassword(const std::optional<std::string>& password, const std::string& service,
        const std::string& account, int32_t* status = nullptr);
    static bool deletePasswordForService(const std::string& service, const std::string& account, int32_t* status = nullptr);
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
