/*
 * Shares a link to Google Reader in up to three requests: login, token, then edit. send() looks
 * for "Auth" in m_session; without it, it sets m_sendAfterLogin and logs in with the stored
 * values, and loginFinished resumes the send through tryToSend. With a session it fetches a token,
 * which sendWithToken puts in the body of the share. A login from the form passes through the same
 * startLogin and loginRefusal, so it fills m_session as well.
 */
#include "share/services/accounts/SHRGoogleReader.h"

#include "foundation/Date.h"
#include "foundation/UserDefaults.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/ShareText.h"
#include "share/services/accounts/AccountForms.h"
#include "share/services/accounts/AccountReplies.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormController.h"

namespace lumentra {

namespace {

// A value that is not a string reads as empty, so callers can build their bodies without checking.
std::string configurationText(const std::string& key)
{
    const fnd::Value value = SHRConfiguration::sharedInstance().configurationValue(key);
    return value.isString() ? value.asString() : std::string();
}

} // namespace

std::string SHRGoogleReader::sharerTitle() const
{
    return "Google Reader";
}

bool SHRGoogleReader::isConfigured() const
{
    // Login and API calls go to separately configured origins, and a share needs both.
    return origin("GoogleReader", "Login").has_value() && origin("GoogleReader", "API").has_value();
}

std::vector<SHRFormFieldSettings> SHRGoogleReader::authorizationFormFields() const
{
    return {
        SHRFormFieldSettings::label(SHRLocalizedText("Email"), "email", SHRFormFieldTypeTextNoCorrect, ""),
        SHRFormFieldSettings::label(SHRLocalizedText("Password"), "password", SHRFormFieldTypePassword, ""),
    };
}

std::optional<std::string> SHRGoogleReader::authorizationFormCaption() const
{
    return SHRLocalizedText("Create a free account at %@", { "Google.com/reader" });
}

std::optional<std::vector<SHRFormFieldSettings>> SHRGoogleReader::shareFormFieldsForType(int32_t type)
{
    if (type != SHRShareTypeURL) return std::nullopt;
    return std::vector<SHRFormFieldSettings> {
        SHRFormFieldSettings::label(SHRLocalizedText("Note"), "text", SHRFormFieldTypeText, item()->text.value_or("")),
        SHRFormFieldSettings::label(SHRLocalizedText("Public"), "share", SHRFormFieldTypeCheckbox, "0"),
    };
}

void SHRGoogleReader::shareFormSave(SHRFormController& form)
{
    SHRAccountSharer::shareFormSave(form);
    auto values = form.formValues();
    // Stored so that a later automatic share can repeat the choice without a form. Only "1" counts
    // as public; a missing field stores false.
    fnd::UserDefaults::standard().setBool(values["share"] == "1", sharerId() + "_isPublic");
}

std::shared_ptr<SHRRequest> SHRGoogleReader::startLogin(
    const std::map<std::string, std::string>& values, SHRRequest::Callback done)
{
    std::optional<std::string> login = origin("GoogleReader", "Login");
    auto url = login ? fnd::URL::withString(*login + "/accounts/ClientLogin") : std::nullopt;
    if (!url) return nullptr;
    // A field absent from the values is sent as empty text instead of stopping the login.
    auto value = [&](const char* key) {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    return SHRRequest::create(*url, SHRGoogleReaderLoginBody(configurationText("appName"), value("email"), value("password")),
        std::move(done), "POST", true);
}

std::optional<std::string> SHRGoogleReader::loginRefusal(SHRRequest& reply)
{
    // Replaces the whole session, so a refused or empty reply also drops an earlier "Auth" and the
    // next send logs in again. The presence of "Auth", not the status, decides whether the login
    // passed.
    m_session = SHRGoogleReaderSessionFromReply(reply.getResult().value_or(""));
    if (m_session.count("Auth")) return std::nullopt;
    return SHRGoogleReaderLoginErrorMessage(m_session);
}

void SHRGoogleReader::loginFinished(SHRRequest& reply)
{
    // With no send waiting, the login came from the form, and the base class saves that form or
    // shows the alert.
    if (!m_sendAfterLogin) {
        SHRAccountSharer::loginFinished(reply);
        return;
    }
    // A login made for a waiting send: the send goes on, or fails with the service's word.
    const std::optional<std::string> refusal = loginRefusal(reply);
    if (!refusal) {
        // m_sendAfterLogin stays set here: the resumed send() takes it as the sign that
        // sendDidStart was already called, and clears it.
        tryToSend();
    } else {
        // Cleared so that a later login from the form takes the ordinary path through the base
        // class.
        m_sendAfterLogin = false;
        failSend(*refusal, true);
    }
    authDidFinish(!refusal);
}

bool SHRGoogleReader::send()
{
    if (!validateItem() || item()->shareType != SHRShareTypeURL) return false;
    std::optional<std::string> api = origin("GoogleReader", "API");
    if (!api) return false;
    if (!m_session.count("Auth")) {
        // Set before the login starts, since loginFinished reads it to tell this login from one
        // made by the form.
        m_sendAfterLogin = true;
        sendDidStart();
        std::shared_ptr<SHRRequest> login
            = startLogin({ { "email", authValue("email") }, { "password", authValue("password") } },
                whileAlive([this](SHRRequest& reply) { loginFinished(reply); }));
        setRequest(login);
        // True means only that the login is under way; the share is settled later, in
        // loginFinished or the callbacks after it.
        return login != nullptr;
    }
    // Sending was reported when the login for it started.
    const bool reported = std::exchange(m_sendAfterLogin, false);
    // The cast cuts the time to whole seconds: 1300000000.7 gives ck=1300000000.
    const std::string address
        = *api + "/reader/api/0/token?ck=" + std::to_string(static_cast<long long>(fnd::Date::now().timeIntervalSince1970()));
    // Used by both branches below, so the token reply is judged alike whether or not a login came
    // first.
    auto tokenFinished = [this](SHRRequest& reply) {
        if (reply.success())
            sendWithToken(reply.getResult().value_or(""));
        else
            failSend("There was a problem authenticating your account.");
    };
    // startSend would call sendDidStart a second time, so a send already announced builds its
    // request directly.
    if (reported) {
        std::optional<fnd::URL> url = fnd::URL::withString(address);
        if (!url) return false;
        setRequest(SHRRequest::create(
            *url, std::nullopt, whileAlive(tokenFinished), "GET", true, SHRGoogleReaderSignedHeaders(m_session)));
        return true;
    }
    return startSend(address, std::nullopt, "GET", SHRGoogleReaderSignedHeaders(m_session), tokenFinished);
}

// Last step of the share, run from the token reply's callback. send() has returned by then, so a
// failure here can be told only through failSend.
void SHRGoogleReader::sendWithToken(const std::string& token)
{
    std::optional<std::string> api = origin("GoogleReader", "API");
    auto url = api ? fnd::URL::withString(*api + "/reader/api/0/item/edit") : std::nullopt;
    if (!url) {
        failSend("There was a problem saving your note.");
        return;
    }
    // An automatic share reads the choice stored by shareFormSave; otherwise the switch on the
    // item decides.
    const bool share = shouldAutoShare() ? fnd::UserDefaults::standard().boolForKey(sharerId() + "_isPublic")
                                         : item()->customBoolForSwitchKey("share");
    setRequest(SHRRequest::create(*url,
        SHRGoogleReaderShareBody(token, *item(), configurationText("appName"), configurationText("appURL"), share),
        whileAlive([this](SHRRequest& reply) {
            if (reply.success())
                sendDidFinish();
            else
                failSend("There was a problem saving your note.");
        }),
        "POST", true, SHRGoogleReaderSignedHeaders(m_session)));
}

} // namespace lumentra
