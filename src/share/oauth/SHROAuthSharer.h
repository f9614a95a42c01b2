#pragma once
// The base of the services that log in with OAuth 1.0a: a request token, the user's authorization in the web login
// view, then the access token, which is kept in the credential store ("accessKey", "accessSecret",
// "sessionHandle") and restored on the next isAuthorized. A service sets its keys, URLs and signature provider in
// its constructor and adds its parameters through the two ModifyRequest hooks.
//
// A step that fails ends with its alert ("Request Error", "Authorize Error", "Access Error") and leaves the
// service unauthorized; the activity display of a step is hidden however the step ends. A token reply without a
// key and a secret is a failed step, so that neither an empty token is authorized nor stored. Main thread.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/URL.h"
#include "share/oauth/OAAsynchronousDataFetcher.h"
#include "share/oauth/OAConsumer.h"
#include "share/oauth/OAMutableURLRequest.h"
#include "share/oauth/OASignatureProviding.h"
#include "share/oauth/OAToken.h"
#include "share/oauth/SHROAuthView.h"
#include "share/ui/SHRSharer.h"

namespace lumentra {

class SHROAuthSharer : public SHRSharer, public SHROAuthViewDelegate {
public:
    explicit SHROAuthSharer(std::string className);
    ~SHROAuthSharer() override;

    bool isAuthorized() override { return restoreAccessToken(); }
    void promptAuthorization() override { tokenRequest(); }
    // Forgets the stored token and the cookies of the authorization site.
    void logout() override;
    void tryPendingAction() override;

    // --- Request token
    virtual void tokenRequest();
    virtual void tokenRequestModifyRequest(OAMutableURLRequest&) { }
    virtual void tokenRequestTicketDidFinish(const OAServiceTicket& ticket, const fnd::Data& data);
    virtual void tokenRequestTicketDidFail(const OAServiceTicket& ticket, const fnd::Error* error);

    // --- Authorization in the web login view
    virtual void tokenAuthorize();
    std::string authorizeCallbackURL() const override;
    void tokenAuthorizeView(SHROAuthView& view, bool success,
        const std::optional<std::map<std::string, std::string>>& queryParams,
        const std::optional<fnd::Error>& error) override;
    void tokenAuthorizeCancelledView(SHROAuthView& view) override;

    // --- Access token
    void tokenAccess() { tokenAccess(false); }
    virtual void tokenAccess(bool refresh);
    virtual void tokenAccessModifyRequest(OAMutableURLRequest&) { }
    virtual void tokenAccessTicketDidFinish(const OAServiceTicket& ticket, const fnd::Data& data);
    virtual void tokenAccessTicketDidFail(const OAServiceTicket& ticket, const fnd::Error* error);
    void refreshToken();

    // --- The stored token
    virtual void storeAccessToken();
    virtual bool restoreAccessToken();
    void deleteStoredAccessToken();

    // --- Fields a service sets in its constructor
    std::string consumerKey;
    std::string secretKey;
    std::optional<fnd::URL> authorizeCallbackURLValue;
    std::optional<fnd::URL> authorizeURL;
    std::optional<fnd::URL> accessURL;
    std::optional<fnd::URL> requestURL;
    std::shared_ptr<const OASignatureProviding> signatureProvider;

    // --- State of the login
    OAConsumer consumer;
    std::optional<OAToken> requestToken;
    std::optional<OAToken> accessToken;
    std::map<std::string, std::string> authorizeResponseQueryVars;

protected:
    // Starts a fetch whose callbacks keep the sharer alive until they run.
    void fetch(OAMutableURLRequest request, OAAsynchronousDataFetcher::DidFinish didFinish,
        OAAsynchronousDataFetcher::DidFail didFail);
    std::shared_ptr<SHROAuthSharer> sharedOAuthSharer();
    // The alerts of the steps: a title, a message and "Close".
    static void showCloseAlert(const std::string& title, const std::string& message);

private:
    std::shared_ptr<OAAsynchronousDataFetcher> m_fetcher;
    std::shared_ptr<SHROAuthView> m_authorizeView;
};

} // namespace lumentra
