#pragma once
// Flickr: a picture uploaded to the user's account with its title, description, tags and visibility, then added
// to the groups chosen on the share form. The login is the service's web login (a frob) in the login web view;
// the token is kept as the auth value "FlickrAuthToken".
//
// The sharer keeps itself from its first request to the share's end (released once); let go, it cancels its request
// and the temporary upload file goes with it. It is configured only where the service's REST, upload and login
// origins and the application's key are.
#include <cstddef>
#include <memory>
#include <string>

#include "share/oauth/SHROAuthView.h"
#include "share/services/flickr/QFFlickrAPIRequest.h"
#include "share/ui/SHRFormOptionController.h"
#include "share/ui/SHRSharer.h"

namespace lumentra {

inline constexpr const char* SHRFlickrAuthTokenKey = "FlickrAuthToken";

class SHRFlickr : public SHRSharer,
                  public QFFlickrAPIRequestDelegate,
                  public SHROAuthViewDelegate,
                  public SHRFormOptionControllerOptionProvider {
public:
    SHRFlickr();
    ~SHRFlickr() override;

    std::string sharerTitle() const override { return "Flickr"; }
    bool canShareImage() const override { return true; }
    bool canShare() const override { return true; }
    bool isConfigured() const override;
    bool isAuthorized() override;
    void authorizationFormShow() override;
    std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int32_t type) override;
    bool send() override;
    void logout() override;

    // Made on first use.
    const std::shared_ptr<QFFlickrAPIContext>& flickrContext();
    const std::shared_ptr<QFFlickrAPIRequest>& flickrRequest();

    // The login web view.
    std::string authorizeCallbackURL() const override;
    void tokenAuthorizeView(SHROAuthView& view, bool success,
        const std::optional<std::map<std::string, std::string>>& queryParams,
        const std::optional<fnd::Error>& error) override;
    void tokenAuthorizeCancelledView(SHROAuthView& view) override;

    // The groups of the share form's "Post To Groups".
    void optionControllerEnumerateOptions(SHRFormOptionController& picker) override;
    void optionControllerCancelEnumerateOptions(SHRFormOptionController& picker) override;

    void didCompleteWithResponse(QFFlickrAPIRequest& request, const fnd::Value& response) override;
    void didFailWithError(QFFlickrAPIRequest& request, const fnd::Error& error) override;

private:
    bool call(const char* step, const std::string& method, const QFFlickrArguments& arguments, bool post = false);
    void upload();
    void postToNextGroup();
    void setAndStoreFlickrAuthToken(const std::string& token);
    void finishShare();
    void failShare(const fnd::Error& error);

    std::shared_ptr<QFFlickrAPIContext> m_flickrContext;
    std::shared_ptr<QFFlickrAPIRequest> m_flickrRequest;
    std::string m_flickrUserName;
    // The option list that waits for the groups; not kept alive.
    SHRFormOptionController* m_curOptionController = nullptr;
    std::string m_postedPhotoID;
    fnd::Value m_fullOptionsData;
    size_t m_postGroupCurIndex = 0;
};

} // namespace lumentra
