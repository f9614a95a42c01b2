/*
 * Keeps sharing logins as keychain items in two layers: SHRCredentials turns a sharer and a key
 * into a service and an account, and SSKeychain checks the names, calls the system keychain and
 * translates its status into a result and an optional error. SHRCredentials asks for no error, so
 * its callers see only a missing value or false.
 */
#include "share/core/SHRCredentials.h"

#include "share/core/SHRConfiguration.h"
#include "system/Keychain.h"

namespace lumentra {

namespace {

// Returns whether the status is success, so callers can pass the answer straight on; `error` may
// be null and is written on failure only.
bool report(int32_t status, fnd::Error* error)
{
    if (status == sys::errSecSuccess) return true;
    if (error) *error = SSKeychain::errorWithStatus(status);
    return false;
}

} // namespace

fnd::Error SSKeychain::errorWithStatus(int32_t status)
{
    return fnd::Error(SSKeychainErrorDomain, status, fnd::Value());
}

std::optional<std::string> SSKeychain::passwordForService(
    const std::string& service, const std::string& account, fnd::Error* error)
{
    if (service.empty() || account.empty()) {
        report(SSKeychainErrorBadArguments, error);
        return std::nullopt;
    }
    int32_t status = sys::errSecSuccess;
    auto password = sys::Keychain::copyPassword(service, account, &status);
    // A stored empty password gives nullopt although the status is success, so nullopt can come
    // with `error` untouched.
    if (!report(status, error) || !password || password->empty()) return std::nullopt;
    return password;
}

bool SSKeychain::setPassword(
    const std::optional<std::string>& password, const std::string& service, const std::string& account, fnd::Error* error)
{
    // A missing password is refused here, but an empty one is passed on to the keychain.
    if (!password || service.empty() || account.empty()) return report(SSKeychainErrorBadArguments, error);
    return report(sys::Keychain::setPassword(service, account, *password), error);
}

bool SSKeychain::deletePasswordForService(const std::string& service, const std::string& account, fnd::Error* error)
{
    if (service.empty() || account.empty()) return report(SSKeychainErrorBadArguments, error);
    return report(sys::Keychain::deletePassword(service, account), error);
}

std::optional<std::vector<fnd::Value>> SSKeychain::accountsForService(
    const std::optional<std::string>& service, fnd::Error* error)
{
    int32_t status = sys::errSecSuccess;
    // An empty service is turned into none, so both list every service.
    const auto items
        = sys::Keychain::copyItems(service && !service->empty() ? service : std::nullopt, &status);
    if (!report(status, error)) return std::nullopt;
    std::vector<fnd::Value> accounts;
    accounts.reserve(items.size());
    for (const sys::Keychain::Item& item : items) {
        // Each dictionary holds class, service and account, but not the password.
        fnd::Value attributes = fnd::Value::dictionary();
        attributes.set(SSKeychainClassKey, fnd::Value(std::string(SSKeychainClassGenericPassword)));
        attributes.set(SSKeychainServiceKey, fnd::Value(item.service));
        attributes.set(SSKeychainAccountKey, fnd::Value(item.account));
        accounts.push_back(std::move(attributes));
    }
    return accounts;
}

std::optional<std::vector<fnd::Value>> SSKeychain::accountsForService(const std::optional<std::string>& service)
{
    return accountsForService(service, nullptr);
}

std::optional<std::vector<fnd::Value>> SSKeychain::allAccounts()
{
    return accountsForService(std::nullopt, nullptr);
}

std::optional<std::vector<fnd::Value>> SSKeychain::allAccounts(fnd::Error* error)
{
    return accountsForService(std::nullopt, error);
}

std::string SHRCredentials::serviceFor(const std::string& sharer)
{
    // The prefix "SHR_AUTH_" and the sharer "SHRTwitter" give "SHR_AUTH_SHRTwitter"; changing
    // either leaves earlier logins under a name that is no longer looked up. The read also creates
    // the legacy configuration when none is installed yet.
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
