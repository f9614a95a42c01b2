/*
 * Shares a link or a text to LinkedIn as a small XML document posted with an OAuth-signed request.
 * The constructor gives the base class its keys and endpoints, and the base runs the login,
 * calling back here to add the callback and verifier to the access-token request. After that,
 * show() opens the composer, sendForm() writes the edited text back into the item, and send()
 * builds the document from that item. The item is thus the state shared between the composer and
 * the sending, and the reply ends the share through one of the two ticket methods.
 */
#include "share/services/SHRLinkedIn.h"

#include "share/core/SHRConfiguration.h"
#include "share/core/SHRXMLEscape.h"
#include "share/core/ShareText.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "ui/controls/NavigationBar.h"

namespace lumentra {

namespace {

// A missing setting and one that is not a string both come back as empty text, so callers need
// only test for empty.
std::string linkedInConfigurationText(const std::string& key)
{
    fnd::Value value = SHRConfiguration::sharedInstance().configurationValue(key);
    return value.isString() ? value.asString() : std::string();
}

} // namespace

SHRLinkedIn::SHRLinkedIn()
    : SHROAuthSharer("SHRLinkedIn")
{
    consumerKey = linkedInConfigurationText("linkedInConsumerKey");
    secretKey = linkedInConfigurationText("linkedInSecret");
    authorizeCallbackURLValue = fnd::URL::withString(linkedInConfigurationText("linkedInCallbackUrl"));
    requestURL = originURL("API", "/uas/oauth/requestToken");
    authorizeURL = originURL("Web", "/uas/oauth/authorize");
    accessURL = originURL("API", "/uas/oauth/accessToken");
}

// The path is appended as it stands, so it must begin with a slash and the origin must not end
// with one. None also results when the joined text is not a valid URL.
std::optional<fnd::URL> SHRLinkedIn::originURL(const std::string& role, const std::string& path)
{
    auto origin = SHRServiceOrigin("LinkedIn", role);
    return origin ? fnd::URL::withString(*origin + path) : std::nullopt;
}

// Both origins are needed: the API one serves the tokens and the share, the web one the login
// page.
bool SHRLinkedIn::isConfigured() const
{
    return SHRServiceOrigin("LinkedIn", "API").has_value() && SHRServiceOrigin("LinkedIn", "Web").has_value();
}

void SHRLinkedIn::tokenAccessModifyRequest(OAMutableURLRequest& request)
{
    // Both are signed and sent in the header; an empty one is left out rather than sent as nothing, so that an
    // unset callback never reaches the service.
    const std::string callback = authorizeCallbackURL();
    if (!callback.empty()) request.setOAuthParameterName("oauth_callback", callback);
    // Looked up with find, as operator[] would add an empty verifier to the map when the login
    // page returned none.
    auto verifier = authorizeResponseQueryVars.find("oauth_verifier");
    if (verifier != authorizeResponseQueryVars.end() && !verifier->second.empty())
        request.setOAuthParameterName("oauth_verifier", verifier->second);
}

// --- Composer

void SHRLinkedIn::show()
{
    const int32_t type = item()->shareType;
    // Items of other types open no composer.
    if (type == SHRShareTypeURL || type == SHRShareTypeText) showSHRTextForm();
}

void SHRLinkedIn::showSHRTextForm()
{
    // The composer gets only a weak pointer to the sharer, because the sharer holds the composer
    // through setViewControllers below.
    auto composer = std::make_shared<SHRFormControllerLargeTextField>(
        std::weak_ptr<SHRSharer>(std::static_pointer_cast<SHRSharer>(shared_from_this())));
    SHRItem& shared = *item();
    if (shared.shareType == SHRShareTypeURL) {
        composer->setText(shared.title.value_or(""));
        composer->setHasLink(true);
    } else {
        composer->setText(shared.text.value_or(""));
    }
    composer->setMaxTextLength(MaximumCommentLength);
    if (auto tint = SHRConfiguration::sharedInstance().barTintForView(className())) navigationBar().setTintColor(*tint);
    setViewControllers({ composer });
    SHR::currentHelper().showViewController(shared_from_this());
}

void SHRLinkedIn::sendForm(SHRFormControllerLargeTextField& composer)
{
    SHRItem& shared = *item();
    // Mirrors showSHRTextForm: the text goes back into the field it was taken from, which is also
    // the one send() reads for that type.
    if (shared.shareType == SHRShareTypeURL)
        shared.title = composer.text();
    else
        shared.text = composer.text();
    tryToSendFromForm();
}

bool SHRLinkedIn::validateItem()
{
    if (!SHRSharer::validateItem()) return false;
    // A link needs a title because the title becomes the comment. An empty title passes; only an
    // absent one is refused.
    return item()->shareType != SHRShareTypeURL || item()->title.has_value();
}

// --- Send

std::string SHRLinkedIn::shareDocument(
    const std::string& comment, const std::optional<std::string>& link, const std::string& visibility)
{
    // The element order is fixed: comment, then content when there is a link, then visibility.
    // With comment "Hi", no link and "anyone", the share holds just a comment and a visibility
    // code.
    std::string document
        = R"(<?xml version="1.0" encoding="UTF-8"?><share><comment>)" + SHRXMLEscape(comment) + "</comment>";
    if (link) document += "<content><submitted-url>" + SHRXMLEscape(*link) + "</submitted-url></content>";
    // The visibility code is escaped too: it is the caller's custom value, and must not add markup of its own.
    document += "<visibility><code>" + SHRXMLEscape(visibility) + "</code></visibility></share>";
    return document;
}

bool SHRLinkedIn::send()
{
    SHRItem& shared = *item();
    const bool link = shared.shareType == SHRShareTypeURL;
    // False means that nothing was started and no callback follows. Past this point the result is
    // true, even for a failure, because the outcome is reported through the sendDid methods.
    if (!validateItem() || (!link && shared.shareType != SHRShareTypeText)) return false;
    sendDidStart();
    auto url = originURL("API", "/v1/people/~/shares");
    // Checked after sendDidStart, so a missing origin or token is reported as a started share that
    // failed.
    if (!url || !accessToken) {
        sendTicketDidFail(nullptr);
        return true;
    }
    OAMutableURLRequest request(*url, consumer, accessToken, std::nullopt, signatureProvider);
    request.setHTTPMethod("POST");
    // Signed before the body is attached: the document takes no part in the signature.
    request.prepare();
    // The caller may set "visibility.code" on the item; when it is absent, empty or not a string,
    // the share is visible to "anyone".
    const fnd::Value visibility = shared.customValueForKey("visibility.code");
    const std::string document = shareDocument(link ? shared.title.value_or("") : shared.text.value_or(""),
        link ? std::optional<std::string>(shared.URL->absoluteString()) : std::nullopt,
        visibility.isString() && !visibility.asString().empty() ? visibility.asString() : "anyone");
    request.setHTTPBody(fnd::Data(document.begin(), document.end()));
    request.setValue("text/xml;charset=UTF-8", "Content-Type");
    fetch(
        std::move(request), [this](const OAServiceTicket& ticket, const fnd::Data&) { sendTicketDidFinish(ticket); },
        [this](const OAServiceTicket&, const fnd::Error* error) { sendTicketDidFail(error); });
    return true;
}

// A request that completes can still carry a refusal from the service, so didSucceed decides
// between the two endings here.
void SHRLinkedIn::sendTicketDidFinish(const OAServiceTicket& ticket)
{
    if (ticket.didSucceed)
        sendDidFinish();
    else
        sendDidFailWithError(SHR::error(RefusedShareText));
}

// A null error stands for a failure without details and gets the general message.
void SHRLinkedIn::sendTicketDidFail(const fnd::Error* error)
{
    sendDidFailWithError(error ? *error : SHR::error(SHRLocalizedText("There was an error while sharing")));
}

} // namespace lumentra
