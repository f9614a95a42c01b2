/*
 * Takes an item through login, sending and outcome over one Facebook session shared by the
 * process. promptAuthorization parks the item in the user defaults and its picture in a file;
 * fbDidLogin takes both back and shares again. send starts a dialog or a request with this object
 * as delegate: awaitOutcome arms a flag, the first final callback clears it through takeOutcome,
 * and later ones are dropped. The token lives both in the session and in the defaults, and the two
 * copies have to be kept in step.
 */
#include "share/services/facebook/SHRFacebook.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLError.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/ShareText.h"
#include "share/services/facebook/client/FBDialog.h"
#include "share/services/facebook/client/FBRequest.h"
#include "share/services/facebook/client/Facebook.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "ui/controls/NavigationBar.h"
#include "ui/presentation/AlertView.h"
#include "util/json/JSONText.h"

namespace lumentra {

namespace {

// A missing value and one that is no string both read as "", so callers test for emptiness alone.
std::string configurationText(const char* key)
{
    const fnd::Value value = SHRConfiguration::sharedInstance().configurationValue(key);
    return value.isString() ? value.asString() : "";
}

std::string storedImagesFolder()
{
    return fnd::AppHome::cachesPath() + "/" + SHRFacebook::kStoredImagesFolder;
}

// A path storedImagePath made: a plain file name right inside the folder.
bool isStoredImagePath(const std::string& path)
{
    // The path comes back out of the user defaults, so what follows the folder is held to one
    // plain file name: "img-5-7" passes, while "", ".." and "a/b" do not.
    const std::string folder = storedImagesFolder() + "/";
    if (!fnd::hasPrefix(path, folder)) return false;
    const std::string name = path.substr(folder.size());
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// Deletes the picture file a stored item names under "imagePath". A value that is no dictionary,
// lacks that string or points outside the folder is left alone, and a failed removal is ignored.
void removeStoredImageOf(const fnd::Value& storedItem)
{
    if (!storedItem.isDictionary()) return;
    const auto& dictionary = storedItem.asDictionary();
    auto path = dictionary.find("imagePath");
    if (path == dictionary.end() || !path->second.isString() || !isStoredImagePath(path->second.asString())) return;
    std::error_code ignored;
    std::filesystem::remove(path->second.asString(), ignored);
}

} // namespace

SHRFacebook::SHRFacebook(std::string className)
    : SHRSharer(std::move(className))
{
}

// The session outlives this sharer. Each pointer is compared before it is cleared, so a delegate
// that a newer sharer has set in the meantime stays in place.
SHRFacebook::~SHRFacebook()
{
    Facebook& session = facebook();
    if (session.sessionDelegate() == this) session.setSessionDelegate(nullptr);
    if (session.fbDialog() && session.fbDialog()->delegate() == this) session.fbDialog()->setDelegate(nullptr);
    for (const auto& request : session.requests())
        if (request->delegate() == this) request->setDelegate(nullptr);
}

Facebook& SHRFacebook::facebook()
{
    // The lock covers the making of the session, so two first callers cannot create two. It is
    // released on return and does not guard what callers then do with the session.
    static std::mutex lock;
    std::lock_guard guard(lock);
    // Never freed: logins and requests reach it until the process ends.
    static Facebook* session = nullptr;
    if (!session) {
        const std::string suffix = configurationText("facebookLocalAppId");
        session = new Facebook(configurationText("facebookAppId"),
            suffix.empty() ? std::nullopt : std::optional<std::string>(suffix), nullptr);
    }
    return *session;
}

// Both copies have to go: isAuthorized accepts a session that is still valid, and otherwise
// reloads the token from the defaults. Clearing one alone would leave the old login working.
void SHRFacebook::flushAccessToken()
{
    Facebook& session = facebook();
    session.setAccessToken(std::nullopt);
    session.setExpirationDate(std::nullopt);
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.removeObject(kAccessTokenKey);
    defaults.removeObject(kExpiryDateKey);
    defaults.removeObject(kUserInfoKey);
    defaults.synchronize();
}

// The name joins the time in seconds and a random number, as in "img-1300000000-42", so pictures
// stored within one second still get different names in practice. An error from making the folder
// is not looked at; the result of the write decides between the path and "".
std::string SHRFacebook::storedImagePath(const gfx::ImageRef& image)
{
    if (!image) return "";
    const std::string folder = storedImagesFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = folder + "/img-" + std::to_string(int(std::time(nullptr))) + "-"
        + std::to_string(int(static_cast<int32_t>(random())));
    return fnd::writeFileAtomically(path, image->pngData()) ? path : "";
}

// Works once per file: the picture is loaded first and its file is then removed, even when loading
// gave null.
gfx::ImageRef SHRFacebook::storedImage(const std::string& path)
{
    if (!isStoredImagePath(path)) return nullptr;
    gfx::ImageRef image = gfx::Image::contentsOfFile(path);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return image;
}

// Missing configuration values still leave well-formed JSON: with neither name nor address, and
// "Get" untranslated, it reads {"name":"Get ","link":""}.
std::string SHRFacebook::actionsJSON()
{
    std::string json = "{\"name\":";
    json::appendQuoted(json, SHRLocalizedText("Get") + " " + configurationText("appName"));
    json += ",\"link\":";
    json::appendQuoted(json, configurationText("appURL"));
    json += "}";
    return json;
}

bool SHRFacebook::handleOpenURL(const std::string& url)
{
    return facebook().handleOpenURL(url);
}

bool SHRFacebook::isConfigured() const
{
    return !Facebook::graphBaseURL().empty() && !Facebook::dialogBaseURL().empty();
}

void SHRFacebook::logout()
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    // Done before the key is removed, because the stored item holds the path by which the
    // picture's file is found.
    removeStoredImageOf(defaults.objectForKey(kStoredItemKey));
    defaults.removeObject(kStoredItemKey);
    flushAccessToken();
    facebook().logout();
}

// A session valid in memory answers at once. Otherwise the token and expiry are read back from the
// defaults into the session, which then judges them; a value of the wrong type counts as missing
// and clears the session's copy.
bool SHRFacebook::isAuthorized()
{
    Facebook& session = facebook();
    if (session.isSessionValid()) return true;
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    const fnd::Value token = defaults.objectForKey(kAccessTokenKey);
    const fnd::Value expiry = defaults.objectForKey(kExpiryDateKey);
    session.setAccessToken(token.isString() ? std::optional<std::string>(token.asString()) : std::nullopt);
    session.setExpirationDate(
        expiry.isDate() ? std::optional<fnd::Date>(fnd::Date { expiry.asDate() }) : std::nullopt);
    return session.isSessionValid();
}

void SHRFacebook::storeItemForLogin(fnd::Value dictionary)
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    // An earlier login that was left keeps no picture behind.
    removeStoredImageOf(defaults.objectForKey(kStoredItemKey));
    defaults.setObject(dictionary, kStoredItemKey);
    // Written out at once, so the item can still be found if the process ends before the login is
    // answered.
    defaults.synchronize();
}

