/*
 * Shares an image on Flickr as a chain of calls over one request object. Each call is tagged with
 * a step, and didCompleteWithResponse reads the tag to choose what follows. send checks the token
 * unless the user name is already known, then the photo is uploaded and added to the chosen groups
 * one after another. A login fetches a token and starts the share again. The chain ends in
 * finishShare or failShare; the group list for the form's picker comes through the same request.
 */
#include "share/services/flickr/SHRFlickr.h"

#include <utility>

#include "foundation/Text.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ShareText.h"
#include "share/services/flickr/QFXMLMapper.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "ui/presentation/AlertView.h"
#include "web/WebCookies.h"

namespace lumentra {

namespace {

// The steps a call is tagged with, compared by identity.
const char* const kCheckTokenStep = "kCheckTokenStep";
const char* const kGetAuthTokenStep = "kGetAuthTokenStep";
const char* const kUploadImageStep = "kUploadImageStep";
const char* const kGetGroupsStep = "kGetGroupsStep";
const char* const kPutInGroupsStep = "kPutInGroupsStep";

// In seconds, as the request's setter takes it.
constexpr double kRequestTimeout = 60.0;

std::string configurationText(const char* key)
{
    fnd::Value value = SHRConfiguration::sharedInstance().configurationValue(key);
    return value.isString() ? value.asString() : std::string();
}

// Takes null and values that are no dictionary, so lookups can be nested without a test at each
// level: a missing "auth" simply makes its "user" null too.
const fnd::Value* childElement(const fnd::Value* element, const char* key)
{
    return element && element->isDictionary() ? element->find(key) : nullptr;
}

// Attributes are plain strings in the mapped reply, while child elements are dictionaries; for the
// latter this returns an empty text, and textContent is the one to use.
std::string groupAttribute(const fnd::Value* element, const char* key)
{
    const fnd::Value* value = childElement(element, key);
    return value && value->isString() ? value->asString() : std::string();
}

// The pointer form of any_cast gives null instead of throwing when the session info is empty or of
// another type, and null matches no step.
const char* stepOf(const QFFlickrAPIRequest& request)
{
    const char* const* step = std::any_cast<const char*>(&request.sessionInfo());
    return step ? *step : nullptr;
}

} // namespace

SHRFlickr::SHRFlickr()
    : SHRSharer("SHRFlickr")
{
}

SHRFlickr::~SHRFlickr()
{
    // The request holds a bare pointer to this sharer and is itself shared, so it may live longer.
    // The pointer is cleared before the call is ended.
    if (m_flickrRequest) {
        m_flickrRequest->setDelegate(nullptr);
        m_flickrRequest->cancel();
    }
}

bool SHRFlickr::isConfigured() const
{
    return SHRServiceOrigin("Flickr", "REST") && SHRServiceOrigin("Flickr", "Upload")
        && SHRServiceOrigin("Flickr", "Auth") && !configurationText("flickrConsumerKey").empty();
}

// Made on first use: the keys are read from the configuration once, and a token stored by an
// earlier login is taken over here.
const std::shared_ptr<QFFlickrAPIContext>& SHRFlickr::flickrContext()
{
    if (!m_flickrContext) {
        m_flickrContext = std::make_shared<QFFlickrAPIContext>(
            configurationText("flickrConsumerKey"), configurationText("flickrSecretKey"));
        if (auto token = SHRCredentials::getAuthValueForKey(SHRFlickrAuthTokenKey, sharerId()))
            m_flickrContext->setAuthToken(*token);
    }
    return m_flickrContext;
}

// One request serves every step. As it runs one call at a time, a step has to be over before the
// next can start.
const std::shared_ptr<QFFlickrAPIRequest>& SHRFlickr::flickrRequest()
{
    if (!m_flickrRequest) {
        m_flickrRequest = std::make_shared<QFFlickrAPIRequest>(flickrContext());
        m_flickrRequest->setDelegate(this);
        m_flickrRequest->setRequestTimeoutInterval(kRequestTimeout);
    }
    return m_flickrRequest;
}

// Tells only that a token is at hand. Whether the service still accepts it shows in the check that
// send makes.
bool SHRFlickr::isAuthorized()
{
    return !flickrContext()->authToken().empty();
}

void SHRFlickr::authorizationFormShow()
{
    const std::string url = flickrContext()->loginURLFromFrobDictionary(nullptr, QFFlickrWritePermission);
    // shared_from_this needs the sharer to be owned by a shared pointer already; otherwise it
    // throws.
    auto self = std::dynamic_pointer_cast<SHROAuthViewDelegate>(shared_from_this());
    SHR::currentHelper().showViewController(SHROAuthView::create(url, self));
}

std::string SHRFlickr::authorizeCallbackURL() const
{
    return configurationText("flickrCallbackUrl");
}

std::optional<std::vector<SHRFormFieldSettings>> SHRFlickr::shareFormFieldsForType(int32_t type)
{
    if (type != SHRShareTypeImage) return SHRSharer::shareFormFieldsForType(type);
    // The list of groups starts out empty. This sharer is the field's option provider and fetches
    // the names when the picker asks for them.
    fnd::Value groups = fnd::Value::dictionary(
        { { "title", SHRLocalizedText("Flickr Groups") }, { "curIndexes", "-1" }, { "itemsList", fnd::Value::array() },
            { "static", fnd::Value::boolean(false) }, { "allowMultiple", fnd::Value::boolean(true) } });
    SHRFormFieldSettings postGroup = SHRFormFieldSettings::label(SHRLocalizedText("Post To Groups"), "postgroup",
        SHRFormFieldTypeOptionPicker, SHRLocalizedText("Select Group"), groups);
    postGroup.optionProvider = std::dynamic_pointer_cast<SHRFormOptionControllerOptionProvider>(shared_from_this());
    // The keys are a contract with the rest of the class: upload reads "description" and the three
    // "is_" values, send looks for "is_public", and postToNextGroup takes the group names from
    // "postgroup".
    return std::vector<SHRFormFieldSettings> {
        SHRFormFieldSettings::label(SHRLocalizedText("Title"), "title", SHRFormFieldTypeText, std::nullopt),
        SHRFormFieldSettings::label(SHRLocalizedText("Description"), "description", SHRFormFieldTypeText, std::nullopt),
        SHRFormFieldSettings::label(SHRLocalizedText("Tag (space) Tag"), "tags", SHRFormFieldTypeText, std::nullopt),
        SHRFormFieldSettings::label(SHRLocalizedText("Is Public"), "is_public", SHRFormFieldTypeCheckbox, "1"),
        SHRFormFieldSettings::label(SHRLocalizedText("Is Friend"), "is_friend", SHRFormFieldTypeCheckbox, "1"),
        SHRFormFieldSettings::label(SHRLocalizedText("Is Family"), "is_family", SHRFormFieldTypeCheckbox, "1"),
        postGroup,
    };
}

bool SHRFlickr::call(const char* step, const std::string& method, const QFFlickrArguments& arguments, bool post)
{
    const std::shared_ptr<QFFlickrAPIRequest>& request = flickrRequest();
    // The tag goes on before the call starts, because the reply is recognised by it. A false
    // result means that no delegate message will follow, so a caller that has to report an outcome
    // must do so itself.
    request->setSessionInfo(step);
    return post ? request->callAPIMethodWithPOST(method, arguments) : request->callAPIMethodWithGET(method, arguments);
}

bool SHRFlickr::send()
{
    // Without this form value nothing is started and no one is told; false is the only sign.
    if (item()->customValueForKey("is_public").isNull()) return false;
    // A known name means that the service has confirmed the token to this sharer, by checkToken or
    // getToken, so the extra round trip is left out. logout clears the name and so brings the
    // check back.
    if (!m_flickrUserName.empty()) {
        upload();
        return true;
    }
    SHRActivityIndicator::currentIndicator().displayActivity(SHRLocalizedText("Logging In..."));
    if (!call(kCheckTokenStep, "flickr.auth.checkToken", {}))
        failShare(SHR::error(SHRLocalizedText("There was an error while sharing")));
    // True even if the call was refused, since failShare has then already told the delegate.
    return true;
}

void SHRFlickr::upload()
{
    sendDidStart();
    const std::shared_ptr<SHRItem>& shared = item();
    // A missing image gives empty data, which the test below turns into a failure before anything
    // is sent.
    std::vector<uint8_t> jpeg = shared->image ? shared->image->jpegData(0.9) : std::vector<uint8_t>();
    const std::string title = shared->title.value_or("");
    auto text = [&](const char* key) {
        fnd::Value value = shared->customValueForKey(key);
        return value.isString() ? value.asString() : std::string();
    };
    // The service gets "photo" for an empty title, but the upload's file name is given the title
    // itself, and an empty one is replaced there by a new UUID.
    QFFlickrArguments arguments { { "title", title.empty() ? std::string("photo") : title },
        { "description", text("description") }, { "tags", shared->tags.value_or("") },
        { "is_public", text("is_public") }, { "is_friend", text("is_friend") }, { "is_family", text("is_family") } };
    const std::shared_ptr<QFFlickrAPIRequest>& request = flickrRequest();
    request->setSessionInfo(kUploadImageStep);
    // The order matters: empty data skips the upload, and otherwise the bytes are moved into the
    // stream. A refused upload sends no delegate message, so both cases are reported here.
    if (jpeg.empty()
        || !request->uploadImageStream(fnd::InputStream::withData(std::move(jpeg)), title, "image/jpeg", arguments))
        failShare(SHR::error(SHRLocalizedText("There was an error while sharing")));
}

// Handles one name per call and is entered again by each reply. With "A,B" chosen, index 0 adds A,
// A's reply adds B at index 1, and B's reply finds index 2 past the end and finishes the share.
void SHRFlickr::postToNextGroup()
{
    fnd::Value chosen = item()->customValueForKey("postgroup");
    // Without a fetched group list or a choice there is nothing to add, and the share is complete
    // with the upload.
    if (!m_fullOptionsData.isArray() || !chosen.isString()) {
        finishShare();
        return;
    }
    std::vector<std::string> names = fnd::split(chosen.asString(), ",");
    if (m_postGroupCurIndex >= names.size()) {
        finishShare();
        return;
    }
    // The index moves on before the call, so the reply finds the next name waiting.
    const std::string& name = names[m_postGroupCurIndex++];
    // The form yields names but the service wants ids, so the name is looked up in the list kept
    // from the picker's fetch.
    for (const fnd::Value& group : m_fullOptionsData.asArray()) {
        if (groupAttribute(&group, "name") != name) continue;
        const std::string nsid = groupAttribute(&group, "nsid");
        if (nsid.empty()) break;
        if (!call(kPutInGroupsStep, "flickr.groups.pools.add",
                { { "photo_id", m_postedPhotoID }, { "group_id", nsid } }, true))
            break;
        // The share stays open here: the reply to this call decides how it goes on.
        return;
    }
    finishShare();
}

void SHRFlickr::finishShare()
{
    sendDidFinish();
}

void SHRFlickr::setAndStoreFlickrAuthToken(const std::string& token)
{
    // An empty token, as from a reply without one, counts as a logout and is never stored.
    if (token.empty()) {
        logout();
        return;
    }
    // The context serves the calls of this sharer; the stored copy is what flickrContext reads
    // when a later sharer builds its own.
    flickrContext()->setAuthToken(token);
    SHRCredentials::setAuthValue(token, SHRFlickrAuthTokenKey, sharerId());
}

void SHRFlickr::logout()
{
    SHRCredentials::removeAuthValueForKey(SHRFlickrAuthTokenKey, sharerId());
    // The member is tested directly, as flickrContext() would build a context just to empty it.
    // One built later finds no stored token, since that has been removed above.
    if (m_flickrContext) m_flickrContext->setAuthToken("");
    m_flickrUserName.clear();
    // The token and the web login are separate: without this the login page could still know the
    // earlier user by its cookies.
    if (auto origin = SHRServiceOrigin("Flickr", "Auth")) web::deleteCookiesForURL(*origin + "/services/auth/");
}

void SHRFlickr::tokenAuthorizeView(SHROAuthView&, bool success,
    const std::optional<std::map<std::string, std::string>>& queryParams, const std::optional<fnd::Error>& error)
{
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
    if (success) {
        // Stays empty when the callback carries no "frob"; the call is made all the same and its
        // outcome decides.
        std::string frob;
        if (queryParams) {
            auto found = queryParams->find("frob");
            if (found != queryParams->end()) frob = found->second;
        }
        SHRActivityIndicator::currentIndicator().displayActivity(SHRLocalizedText("Logging In..."));
        // The login view has gone: the flow keeps the sharer while the token is fetched and the share goes on.
        shareGoesOn();
        if (!call(kGetAuthTokenStep, "flickr.auth.getToken", { { "frob", frob } }))
            failShare(SHR::error(SHRLocalizedText("There was an error while authorizing")));
    } else {
        ui::AlertView::create(SHRLocalizedText("Authorize Error"),
            error ? error->localizedDescription() : SHRLocalizedText("There was an error while authorizing"), {},
            SHRLocalizedText("Close"), {})
            ->show();
    }
    // Reports the login page's result without waiting for the reply to getToken, which is handled
    // in didCompleteWithResponse.
    authDidFinish(success);
}

void SHRFlickr::tokenAuthorizeCancelledView(SHROAuthView&)
{
    // Giving up is no error, so unlike a failed login it shows no alert.
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
    authDidFinish(false);
}

void SHRFlickr::optionControllerEnumerateOptions(SHRFormOptionController& picker)
{
    // A bare pointer, so the picker has to cancel before it goes away. It is cleared once the list
    // arrives, on a cancel and on a failure.
    m_curOptionController = &picker;
    call(kGetGroupsStep, "flickr.groups.pools.getGroups", {});
}

void SHRFlickr::optionControllerCancelEnumerateOptions(SHRFormOptionController&)
{
    m_curOptionController = nullptr;
    // The member is used directly so that no request is made merely to be cancelled. A cancelled
    // call sends no message, so the picker hears nothing more.
    if (m_flickrRequest) m_flickrRequest->cancel();
}

void SHRFlickr::didCompleteWithResponse(QFFlickrAPIRequest& request, const fnd::Value& response)
{
    // Finishing or restarting the share may make the last owner let go of the sharer; this
    // reference keeps it alive to the end of the method.
    auto keep = shared_from_this();
    // Read before anything else, because the branches below start calls that put a new tag on the
    // same request.
    const char* step = stepOf(request);
    if (step == kGetGroupsStep) {
        const fnd::Value* groups = childElement(&response, "groups");
        const fnd::Value* list = groups && groups->isDictionary() ? childElement(groups, "group") : nullptr;
        // Cleared before the picker is called, so that a new request for options made from within
        // that call is not wiped out afterwards.
        SHRFormOptionController* picker = std::exchange(m_curOptionController, nullptr);
        if (list && list->isArray()) {
            // The whole entries are kept because postToNextGroup needs each group's "nsid", while
            // the picker gets the names alone.
            m_fullOptionsData = *list;
            std::vector<std::string> names;
            for (const fnd::Value& group : list->asArray()) names.push_back(groupAttribute(&group, "name"));
            if (picker) picker->optionsEnumerated(std::move(names));
        } else if (picker) {
            picker->optionsEnumerationFailedWithError(
                fnd::Error(QFFlickrAPIRequestErrorDomain, QFFlickrAPIRequestFaultyReplyError));
        }
    } else if (step == kPutInGroupsStep) {
        postToNextGroup();
    } else if (step == kUploadImageStep) {
        // The id is the text of the "photoid" element. Without that element an empty value is
        // passed, which gives an empty id.
        m_postedPhotoID
            = textContent(childElement(&response, "photoid") ? *childElement(&response, "photoid") : fnd::Value());
        // The sharer may have shared before, so the walk through the groups starts from the first
        // again.
        m_postGroupCurIndex = 0;
        postToNextGroup();
    } else if (step == kGetAuthTokenStep) {
        SHRActivityIndicator::currentIndicator().hide();
        const fnd::Value* auth = childElement(&response, "auth");
        const fnd::Value* token = childElement(auth, "token");
        // The token is stored before the name is set: an empty token leads to logout, which clears
        // the name. The token is an element's text, the user name an attribute.
        setAndStoreFlickrAuthToken(token ? textContent(*token) : std::string());
        m_flickrUserName = groupAttribute(childElement(auth, "user"), "username");
        // The share starts again, authorized now.
        share();
    } else if (step == kCheckTokenStep) {
        SHRActivityIndicator::currentIndicator().hide();
        m_flickrUserName = groupAttribute(childElement(childElement(&response, "auth"), "user"), "username");
        // Goes straight to the upload, as send has already accepted the item before asking for
        // this check.
        upload();
    }
}

void SHRFlickr::didFailWithError(QFFlickrAPIRequest& request, const fnd::Error& error)
{
    // failShare tells the delegate, which may release the sharer in response.
    auto keep = shared_from_this();
    // A token the service no longer knows is dropped: the next share asks for the login again.
    if (stepOf(request) == kCheckTokenStep) logout();
    failShare(error);
}

// Told to the share delegate alone, without the base's failure report and notification.
void SHRFlickr::failShare(const fnd::Error& error)
{
    SHRActivityIndicator::currentIndicator().hide();
    // A failure ends the wait for groups as well, so no pointer to a picker stays behind.
    m_curOptionController = nullptr;
    // Held as a shared pointer for the length of the call, so the delegate survives even if its
    // owner drops it meanwhile.
    if (std::shared_ptr<SHRSharerDelegate> delegate = shareDelegate())
        delegate->sharerFailedWithError(*this, error, false);
    shareCameToRest();
}

} // namespace lumentra
