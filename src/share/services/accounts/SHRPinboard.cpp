/*
 * Bookmarks links on Pinboard with GET requests whose address, built by SHRPinboardAddress,
 * carries the login. startLogin tries the form's values by fetching posts, and send() adds a
 * bookmark with the stored ones. Both replies are read by the outcome functions, and a Relogin
 * outcome leads to sendDidFailShouldRelogin whichever request met it.
 */
#include "share/services/accounts/SHRPinboard.h"

#include "share/core/ShareText.h"
#include "share/services/accounts/AccountForms.h"
#include "share/services/accounts/AccountReplies.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormController.h"

namespace lumentra {

std::string SHRPinboard::sharerTitle() const
{
    return "Pinboard";
}

bool SHRPinboard::isConfigured() const
{
    return origin("Pinboard", "API").has_value();
}

std::optional<std::string> SHRPinboard::authorizationFormCaption() const
{
    return SHRLocalizedText("Create an account at %@", { "pinboard.in" });
}

std::optional<std::vector<SHRFormFieldSettings>> SHRPinboard::shareFormFieldsForType(int32_t type)
{
    if (type != SHRShareTypeURL) return std::nullopt;
    const SHRItem& shared = *item();
    // The "Shared" box starts unticked; send() reads the switch back from the item under the same
    // key, "shared".
    return std::vector<SHRFormFieldSettings> {
        SHRFormFieldSettings::label(SHRLocalizedText("Title"), "title", SHRFormFieldTypeText, shared.title.value_or("")),
        SHRFormFieldSettings::label(SHRLocalizedText("Tags"), "tags", SHRFormFieldTypeText, shared.tags.value_or("")),
        SHRFormFieldSettings::label(SHRLocalizedText("Notes"), "text", SHRFormFieldTypeText, shared.text.value_or("")),
        SHRFormFieldSettings::label(SHRLocalizedText("Shared"), "shared", SHRFormFieldTypeCheckbox, "0"),
    };
}

std::shared_ptr<SHRRequest> SHRPinboard::startLogin(
    const std::map<std::string, std::string>& values, SHRRequest::Callback done)
{
    std::optional<std::string> api = origin("Pinboard", "API");
    if (!api) return nullptr;
    auto value = [&](const char* key) {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    // The login is part of the address itself, so the request needs neither a body nor headers of
    // its own.
    auto url = fnd::URL::withString(SHRPinboardAddress(*api, value("username"), value("password"), "/v1/posts/get"));
    if (!url) return nullptr;
    return SHRRequest::create(*url, std::nullopt, std::move(done), "GET", true);
}

std::optional<std::string> SHRPinboard::loginRefusal(SHRRequest& reply)
{
    // A 401 would count as a refusal here too, but loginFinished takes it out first, so the
    // message below is left for a login that got no reply.
    if (SHRPinboardLoginOutcome(statusOf(reply)) == SHRAccountOutcome::Success) return std::nullopt;
    return "The service encountered an error. Please try again later.";
}

void SHRPinboard::loginFinished(SHRRequest& reply)
{
    // A refused login is a failed share that asks for the login again, as the service's own sends do.
    if (SHRPinboardLoginOutcome(statusOf(reply)) == SHRAccountOutcome::Relogin) {
        // The base method is skipped on this path, so its work of hiding the indicator and
        // reporting the outcome is repeated here. The pending form is not saved, and no "Login
        // Error" alert is made.
        SHRActivityIndicator::currentIndicator().hide();
        sendDidFailShouldRelogin();
        authDidFinish(false);
        return;
    }
    SHRAccountSharer::loginFinished(reply);
}

bool SHRPinboard::send()
{
    if (!validateItem() || item()->shareType != SHRShareTypeURL) return false;
    std::optional<std::string> api = origin("Pinboard", "API");
    if (!api) return false;
    const std::string address = SHRPinboardAddress(*api, authValue("username"), authValue("password"),
        SHRPinboardAddPathAndQuery(*item(), item()->customBoolForSwitchKey("shared")));
    return startSend(address, std::nullopt, "GET", {}, [this](SHRRequest& reply) {
        // A good status is not enough: a 200 reply without the quoted "done" in its text ends as
        // Failure. Each case must end the send, so a value added to SHRAccountOutcome needs its
        // own case here, or the send would get no final report.
        switch (SHRPinboardSendOutcome(statusOf(reply), reply.getResult())) {
        case SHRAccountOutcome::Success: sendDidFinish(); break;
        case SHRAccountOutcome::Relogin: sendDidFailShouldRelogin(); break;
        case SHRAccountOutcome::Failure: failSend("There was an error saving to Pinboard"); break;
        }
    });
}

} // namespace lumentra