// Stores the item first, then sets the delegate and m_loggingIn, and calls authorize last. An
// answer that comes quickly thus finds everything in place; fbDidLogin and fbDidNotLogin do
// nothing while m_loggingIn is false.
void SHRFacebook::promptAuthorization()
{
    const std::shared_ptr<SHRItem> shared = item();
    fnd::Value dictionary = shared->dictionaryRepresentation();
    if (shared->image) {
        const std::string path = storedImagePath(shared->image);
        // When the picture could not be written, the path is left out and the login goes ahead
        // without it.
        if (!path.empty()) dictionary.set("imagePath", fnd::Value(path));
    }
    storeItemForLogin(std::move(dictionary));
    Facebook& session = facebook();
    session.setSessionDelegate(this);
    // The login is a step of the share (a relogin comes after the flow let go of the failed send).
    shareGoesOn();
    m_loggingIn = true;
    session.authorize({ "publish_stream", "offline_access" });
}

void SHRFacebook::endLogin()
{
    m_loggingIn = false;
}

// Saves the token and expiry, takes the stored item back, shares it and then reports the login as
// finished. An answer with no login under way is ignored, so a repeated one does not share the
// item twice.
void SHRFacebook::fbDidLogin()
{
    if (!m_loggingIn) return;
    Facebook& session = facebook();
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    if (session.accessToken()) defaults.setObject(fnd::Value(*session.accessToken()), kAccessTokenKey);
    if (session.expirationDate()) {
        // The defaults file holds dates up to 2^31 seconds after the reference date (in 2069): a token that never
        // expires is kept as expiring then.
        const double seconds = std::min(session.expirationDate()->secondsSinceReferenceDate, double(INT32_MAX));
        // For example, an expiry of 5000000000 seconds is written as 2147483647, while 400000000
        // is written unchanged. The session itself keeps the uncapped date.
        defaults.setObject(fnd::Value::date(seconds), kExpiryDateKey);
    }
    std::optional<SHRItem> stored;
    const fnd::Value storedItem = defaults.objectForKey(kStoredItemKey);
    if (storedItem.isDictionary()) {
        stored = SHRItem::itemFromDictionary(storedItem);
        const auto& dictionary = storedItem.asDictionary();
        if (auto path = dictionary.find("imagePath"); path != dictionary.end() && path->second.isString()) {
            // storedImage deletes the file as it reads it. A null result leaves the item's image
            // as itemFromDictionary made it.
            if (gfx::ImageRef image = storedImage(path->second.asString())) stored->image = image;
        }
        // Removed before share() runs: if that asks for a login again, the item it stores must not
        // be erased here, and a later login must not find the old one.
        defaults.removeObject(kStoredItemKey);
    }
    defaults.synchronize();
    if (stored) {
        setItem(std::make_shared<SHRItem>(std::move(*stored)));
        share();
    }
    authDidFinish(true);
    endLogin();
}

