#include "share/services/facebook/client/FBLoginDialog.h"

#include <cstdlib>

#include "share/services/facebook/client/Facebook.h"
#include "share/services/facebook/client/FBLoginDialogDelegate.h"

namespace lumentra {

FBLoginDialog::FBLoginDialog(std::string loginURL, FBParams loginParams, FBLoginDialogDelegate* delegate)
    : FBDialog(std::move(loginURL), std::move(loginParams), nullptr)
    , m_loginDelegate(delegate)
{
}

void FBLoginDialog::dialogDidSucceed(const std::string& url)
{
    auto self = shared_from_this();
    if (hasEnded()) return;
    const auto token = getStringFromUrl(url, "access_token=");
    const auto expiresIn = getStringFromUrl(url, "expires_in=");
    if (!token || token->empty()) {
        dialogDidCancel(url);
        return;
    }
    // An answer without an expiry counts as one that does not expire, as the browser's answer does: a token that
    // never counted as valid would ask for the same login again and again.
    fnd::Date expiry = FBDistantFuture;
    if (expiresIn) {
        const double seconds = std::strtod(expiresIn->c_str(), nullptr);
        if (seconds != 0) expiry = fnd::Date { fnd::Date::now().secondsSinceReferenceDate + seconds };
    }
    if (m_loginDelegate) m_loginDelegate->fbDialogLogin(*token, expiry);
    dismissWithSuccess(true, true);
}

void FBLoginDialog::dialogDidCancel(const std::optional<std::string>&)
{
    auto self = shared_from_this();
    if (hasEnded()) return;
    dismissWithSuccess(false, true);
    if (m_loginDelegate) m_loginDelegate->fbDialogNotLogin(true);
}

void FBLoginDialog::dialogDidFail(const fnd::Error& error)
{
    auto self = shared_from_this();
    if (hasEnded()) return;
    FBDialog::dialogDidFail(error);
    if (m_loginDelegate) m_loginDelegate->fbDialogNotLogin(false);
}

} // namespace lumentra
