#pragma once
// Mail: the item goes into the platform's mail composer (subject, HTML body, attachments), which the share
// presenter shows; quiet. The share runs from send until the composer reports, or goes without reporting.
#include "share/ui/SHRSharer.h"
#include "ui/mail/MailComposeViewControllerDelegate.h"

namespace lumentra {

class SHRMail : public SHRSharer, public ui::MailComposeViewControllerDelegate {
public:
    SHRMail();

    std::string sharerTitle() const override;
    bool canShareText() const override { return true; }
    bool canShareURL() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canShareFile() const override { return true; }
    bool canShare() const override;
    bool requiresAuthentication() const override { return false; }
    bool shareRequiresInternetConnection() const override { return false; }

    bool shouldAutoShare() const override { return true; }

    bool send() override;
    bool sendMail();

    void mailComposeControllerDidFinishWithResult(
        ui::MailComposeViewController& controller, ui::MailComposeResult result, const fnd::Error* error) override;
    void mailComposeControllerWentWithoutResult() override;

private:
    bool m_awaitingComposer = false;
};

} // namespace lumentra
