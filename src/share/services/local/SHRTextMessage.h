#pragma once
// Text message: the item's text and link in the installed message composer (SHRMessageComposer), shown by the
// share presenter; the service cannot share where none is installed. Quiet; the share runs until the
// composer reports.
#include "share/services/local/SHRMessageComposer.h"
#include "share/ui/SHRSharer.h"

namespace lumentra {

class SHRTextMessage : public SHRSharer, public SHRMessageComposeDelegate {
public:
    SHRTextMessage();

    std::string sharerTitle() const override { return "SMS"; }
    bool canShareText() const override { return true; }
    bool canShareURL() const override { return true; }
    bool canShare() const override;
    bool requiresAuthentication() const override { return false; }
    bool shareRequiresInternetConnection() const override { return false; }

    bool shouldAutoShare() const override { return true; }

    bool send() override;
    bool sendText();

    void messageComposeViewControllerDidFinishWithResult(
        SHRMessageComposer& controller, SHRMessageComposeResult result) override;
};

} // namespace lumentra
