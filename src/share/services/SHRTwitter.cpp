/*
 * Shares links, texts, pictures and user info requests through Twitter's API, with the login done
 * either on the web page or by sending a name and password (xAuth). Sharing first turns the item
 * into a status text, for a link possibly after a round trip to a URL shortener, and only then
 * enters the base class's flow of login, composer and send. The status lives in the item's custom
 * value "status", which the composer, the validation and the send steps all read or change. A
 * picture other than a profile picture takes two requests: the upload, then a status that carries
 * the returned link. Sends finish through finishSend or failSend, or through a new login when the
 * service rejects the authentication.
 */
#include "share/services/SHRTwitter.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRRequest.h"
#include "share/core/ShareText.h"
#include "share/oauth/OARequestParameter.h"
#include "share/oauth/OAURLEncoding.h"
#include "share/services/SHRTweetComposer.h"
#include "share/services/SHRiOS5Twitter.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormController.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "ui/controls/NavigationBar.h"
#include "ui/presentation/AlertView.h"
#include "util/json/jsoncodec/JSONDecoder.h"

namespace lumentra {

namespace {

// Returns empty text for a missing setting and for one that is not a string, so callers test only
// for empty.
std::string configurationText(const std::string& key)
{
    fnd::Value value = SHRConfiguration::sharedInstance().configurationValue(key);
    return value.isString() ? value.asString() : std::string();
}

// Origin and path are joined without a separator, so the path must begin with a slash. None is
// returned when the role has no origin or the joined text is no URL.
std::optional<fnd::URL> originURL(const std::string& role, const std::string& path)
{
    auto origin = SHRServiceOrigin("Twitter", role);
    return origin ? fnd::URL::withString(*origin + path) : std::nullopt;
}

// Counts UTF-16 units rather than bytes or visible characters: "é" as a single code point counts
// one, although it takes two bytes in UTF-8, and an emoji outside the basic plane counts two.
size_t utf16Length(const std::string& text)
{
    return fnd::toUtf16(text).size();
}

// Works down through nested dictionaries: a null member "b" inside "a" becomes an empty string at
// the same place. Other values, arrays included, are returned as they are, and so is a null passed
// in directly.
fnd::Value withNullsAsEmptyStrings(const fnd::Value& value)
{
    if (!value.isDictionary()) return value;
    fnd::Dictionary cleaned;
    for (const auto& [key, member] : value.asDictionary())
        cleaned[key] = member.isNull() ? fnd::Value(std::string()) : withNullsAsEmptyStrings(member);
    return fnd::Value::dictionary(std::move(cleaned));
}

void append(fnd::Data& body, const std::string& text)
{
    body.insert(body.end(), text.begin(), text.end());
}

} // namespace

SHRTwitter::SHRTwitter()
    : SHROAuthSharer("SHRTwitter")
{
    consumerKey = configurationText("twitterConsumerKey");
    secretKey = configurationText("twitterSecret");
    authorizeCallbackURLValue = fnd::URL::withString(configurationText("twitterCallbackUrl"));
    // Chooses the login for the sharer's whole life: the name and password form when set, the web
    // page otherwise.
    m_xAuth = SHRConfiguration::sharedInstance().configurationValue("twitterUseXAuth").asBool();
    authorizeURL = apiURL("/oauth/authorize");
    requestURL = apiURL("/oauth/request_token");
    accessURL = apiURL("/oauth/access_token");
}

std::optional<fnd::URL> SHRTwitter::apiURL(const std::string& path)
{
    return originURL("API", path);
}

// The answer depends on the current item, since a picture also needs the image host. A profile
// picture is held to the same rule because its item has the same type.
bool SHRTwitter::isConfigured() const
{
    if (!SHRServiceOrigin("Twitter", "API")) return false;
    return item()->shareType != SHRShareTypeImage || SHRServiceOrigin("Twitter", "ImageHost").has_value();
}

bool SHRTwitter::twitterFrameworkAvailable()
{
    return SHRTweetComposer::isAvailable();
}

std::optional<std::string> SHRTwitter::authorizationFormCaption() const
{
    return SHRLocalizedText("Create a free account at %@", { "Twitter.com" });
}

std::vector<SHRFormFieldSettings> SHRTwitter::authorizationFormFields() const
{
    const std::string account = configurationText("twitterUsername");
    // Without an account to follow there is no checkbox to offer, so the base class's fields are
    // enough.
    if (account.empty()) return SHRSharer::authorizationFormFields();
    // The keys given here are the ones formValues() returns later: "username" and "password" are
    // read for the token request, "followMe" once the token has arrived.
    return {
        SHRFormFieldSettings::label(SHRLocalizedText("Username"), "username", SHRFormFieldTypeTextNoCorrect, ""),
        SHRFormFieldSettings::label(SHRLocalizedText("Password"), "password", SHRFormFieldTypePassword, ""),
        SHRFormFieldSettings::label(
            SHRLocalizedText("Follow %@", { account }), "followMe", SHRFormFieldTypeCheckbox, "1"),
    };
}

// --- Share

void SHRTwitter::share()
{
    // With the platform's composer present, the share is handed over whole and the token kept for
    // this sharer's own login is dropped.
    if (twitterFrameworkAvailable()) {
        SHRiOS5Twitter::shareItem(*item());
        logout();
        return;
    }
    // False from prepareItem means the shortener is still working; shortenURLFinished then
    // continues the share. Going on here as well would share the item before it has a status.
    if (prepareItem()) SHRSharer::share();
}

// Gives the item its status. For a link, shortenURL either sets the status at once and leaves no
// request, which gives true, or leaves a request running, which gives false.
bool SHRTwitter::prepareItem()
{
    SHRItem& shared = *item();
    if (shared.shareType == SHRShareTypeURL) {
        shortenURL();
        return request() == nullptr;
    }
    if (shared.shareType == SHRShareTypeImage) setStatus(shared.title.value_or(""));
    if (shared.shareType == SHRShareTypeText) setStatus(shared.text.value_or(""));
    return true;
}

void SHRTwitter::shortenURL()
{
    SHRItem& shared = *item();
    // Decoded so that the status shows readable text instead of percent escapes. The shortener
    // request below encodes the original URL itself.
    const std::string fullLink = shared.URL ? fnd::percentDecode(shared.URL->absoluteString()) : std::string();
    const std::string login = configurationText("bitLyLogin");
    const std::string key = configurationText("bitLyKey");
    auto shortener = originURL("Shortener", "/v3/shorten");
    // Without a shortener account (as in this build), or offline, the status takes the whole link, and no link
    // goes to a third party.
    if (!SHR::connected() || login.empty() || key.empty() || !shortener || !shared.URL) {
        setStatus(shared.title.value_or("") + " " + fullLink);
        return;
    }
    if (!quiet()) SHRActivityIndicator::currentIndicator().displayActivity(SHRLocalizedText("Shortening URL..."));
    // Each value is encoded, so that a "&" or "=" inside the login, the key or the link cannot be
    // taken for a separator of this query.
    auto url = fnd::URL::withString(shortener->absoluteString() + "?login=" + SHRPercentEncode(login)
        + "&apikey=" + SHRPercentEncode(key) + "&longUrl=" + SHRPercentEncodeURL(shared.URL) + "&format=txt");
    if (!url) {
        setStatus(shared.title.value_or("") + " " + fullLink);
        return;
    }
    // The callback holds the sharer by a shared pointer, which keeps it alive until the reply
    // arrives.
    auto self = std::static_pointer_cast<SHRTwitter>(shared_from_this());
    setRequest(SHRRequest::create(
        *url, std::nullopt, [self](SHRRequest& finished) { self->shortenURLFinished(finished); }, "GET", true));
}

// Picks the short link or falls back to the whole one, then resumes the share that share() left
// waiting. A failed shortening only shows an alert; the share goes on.
void SHRTwitter::shortenURLFinished(SHRRequest& finished)
{
    SHRActivityIndicator::currentIndicator().hide();
    SHRItem& shared = *item();
    const std::string fullLink = shared.URL ? fnd::percentDecode(shared.URL->absoluteString()) : std::string();
    std::string reply = finished.getResult().value_or("");
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
    // Together with the loop above this strips line breaks from both ends: "\nabc\r\n" becomes
    // "abc". A reply of nothing but line breaks is already empty here.
    reply.erase(
        0, reply.find_first_not_of("\r\n") == std::string::npos ? reply.size() : reply.find_first_not_of("\r\n"));
    std::string link;
    if (!reply.empty() && fnd::URL::withString(reply)) {
        // This reply is a marker and not a link: the address was short already, so it is used as
        // it is.
        link = reply == "ALREADY_A_BITLY_LINK" ? fullLink : reply;
    } else {
        ui::AlertView::create(SHRLocalizedText("Shorten URL Error"), SHRLocalizedText("We could not shorten the URL."),
            {}, SHRLocalizedText("Continue"), {})
            ->show();
        link = fullLink;
    }
    const std::string text = shared.text && !shared.text->empty() ? *shared.text : shared.title.value_or("");
    setStatus(text + " " + link);
    // Cleared only after the reply was copied out of the finished request, as this may drop the
    // last reference to it.
    setRequest(nullptr);
    SHRSharer::share();
}

// --- Authorization

bool SHRTwitter::isAuthorized()
{
    // The platform's composer uses its own accounts, so a token stored here is removed and never
    // counts as a login.
    if (twitterFrameworkAvailable()) {
        logout();
        return false;
    }
    return restoreAccessToken();
}

void SHRTwitter::promptAuthorization()
{
    if (twitterFrameworkAvailable()) return;
    if (m_xAuth)
        authorizationFormShow();
    else
        tokenRequest();
}

void SHRTwitter::logout()
{
    // The stored profile belongs to the account being logged out, so it goes together with the
    // token.
    fnd::UserDefaults::standard().removeObject(UserInfoKey);
    SHROAuthSharer::logout();
}

void SHRTwitter::authorizationFormValidate(SHRFormController& form)
{
    // The form is kept because tokenAccess builds its request through tokenAccessModifyRequest,
    // which reads the name and password from it. It must therefore be set before the call below.
    setPendingForm(std::static_pointer_cast<SHRFormController>(form.shared_from_this()));
    tokenAccess();
}

void SHRTwitter::tokenAccessModifyRequest(OAMutableURLRequest& request)
{
    // The web login needs nothing added, and without a form there are no credentials to send.
    if (!m_xAuth || !pendingForm()) return;
    const std::map<std::string, std::string> values = pendingForm()->formValues();
    // A field missing from the form is sent as empty text.
    auto text = [&](const char* key) {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    OASetRequestParameters(request,
        { { "x_auth_username", text("username") }, { "x_auth_password", text("password") },
            { "x_auth_mode", "client_auth" } });
}

// Under xAuth this is also where the form ends: a refusal goes to the failure path without closing
// it here, while success saves the follow choice and closes it. The base class then reads the
// token from the reply in either kind of login.
void SHRTwitter::tokenAccessTicketDidFinish(const OAServiceTicket& ticket, const fnd::Data& data)
{
    if (m_xAuth) {
        if (!ticket.didSucceed) {
            // The error lives on the stack and is passed by address, so it is valid only during
            // the call.
            const fnd::Error error = SHR::error(ticket.body().value_or(""));
            tokenAccessTicketDidFail(ticket, &error);
            return;
        }
        if (auto form = pendingForm()) {
            const std::map<std::string, std::string> values = form->formValues();
            // The choice moves to the item because the form is about to close and send() acts on
            // it later.
            if (auto follow = values.find("followMe"); follow != values.end())
                item()->setCustomValue(fnd::Value(follow->second), "followMe");
            form->close();
        }
    }
    SHROAuthSharer::tokenAccessTicketDidFinish(ticket, data);
}

// --- Composer

void SHRTwitter::show()
{
    // A user info item has no text to edit, so it skips the composer and is sent quietly.
    if (item()->shareType == SHRShareTypeUserInfo) {
        setQuiet(true);
        tryToSend();
        return;
    }
    showTwitterForm();
}

void SHRTwitter::showTwitterForm()
{
    // Only a weak pointer goes to the composer, since the sharer holds the composer through
    // setViewControllers.
    auto composer = std::make_shared<SHRFormControllerLargeTextField>(
        std::weak_ptr<SHRSharer>(std::static_pointer_cast<SHRSharer>(shared_from_this())));
    composer->setText(status());
    composer->setMaxTextLength(MaximumStatusLength);
    composer->setImage(item()->image);
    composer->setImageTextLength(ImageTextLength);
    if (auto tint = SHRConfiguration::sharedInstance().barTintForView(className())) navigationBar().setTintColor(*tint);
    setViewControllers({ composer });
    SHR::currentHelper().showViewController(shared_from_this());
}

void SHRTwitter::sendForm(SHRFormControllerLargeTextField& composer)
{
    setStatus(composer.text());
    tryToSendFromForm();
}

bool SHRTwitter::validateItem()
{
    if (item()->shareType == SHRShareTypeUserInfo) return true;
    // Requires that a status was set, not that it has text: an empty string passes. User info
    // items carry no status and pass above.
    return item()->customValueForKey("status").isString();
}

// Adds the length limit, which matters only after the user could edit the text. A status exactly
// at the limit passes.
bool SHRTwitter::validateItemAfterUserEdit()
{
    return validateItem()
        && (item()->shareType == SHRShareTypeUserInfo || utf16Length(status()) <= MaximumStatusLength);
}

// --- Send

bool SHRTwitter::send()
{
    // Runs once the token exists and before the validation, so the follow goes out even if the
    // item is then refused.
    if (m_xAuth && item()->customBoolForSwitchKey("followMe")) followMe();
    if (!validateItemAfterUserEdit()) return false;
    // Must be reset before the send methods run, because they may fail at once and set it; it is
    // read again just below.
    m_sendEnded = false;
    if (item()->shareType == SHRShareTypeUserInfo)
        sendUserInfo();
    else if (item()->shareType == SHRShareTypeImage)
        sendImage();
    else
        sendStatus();
    // A send that failed before any request went out has been reported already: a start after it would show the
    // activity for a send that never ends.
    if (!m_sendEnded) sendDidStart();
    return true;
}

// Also the second step of a picture share, called from sendImageTicketDidFinish, so it must rely
// only on the item's status and the access token.
void SHRTwitter::sendStatus()
{
    auto url = apiURL("/1/statuses/update.json");
    if (!url || !accessToken) {
        failSend(SHR::error(SHRLocalizedText("There was an error while sharing")));
        return;
    }
    OAMutableURLRequest request(*url, consumer, accessToken, std::nullopt, nullptr);
    request.setHTTPMethod("POST");
    OASetRequestParameters(request, { { "status", status() } });
    fetch(
        std::move(request),
        [this](const OAServiceTicket& ticket, const fnd::Data& data) { sendStatusTicketDidFinish(ticket, data); },
        [this](const OAServiceTicket& ticket, const fnd::Error* error) { sendStatusTicketDidFail(ticket, error); });
}

// The request completed, but the service may have refused the status; the reply's body then tells
// why.
void SHRTwitter::sendStatusTicketDidFinish(const OAServiceTicket& ticket, const fnd::Data&)
{
    if (ticket.didSucceed)
        finishSend();
    else
        handleUnsuccessfulTicket(ticket.body().value_or(""));
}

void SHRTwitter::sendStatusTicketDidFail(const OAServiceTicket&, const fnd::Error* error)
{
    failSend(error ? *error : SHR::error(SHRLocalizedText("There was an error while sharing")));
}

fnd::Data SHRTwitter::pictureForUpload(const gfx::Image& image, std::vector<int>* qualities)
{
    // Whole tenths, counted as integers: a quality stepped down by 0.1 in floating point drifts and never
    // meets 0.1 exactly.
    fnd::Data jpeg;
    // Tries 0.9 first and stops at the first picture that fits. If 0.7 is the first to fit,
    // `qualities` receives 9, 8, 7. When even 0.1 is too large, that smallest attempt is returned
    // all the same, so the result can exceed the limit.
    for (int tenths = 9; tenths >= 1; --tenths) {
        jpeg = image.jpegData(tenths / 10.0);
        if (qualities) qualities->push_back(tenths);
        if (jpeg.size() <= MaximumPictureBytes) break;
    }
    return jpeg;
}

// Sends the picture to one of two places. A profile picture goes straight to Twitter's API; any
// other goes to the image host, which receives a signed credentials request in its headers and can
// use it to check the user with Twitter.
void SHRTwitter::sendImage()
{
    SHRItem& shared = *item();
    // The presence of the custom value decides, not its content: even false selects the profile
    // update.
    const bool profileUpdate = !shared.customValueForKey("profile_update").isNull();
    auto origin = SHRServiceOrigin("Twitter", "API");
    auto credentials
        = apiURL(profileUpdate ? "/1/account/update_profile_image.json" : "/1/account/verify_credentials.json");
    auto upload = originURL("ImageHost", "/api/2/upload.xml");
    // The image host is required only for an ordinary picture, as a profile update never contacts
    // it.
    if (!origin || !credentials || !accessToken || !shared.image || (!profileUpdate && !upload)) {
        failSend(SHR::error(SHRLocalizedText("There was an error while sharing")));
        return;
    }
    const std::string realm = *origin + "/";
    OAMutableURLRequest echo(*credentials, consumer, accessToken, realm, signatureProvider);
    std::optional<OAMutableURLRequest> sent;
    if (profileUpdate) {
        sent = echo;
        sent->setHTTPMethod("POST");
    } else {
        // This request is never sent in this branch. Preparing it creates the signed Authorization
        // header that is copied into the upload below; without it that header would be empty.
        echo.prepare();
        sent.emplace(*upload, consumer, accessToken, realm, signatureProvider);
        sent->setHTTPMethod("POST");
        // Tells the image host which address the signature was made for, as the signature holds
        // for that address only.
        sent->setValue(credentials->absoluteString(), "X-Auth-Service-Provider");
        sent->setValue(
            echo.valueForHTTPHeaderField("Authorization").value_or(""), "X-Verify-Credentials-Authorization");
    }
    const fnd::Data jpeg = pictureForUpload(*shared.image);
    sent->setValue(std::string("multipart/form-data; boundary=") + Boundary, "Content-Type");
    fnd::Data body;
    // Each part opens with two hyphens and the boundary, and a blank line parts its headers from
    // its content. The boundary must match the one in the Content-Type header above.
    append(body, std::string("--") + Boundary + "\r\n");
    append(body,
        std::string("Content-Disposition: form-data; name=\"") + (profileUpdate ? "image" : "media")
            + "\"; filename=\"upload.jpg\"\r\n");
    append(body, "Content-Type: image/jpg\r\n\r\n");
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    append(body, "\r\n");
    // The image host also gets the status as a message, whereas a profile picture has no text.
    if (!profileUpdate) {
        append(body, std::string("--") + Boundary + "\r\n");
        append(body, "Content-Disposition: form-data; name=\"message\"\r\n\r\n");
        append(body, status());
        append(body, "\r\n");
    }
    // The two hyphens after the boundary mark the end of the whole body; without them a reader
    // would expect another part.
    append(body, std::string("--") + Boundary + "--\r\n");
    sent->setHTTPBody(std::move(body));
    fetch(
        std::move(*sent),
        [this](const OAServiceTicket& ticket, const fnd::Data& data) { sendImageTicketDidFinish(ticket, data); },
        [this](const OAServiceTicket& ticket, const fnd::Error* error) { sendImageTicketDidFail(ticket, error); });
}

// A plain text search that takes the first match: in "<url>abc</url>" the link starts at 5, the
// closing tag is found at 8, and the 3 characters between are returned. A missing tag gives none,
// an empty pair an empty string.
std::optional<std::string> SHRTwitter::imageHostLink(const std::string& body)
{
    const size_t open = body.find("<url>");
    if (open == std::string::npos) return std::nullopt;
    const size_t start = open + 5;
    const size_t close = body.find("</url>", start);
    if (close == std::string::npos) return std::nullopt;
    return body.substr(start, close - start);
}

void SHRTwitter::sendImageTicketDidFinish(const OAServiceTicket& ticket, const fnd::Data&)
{
    // A new profile picture is the whole share: there is no link to post.
    if (ticket.didSucceed && !item()->customValueForKey("profile_update").isNull()) {
        finishSend();
        return;
    }
    std::optional<std::string> link = ticket.didSucceed ? imageHostLink(ticket.body().value_or("")) : std::nullopt;
    // A reply without the picture's link posts nothing, and says so rather than leaving the share to spin.
    if (!link) {
        failSend(SHR::error(SHRLocalizedText("There was an error while sharing")));
        return;
    }
    // The link is stored in the status itself, so sendStatus posts it like any other text. The
    // share ends only when that second request does.
    setStatus(status() + " " + *link);
    sendStatus();
}

void SHRTwitter::sendImageTicketDidFail(const OAServiceTicket&, const fnd::Error* error)
{
    failSend(error ? *error : SHR::error(SHRLocalizedText("There was an error while sharing")));
}

void SHRTwitter::followMe()
{
    // The choice is cleared before the request, so sending the same item again does not follow a
    // second time.
    item()->setCustomValue(fnd::Value(), "followMe");
    auto url = apiURL("/1/friendships/create/" + OAURLEncodedString(configurationText("twitterUsername")) + ".json");
    if (!url || !accessToken) return;
    OAMutableURLRequest request(*url, consumer, accessToken, std::nullopt, nullptr);
    request.setHTTPMethod("POST");
    // Sent without callbacks: the share neither waits for the follow nor fails with it.
    OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(std::move(request), nullptr, nullptr)->start();
}

// Fetches the account's own profile, which sendUserInfoDidFinish stores under UserInfoKey.
void SHRTwitter::sendUserInfo()
{
    auto url = apiURL("/1/account/verify_credentials.json");
    if (!url || !accessToken) {
        failSend(SHR::error(SHRLocalizedText("There was an error while sharing")));
        return;
    }
    fetch(
        OAMutableURLRequest(*url, consumer, accessToken, std::nullopt, nullptr),
        [this](const OAServiceTicket& ticket, const fnd::Data& data) { sendUserInfoDidFinish(ticket, data); },
        [this](const OAServiceTicket& ticket, const fnd::Error* error) { sendUserInfoDidFail(ticket, error); });
}

void SHRTwitter::sendUserInfoDidFinish(const OAServiceTicket& ticket, const fnd::Data& data)
{
    if (!ticket.didSucceed) {
        handleUnsuccessfulTicket(ticket.body().value_or(""));
        return;
    }
    auto profile = JSONDecoder::decoder()->mutableObjectWithData(data);
    // A reply that cannot be decoded leaves the previously stored profile untouched, and the send
    // still finishes as a success.
    if (profile) {
        fnd::UserDefaults::standard().setObject(withNullsAsEmptyStrings(*profile), UserInfoKey);
        fnd::UserDefaults::standard().synchronize();
    }
    finishSend();
}

void SHRTwitter::sendUserInfoDidFail(const OAServiceTicket&, const fnd::Error* error)
{
    failSend(error ? *error : SHR::error(SHRLocalizedText("There was an error while sharing")));
}

// Searches the raw text instead of parsing it, so the reply must hold the key and value without a
// space between them. In {"error":"Not found"} the opening is found at 1, the text starts at 10
// and the next quote is at 19, which gives "Not found". Without a closing quote the rest of the
// body is taken.
std::string SHRTwitter::errorTextOfReply(const std::string& body)
{
    static const std::string opening = "\"error\":\"";
    const size_t found = body.find(opening);
    if (found == std::string::npos) return "Unknown Error";
    const size_t start = found + opening.size();
    const size_t end = body.find('"', start);
    return body.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void SHRTwitter::handleUnsuccessfulTicket(const std::string& body)
{
    const std::string text = errorTextOfReply(body);
    // These two replies concern the authentication and not the content, so the user is asked to
    // log in again instead of seeing an error. The match is on the exact text; another wording is
    // reported as an ordinary failure.
    if (text == "Invalid / used nonce" || text == "Could not authenticate with OAuth.") {
        sendDidFailShouldRelogin();
        return;
    }
    fnd::Value info = fnd::Value::dictionary();
    // The description key carries the service's own words as the error's message.
    info.set(fnd::NSLocalizedDescriptionKey, fnd::Value(text));
    failSend(fnd::Error("Twitter", 2, std::move(info)));
}

void SHRTwitter::finishSend()
{
    // The flag is set before the base class is told, so send() sees an ended share even when this
    // runs inside it.
    m_sendEnded = true;
    sendDidFinish();
}

// Failures found before any request goes out arrive here while send() is still running, and the
// flag then keeps it from reporting a start.
void SHRTwitter::failSend(const fnd::Error& error)
{
    m_sendEnded = true;
    sendDidFailWithError(error);
}

// An absent status reads as empty text here; validateItem looks at the custom value itself to tell
// the two apart.
std::string SHRTwitter::status() const
{
    const fnd::Value value = item()->customValueForKey("status");
    return value.isString() ? value.asString() : std::string();
}

void SHRTwitter::setStatus(const std::string& status)
{
    item()->setCustomValue(fnd::Value(status), "status");
}

} // namespace lumentra
