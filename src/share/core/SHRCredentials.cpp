#include "share/core/SHRCredentials.h"

#include "share/core/SHRConfiguration.h"
#include "system/Keychain.h"

namespace lumentra {

namespace {

bool report(int32_t result, int32_t* status)
{
    if (status) *status = result;
    return result == sys::errSecSuccess;
}

} // namespace

std::optional<std::string> SSKeychain::passwordForService(
    const std::string& service, const std::string& account, int32_t* status)
{
    if (service.empty() || account.empty()) {
        report(SSKeychainErrorBadArguments, status);
        return std::nullopt;
    }
    int32_t result = sys::errSecSuccess;
    auto password = sys::Keychain::copyPassword(service, account, &result);
    report(result, status);
    if (!password || password->empty()) return std::nullopt;
    return password;
}

bool SSKeychain::setPassword(
    const std::optional<std::string>& password, const std::string& service, const std::string& account, int32_t* status)
{
    if (!password || service.empty() || account.empty()) return report(SSKeychainErrorBadArguments, status);
    return report(sys::Keychain::setPassword(service, account, *password), status);
}

bool SSKeychain::deletePasswordForService(const std::string& service, const std::string& account, int32_t* status)
{
    if (service.empty() || account.empty()) return report(SSKeychainErrorBadArguments, status);
    return report(sys::Keychain::deletePassword(service, account), status);
}

std::string SHRCredentials::serviceFor(const std::string& sharer)
{
    return SHRConfiguration::sharedInstance().configurationValue("authPrefix").asString() + sharer;
}

std::optional<std::string> SHRCredentials::getAuthValueForKey(const std::string& key, const std::string& sharer)
{
    return SSKeychain::passwordForService(serviceFor(sharer), key);
}

bool SHRCredentials::setAuthValue(const std::optional<std::string>& value, const std::string& key, const std::string& sharer)
{
    return SSKeychain::setPassword(value, serviceFor(sharer), key);
}

bool SHRCredentials::removeAuthValueForKey(const std::string& key, const std::string& sharer)
{
    return SSKeychain::deletePasswordForService(serviceFor(sharer), key);
}

} // namespace lumentra
