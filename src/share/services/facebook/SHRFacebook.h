#pragma once
// The Facebook service: logs in through the one Facebook session of the process (the item waits in the user
// defaults meanwhile, its picture in the caches' "SHRImage" folder), keeps the token and its expiry in the defaults,
// and shares a link through the feed dialog, a text to the user's feed and a picture to the user's photos.
//
// Each send ends in one outcome, the first the dialog or the request tells: finished, cancelled or failed (a
// dialog's load cut short, -999, ends it silently). A dialog answer that says the token expired ("error_code=190")
// lets the token go and fails asking for the one new login, after which the item is shared. The share flow keeps
// the sharer from the send to its outcome and from a login to its end; the session, its dialog and requests know
// it by a plain pointer that it clears as it goes. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "share/services/facebook/client/FBDialogDelegate.h"
#include "share/services/facebook/client/FBRequestDelegate.h"
#include "share/services/facebook/client/FBSessionDelegate.h"
#include "share/ui/SHRSharer.h"

namespace lumentra {

class Facebook;

class SHRFacebook : public SHRSharer, public FBSessionDelegate, public FBDialogDelegate, public FBRequestDelegate {
public:
    static constexpr const char* kAccessTokenKey = "kSHRFacebookAccessToken";
    static constexpr const char* kExpiryDateKey = "kSHRFacebookExpiryDate";
    static constexpr const char* kUserInfoKey = "kSHRFacebookUserInfo";
    static constexpr const char* kStoredItemKey = "kSHRStoredItem";
    static constexpr const char* kStoredImagesFolder = "SHRImage";

    explicit SHRFacebook(std::string className = "SHRFacebook");
    ~SHRFacebook() override;

    // The process's session, made on first use with the configuration's application id and scheme suffix.
    static Facebook& facebook();
    // Forgets the token: the session's and the defaults' (with the user information).
    static void flushAccessToken();
    // Writes the picture as PNG into the caches' "SHRImage" folder; "" when it could not.
    static std::string storedImagePath(const gfx::ImageRef& image);
    // Reads a picture written by storedImagePath back and deletes its file; null when missing, and for any path
    // outside that folder (which is neither read nor deleted).
    static gfx::ImageRef storedImage(const std::string& path);
    // The feed post's "actions": {"name":"Get <appName>","link":"<appURL>"}, compact, those two members in that
    // order, '"' and '\' escaped and '/' left as it is.
    static std::string actionsJSON();
    // An address the application was opened with: true when it was the session's login answer.
    static bool handleOpenURL(const std::string& url);

    std::string sharerTitle() const override { return "Facebook"; }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canGetUserInfo() const override { return true; }
    bool canShareOffline() const override { return false; }
    bool canAutoShare() const override { return false; }
    // The Graph and dialog origins are configured.
    bool isConfigured() const override;
    // Removes the stored item (and its picture), forgets the token and logs the session out.
    void logout() override;

    bool isAuthorized() override;
    void promptAuthorization() override;
    bool send() override;
    // A text opens the composer; anything else is sent at once.
    void show() override;
    void showFacebookForm();

    // The session's word on a login.
    void fbDidLogin() override;
    void fbDidNotLogin(bool cancelled) override;

    // The feed dialog's outcomes.
    void dialogDidComplete(FBDialog& dialog) override;
    void dialogCompleteWithUrl(const std::string& url) override;
    void dialogDidNotComplete(FBDialog& dialog) override;
    void dialogDidFailWithError(FBDialog& dialog, const fnd::Error& error) override;
    bool dialogShouldOpenURLInExternalBrowser(FBDialog& dialog, const std::string& url) override;

    // The requests' outcomes.
    void requestLoading(FBRequest& request) override;
    void requestDidLoad(FBRequest& request, const fnd::Value& result) override;
    void requestDidFailWithError(FBRequest& request, const fnd::Error& error) override;

protected:
    // From now on, the send's first outcome counts.
    void awaitOutcome() { m_awaitingOutcome = true; }
    // The first outcome of a send: true once; false for every later one.
    bool takeOutcome();

private:
    void storeItemForLogin(fnd::Value dictionary);
    void endLogin();

    bool m_awaitingOutcome = false;
    bool m_loggingIn = false;
    // The dialog answered that the token expired; its completion is a failure.
    bool m_tokenExpired = false;
};

} // namespace lumentra