// A cancelled login ends without an alert. In both cases the stored item stays in the defaults;
// the next promptAuthorization replaces it, and logout removes it along with its picture.
void SHRFacebook::fbDidNotLogin(bool cancelled)
{
    if (!m_loggingIn) return;
    if (!cancelled) {
        ui::AlertView::create(SHRLocalizedText("Authorize Error"),
            SHRLocalizedText("There was an error while authorizing"), {}, SHRLocalizedText("Close"), {})
            ->show();
    }
    authDidFinish(false);
    endLogin();
}

// False means that no dialog or request was started, so no outcome will follow. For that reason
// awaitOutcome comes after the last check of the item, and before the start, so that even an
// immediate callback is counted.
bool SHRFacebook::send()
{
    if (!validateItem()) return false;
    const std::shared_ptr<SHRItem> shared = item();
    FBParams params;
    params.set("actions", actionsJSON());
    Facebook& session = facebook();
    switch (shared->shareType) {
    case SHRShareTypeURL: {
        if (!shared->URL) return false;
        const std::string link = shared->URL->absoluteString();
        params.set("link", link);
        params.set("name", shared->title.value_or(link));
        if (shared->text) params.set("message", *shared->text);
        const fnd::Value picture = shared->customValueForKey("picture");
        if (picture.isString()) params.set("picture", picture.asString());
        // A mark left by an earlier dialog must not turn this one's completion into a relogin.
        m_tokenExpired = false;
        awaitOutcome();
        session.dialog("feed", std::move(params), this);
        return true;
    }
    case SHRShareTypeText:
        if (!shared->text) return false;
        params.set("message", *shared->text);
        awaitOutcome();
        session.requestWithGraphPath("me/feed", std::move(params), "POST", this);
        return true;
    case SHRShareTypeImage:
        if (!shared->image) return false;
        if (shared->title) params.set("caption", *shared->title);
        if (shared->text) params.set("message", *shared->text);
        params.set("picture", shared->image);
        awaitOutcome();
        session.requestWithGraphPath("me/photos", std::move(params), "POST", this);
        return true;
    case SHRShareTypeUserInfo:
        setQuiet(true);
        awaitOutcome();
        session.requestWithGraphPath("me", this);
        return true;
    default:
        return false;
    }
}

