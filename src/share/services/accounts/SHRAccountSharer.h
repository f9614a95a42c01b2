#pragma once
// What the services that log in with the user's own name and password share: the login form checked against the
// service before it is stored ("Logging In..." meanwhile, "Login Error" with the service's message when refused),
// and sends whose one reply the sharer hears while its owner keeps it. Origins come from the configuration; a service
// without them is not configured.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/net/URLRequest.h"
#include "share/core/SHRRequest.h"
#include "share/ui/SHRSharer.h"

namespace lumentra {

class SHRAccountSharer : public SHRSharer {
public:
    using SHRSharer::SHRSharer;

    void authorizationFormValidate(SHRFormController& form) override;

protected:
    // The stored login value, "" when there is none.
    std::string authValue(const std::string& key) const;
    // "scheme://host[:port]" of the service's endpoint for `role`; nothing when not configured.
    static std::optional<std::string> origin(const std::string& service, const std::string& role);

    // Starts the login request with the form's values, finishing in `done`; null when it cannot start.
    virtual std::shared_ptr<SHRRequest> startLogin(
        const std::map<std::string, std::string>& values, SHRRequest::Callback done) = 0;
    // Nothing when the reply accepts the login; else the "Login Error" message (a localization key).
    virtual std::optional<std::string> loginRefusal(SHRRequest& reply) = 0;
    // After the login reply: the indicator goes, then an accepted login is stored (the pending form saves
    // itself and the share starts again) or the refusal is shown; the outcome is reported either way.
    virtual void loginFinished(SHRRequest& reply);

    // Starts one send and reports that sending started; `finished` judges the reply, heard while the sharer lives.
    // False, with nothing started, for an address that is not one.
    bool startSend(const std::string& address, std::optional<std::string> body, std::string method,
        fnd::HTTPHeaderFields headers, std::function<void(SHRRequest&)> finished);
    // A failure with the message (a localization key).
    void failSend(const std::string& messageKey, bool shouldRelogin = false);
    static std::optional<int> statusOf(const SHRRequest& reply);
};

} // namespace lumentra
