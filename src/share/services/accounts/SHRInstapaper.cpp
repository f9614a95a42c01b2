/*
 * Saves links to Instapaper with one POST per share. Each request carries the name and password in
 * its own body, so there is no session to keep: startLogin only checks the form's values, and
 * send() reads the stored ones again. Replies are judged by status, with 403 taken as refused
 * credentials on both paths.
 */
#include "share/services/accounts/SHRInstapaper.h"

#include "share/core/ShareText.h"

namespace lumentra {

std::string SHRInstapaper::sharerTitle() const
{
    return "Instapaper";
}

bool SHRInstapaper::isConfigured() const
{
    return origin("Instapaper", "API").has_value();
}

std::optional<std::string> SHRInstapaper::authorizationFormCaption() const
{
    return SHRLocalizedText("Create a free account at %@", { "Instapaper.com" });
}

std::optional<std::vector<SHRFormFieldSettings>> SHRInstapaper::shareFormFieldsForType(int32_t)
{
    // Nothing is asked before sharing, as send() posts only the link's address and the login.
    return std::nullopt;
}

std::shared_ptr<SHRRequest> SHRInstapaper::startLogin(
    const std::map<std::string, std::string>& values, SHRRequest::Callback done)
{
    std::optional<std::string> api = origin("Instapaper", "API");
    auto url = api ? fnd::URL::withString(*api + "/api/authenticate") : std::nullopt;
    if (!url) return nullptr;
    auto value = [&](const char* key) {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    // Each value is encoded before joining, since a bare & or = inside a password would read as a
    // separator in the body.
    return SHRRequest::create(*url,
        "username=" + SHRPercentEncode(value("username")) + "&password=" + SHRPercentEncode(value("password")),
        std::move(done), "POST", true);
}

std::optional<std::string> SHRInstapaper::loginRefusal(SHRRequest& reply)
{
    if (reply.success()) return std::nullopt;
    if (statusOf(reply) == 403) return "Sorry, Instapaper did not accept your credentials. Please try again.";
    return "Sorry, Instapaper encountered an error. Please try again.";
}

bool SHRInstapaper::send()
{
    if (!validateItem() || item()->shareType != SHRShareTypeURL) return false;
    std::optional<std::string> api = origin("Instapaper", "API");
    if (!api) return false;
    const std::string body = "url=" + SHRPercentEncodeURL(item()->URL) + "&username="
        + SHRPercentEncode(authValue("username")) + "&password=" + SHRPercentEncode(authValue("password"));
    // Each path through the callback ends the send with one report. Only 403 passes true to ask
    // for a new login, because the other failures say nothing against the stored credentials.
    return startSend(*api + "/api/add", body, "POST", {}, [this](SHRRequest& reply) {
        const std::optional<int> status = statusOf(reply);
        if (reply.success())
            sendDidFinish();
        else if (status == 403)
            failSend("Sorry, Instapaper did not accept your credentials. Please try again.", true);
        else if (status == 500)
            failSend("The service encountered an error. Please try again later.");
        else
            failSend("There was a problem saving to Instapaper.");
    });
}

} // namespace lumentra
