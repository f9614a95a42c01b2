#pragma once
// The login dialog: its success address carries the access token and its expiry in the fragment; an answer
// without a token, the close button and the cancel address are a cancelled login.
#include "share/services/facebook/client/FBDialog.h"

namespace lumentra {

class FBLoginDialogDelegate;

class FBLoginDialog : public FBDialog {
public:
    // The login delegate is not owned: it outlives the dialog's outcome or clears itself first.
    FBLoginDialog(std::string loginURL, FBParams loginParams, FBLoginDialogDelegate* delegate);

    FBLoginDialogDelegate* loginDelegate() const { return m_loginDelegate; }
    void setLoginDelegate(FBLoginDialogDelegate* delegate) { m_loginDelegate = delegate; }

    void dialogDidSucceed(const std::string& url) override;
    void dialogDidCancel(const std::optional<std::string>& url) override;

protected:
    void dialogDidFail(const fnd::Error& error) override;

private:
    FBLoginDialogDelegate* m_loginDelegate = nullptr;
};

} // namespace lumentra