void SHRFacebook::show()
{
    if (item()->shareType == SHRShareTypeText) {
        showFacebookForm();
        return;
    }
    tryToSend();
}

// Opens the composer with the item's text, or empty when there is none. shared_from_this requires
// the sharer to be owned by a shared_ptr already, so this cannot run on a stack object or from a
// constructor.
void SHRFacebook::showFacebookForm()
{
    auto composer = std::make_shared<SHRFormControllerLargeTextField>(
        std::static_pointer_cast<SHRSharer>(shared_from_this()));
    composer->setText(item()->text.value_or(""));
    navigationBar().setTintColor(SHRConfiguration::sharedInstance().barTintForView(className()));
    pushViewController(composer, false);
    SHR::currentHelper().showViewController(std::static_pointer_cast<ui::ViewController>(shared_from_this()));
}

// Reads and clears the flag in one step. If a dialog completes and a late failure follows, the
// completion gets true and is reported, and the failure gets false and is dropped.
bool SHRFacebook::takeOutcome()
{
    if (!m_awaitingOutcome) return false;
    m_awaitingOutcome = false;
    return true;
}

// FBDialog calls this just before dialogDidComplete, so it reports nothing and leaves marks for
// that call. An address containing "error_code=190" sets m_tokenExpired; one equal to RedirectURL,
// with nothing added, makes the sharer quiet.
void SHRFacebook::dialogCompleteWithUrl(const std::string& url)
{
    if (url == Facebook::RedirectURL) setQuiet(true);
    if (url.find("error_code=190") != std::string::npos) m_tokenExpired = true;
}

void SHRFacebook::dialogDidComplete(FBDialog&)
{
    if (!takeOutcome()) return;
    if (m_tokenExpired) {
        // Cleared as it is used, so the mark counts for one completion.
        m_tokenExpired = false;
        // The post did not go out: the relogin's prompt is the one new login, and shares the item after it.
        flushAccessToken();
        setQuiet(false);
        sendDidFailShouldRelogin();
        return;
    }
    sendDidFinish();
}

void SHRFacebook::dialogDidNotComplete(FBDialog&)
{
    if (!takeOutcome()) return;
    sendDidCancel();
}

// Sorts failures three ways: a cancelled load comes to rest without a report, code 190 in
// FBErrorDomain drops the token and asks for a relogin, and the rest is kept as the last error and
// reported. FBDialog makes that 190 from a cancel answer such as "//cancel?error_code=190", so an
// expired token can arrive here as well as in dialogDidComplete.
void SHRFacebook::dialogDidFailWithError(FBDialog&, const fnd::Error& error)
{
    if (!takeOutcome()) return;
    if (error.domain() == fnd::NSURLErrorDomain && error.code() == fnd::NSURLErrorCancelled) {
        shareCameToRest();
        return;
    }
    if (error.domain() == FBErrorDomain && error.code() == 190) {
        flushAccessToken();
        sendDidFailShouldRelogin();
        return;
    }
    setLastError(error);
    sendDidFailWithError(error);
}

bool SHRFacebook::dialogShouldOpenURLInExternalBrowser(FBDialog&, const std::string&)
{
    return true;
}

// Loading is a start and no outcome, so the flag is left armed for the answer.
void SHRFacebook::requestLoading(FBRequest&)
{
    sendDidStart();
}

void SHRFacebook::requestDidLoad(FBRequest&, const fnd::Value& result)
{
    if (!takeOutcome()) return;
    // A "username" member is what marks an answer as user information to be kept; the test looks
    // at the answer itself, not at the request that brought it. Other answers just finish the
    // send.
    if (result.isDictionary() && result.asDictionary().contains("username")) {
        fnd::UserDefaults::standard().setObject(result, kUserInfoKey);
        fnd::UserDefaults::standard().synchronize();
    }
    sendDidFinish();
}

void SHRFacebook::requestDidFailWithError(FBRequest&, const fnd::Error& error)
{
    if (!takeOutcome()) return;
    setLastError(error);
    sendDidFailWithError(error);
}

} // namespace lumentra
