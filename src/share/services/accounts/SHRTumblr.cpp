/*
 * Posts links, text and images to Tumblr through one write address. The email and password go into
 * the body of each request, so startLogin serves only to check the form's values before they are
 * stored. send() picks the body by share type, a form body for links and text or a photo body with
 * its own content type for images. Both kinds end in postFinished, which turns the status into
 * success, a new login or a message.
 */
#include "share/services/accounts/SHRTumblr.h"

#include "share/core/SHRConfiguration.h"
#include "share/core/ShareText.h"
#include "share/services/accounts/AccountForms.h"

namespace lumentra {

namespace {

// Empty text counts as no name, just like a value that is not a string, so the body builders get
// either a name with text in it or nothing.
std::optional<std::string> appName()
{
    const fnd::Value name = SHRConfiguration::sharedInstance().configurationValue("appName");
    if (!name.isString() || name.asString().empty()) return std::nullopt;
    return name.asString();
}

} // namespace

std::string SHRTumblr::sharerTitle() const
{
    return "Tumblr";
}

bool SHRTumblr::isConfigured() const
{
    return origin("Tumblr", "API").has_value();
}

std::vector<SHRFormFieldSettings> SHRTumblr::authorizationFormFields() const
{
    return {
        SHRFormFieldSettings::label(SHRLocalizedText("Email"), "email", SHRFormFieldTypeTextNoCorrect, ""),
        SHRFormFieldSettings::label(SHRLocalizedText("Password"), "password", SHRFormFieldTypePassword, ""),
    };
}

std::optional<std::string> SHRTumblr::authorizationFormCaption() const
{
    return SHRLocalizedText("Create a free account at %@", { "Tumblr.com" });
}

std::optional<std::vector<SHRFormFieldSettings>> SHRTumblr::shareFormFieldsForType(int32_t type)
{
    const SHRItem& shared = *item();
    std::vector<SHRFormFieldSettings> fields;
    // The type decides only the first field, a caption for an image or a title for a link or text;
    // any other type gets no form. The fields added after this choice are common to the accepted
    // types.
    if (type == SHRShareTypeImage)
        fields.push_back(SHRFormFieldSettings::label(SHRLocalizedText("Caption"), "caption", SHRFormFieldTypeText, ""));
    else if (type == SHRShareTypeURL || type == SHRShareTypeText)
        fields.push_back(
            SHRFormFieldSettings::label(SHRLocalizedText("Title"), "title", SHRFormFieldTypeText, shared.title.value_or("")));
    else
        return std::nullopt;
    fields.push_back(
        SHRFormFieldSettings::label(SHRLocalizedText("Tag,Tag"), "tags", SHRFormFieldTypeText, shared.tags.value_or("")));
    fields.push_back(SHRFormFieldSettings::label(SHRLocalizedText("Slug"), "slug", SHRFormFieldTypeText, ""));
    fields.push_back(SHRFormFieldSettings::label(SHRLocalizedText("Private"), "private", SHRFormFieldTypeCheckbox, "0"));
    fields.push_back(
        SHRFormFieldSettings::label(SHRLocalizedText("Send to Twitter"), "twitter", SHRFormFieldTypeCheckbox, "0"));
    return fields;
}

std::shared_ptr<SHRRequest> SHRTumblr::startLogin(const std::map<std::string, std::string>& values, SHRRequest::Callback done)
{
    std::optional<std::string> api = origin("Tumblr", "API");
    auto url = api ? fnd::URL::withString(*api + "/api/authenticate") : std::nullopt;
    if (!url) return nullptr;
    auto value = [&](const char* key) {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    // Encoded one by one, since a bare & in a password would start a new field in the body.
    return SHRRequest::create(*url, "email=" + SHRPercentEncode(value("email")) + "&password=" + SHRPercentEncode(value("password")),
        std::move(done), "POST", true);
}

std::optional<std::string> SHRTumblr::loginRefusal(SHRRequest& reply)
{
    if (reply.success()) return std::nullopt;
    // Without a response statusOf gives an empty optional, which is unequal to 403, so a lost
    // connection gets the general message.
    if (statusOf(reply) == 403) return "Invalid email or password.";
    return "The service encountered an error. Please try again later.";
}

// Ends a send begun by either branch of send(). Only 403 asks for a new login, being the status
// read as refused credentials; a missing status matches neither 403 nor 500 and gets the last
// message.
void SHRTumblr::postFinished(SHRRequest& reply)
{
    const std::optional<int> status = statusOf(reply);
    if (reply.success())
        sendDidFinish();
    else if (status == 403)
        failSend("Invalid email or password.", true);
    else if (status == 500)
        failSend("The service encountered an error. Please try again later.");
    else
        failSend("There was an error sending your post to Tumblr.");
}

bool SHRTumblr::send()
{
    if (!validateItem()) return false;
    std::optional<std::string> api = origin("Tumblr", "API");
    if (!api) return false;
    const SHRItem& shared = *item();
    const std::string email = authValue("email");
    const std::string password = authValue("password");
    // Captures a bare this, which holds because startSend wraps the callback in whileAlive.
    auto finished = [this](SHRRequest& reply) { postFinished(reply); };
    if (shared.shareType == SHRShareTypeURL || shared.shareType == SHRShareTypeText)
        return startSend(*api + "/api/write", SHRTumblrFormBody(email, password, appName(), shared), "POST", {}, finished);
    // The image is tested before it is dereferenced below; an image share without one returns
    // false with nothing started.
    if (shared.shareType != SHRShareTypeImage || !shared.image) return false;
    const std::vector<uint8_t> jpeg = shared.image->jpegData(0.9);
    const fnd::Data body = SHRTumblrPhotoBody(email, password, appName(), shared, fnd::Data(jpeg.begin(), jpeg.end()));
    // Building the string from two iterators keeps the full length, zero bytes in the JPEG
    // included, where a C string would stop at the first. The content type comes from the photo
    // helpers too and must go with this body, as the form branch passes no headers.
    return startSend(*api + "/api/write", std::string(body.begin(), body.end()), "POST",
        { { "Content-Type", SHRTumblrPhotoContentType() } }, finished);
}

} // namespace lumentra
