/*
 * Saves links to Read It Later by POST, each body built from the application's key and the user's
 * name and password. Nothing is kept between requests: startLogin checks the form's values, and
 * send() uses the stored ones. The text of a failure comes from the reply's X-Error header, except
 * that a 401 on a send asks for the login again.
 */
#include "share/services/accounts/SHRReadItLater.h"

#include "share/core/SHRConfiguration.h"
#include "share/core/ShareText.h"
#include "share/services/accounts/AccountForms.h"
#include "share/ui/SHR.h"

namespace lumentra {

namespace {

std::string apiKey()
{
    const fnd::Value key = SHRConfiguration::sharedInstance().configurationValue("readItLaterKey");
    return key.isString() ? key.asString() : std::string();
}

// HTTP header names ignore case, so names are lowercased before comparing: "X-Error" and "x-error"
// both match. The first match that holds a string wins; without one the result is empty.
std::string errorHeader(const SHRRequest& reply)
{
    for (const auto& [name, value] : reply.headers())
        if (fnd::toLower(name) == "x-error" && value.isString()) return value.asString();
    return "";
}

} // namespace

std::string SHRReadItLater::sharerTitle() const
{
    return "Read It Later";
}

bool SHRReadItLater::isConfigured() const
{
    return origin("ReadItLater", "API").has_value();
}

std::optional<std::string> SHRReadItLater::authorizationFormCaption() const
{
    return SHRLocalizedText("Create a free account at %@", { "Readitlaterlist.com" });
}

std::optional<std::vector<SHRFormFieldSettings>> SHRReadItLater::shareFormFieldsForType(int32_t type)
{
    if (type != SHRShareTypeURL) return std::nullopt;
    const SHRItem& shared = *item();
    return std::vector<SHRFormFieldSettings> {
        SHRFormFieldSettings::label(SHRLocalizedText("Title"), "title", SHRFormFieldTypeText, shared.title.value_or("")),
        SHRFormFieldSettings::label(SHRLocalizedText("Tags"), "tags", SHRFormFieldTypeText, shared.tags.value_or("")),
    };
}

std::shared_ptr<SHRRequest> SHRReadItLater::startLogin(
    const std::map<std::string, std::string>& values, SHRRequest::Callback done)
{
    std::optional<std::string> api = origin("ReadItLater", "API");
    auto url = api ? fnd::URL::withString(*api + "/v2/auth") : std::nullopt;
    if (!url) return nullptr;
    // A missing field becomes empty text, so the body can be built from any set of values.
    auto value = [&](const char* key) {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    return SHRRequest::create(
        *url, SHRReadItLaterAuthBody(apiKey(), value("username"), value("password")), std::move(done), "POST", true);
}

std::optional<std::string> SHRReadItLater::loginRefusal(SHRRequest& reply)
{
    if (reply.success()) return std::nullopt;
    // Returned even when the header is absent, because only an empty optional means that the login
    // was accepted.
    return errorHeader(reply);
}

bool SHRReadItLater::send()
{
    if (!validateItem() || item()->shareType != SHRShareTypeURL) return false;
    std::optional<std::string> api = origin("ReadItLater", "API");
    if (!api) return false;
    // True tells only that the request was started; the callback reports the result.
    return startSend(*api + "/v2/send", SHRReadItLaterSendBody(apiKey(), authValue("username"), authValue("password"), *item()),
        "POST", {}, [this](SHRRequest& reply) {
            // The header's text goes straight into the error, whereas failSend would first look it
            // up as a localization key.
            if (reply.success())
                sendDidFinish();
            else if (statusOf(reply) == 401)
                sendDidFailShouldRelogin();
            else
                sendDidFailWithError(SHR::error(errorHeader(reply)));
        });
}

} // namespace lumentra
