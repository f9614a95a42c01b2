#pragma once
// The mail composer: a navigation controller whose screen shows a new mail (recipients, subject, body and
// attachments) under a bar with Cancel at the left and Send at the right, titled with the subject; the "To:"
// addresses can be typed, separated by commas. Cancel reports Cancelled; Send (enabled once there is a
// recipient) puts the message into the outbox (ui::MailOutbox) and reports Sent, or Failed when it cannot be
// written. A sent message also goes to the desktop's mail program (ui::MailDesktop), the body as the composer
// shows it and the attachments as the outbox's files; without one, or when it cannot be started, an alert says
// so and where the message was kept. It reports once; presenting and dismissing it is the opener's business.
// Made only while mail can be sent. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/mail/MailComposeViewControllerDelegate.h"
#include "ui/mail/MailMessage.h"
#include "ui/controllers/NavigationController.h"

namespace lumentra::ui {

class BarButtonItem;
class MailComposeView;

class MailComposeViewController : public NavigationController {
public:
    // Whether mail can be sent (MailOutbox::canSendMail).
    static bool canSendMail();
    // Null when mail cannot be sent, as the platform's composer gives nothing then.
    static std::shared_ptr<MailComposeViewController> create();
    // Tells the delegate when it goes without having reported.
    ~MailComposeViewController() override;

    // Not kept alive.
    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate);
    void setSubject(std::string subject);
    void setToRecipients(std::vector<std::string> recipients);
    void setCcRecipients(std::vector<std::string> recipients);
    void setBccRecipients(std::vector<std::string> recipients);
    void setMessageBody(std::string body, MailBodyType type);
    void addAttachmentData(std::vector<uint8_t> data, std::string mimeType, std::string fileName);
    const MailMessage& message() const { return m_message; }
    // The outbox file that Send wrote; empty before.
    const std::string& sentFile() const { return m_sentFile; }

    // What the bar's buttons do. Each does nothing once the composer has reported; Send also does nothing
    // without a recipient.
    void cancel();
    void send();

    // Told after every composer's viewDidDisappear, unless that composer presents a controller of its own:
    // how a presenter of composers it did not make learns that one has gone. Replaces the earlier hook.
    using DisappearanceHook = std::function<void(MailComposeViewController&)>;
    static void setDisappearanceHook(DisappearanceHook hook);
    void viewDidDisappear(bool animated) override;

private:
    MailComposeViewController();
    void messageChanged();
    void recipientsTyped();
    void handToDesktop(const std::vector<std::string>& attachmentFiles);
    void report(MailComposeResult result, const fnd::Error* error);

    MailMessage m_message;
    std::weak_ptr<MailComposeViewControllerDelegate> m_delegate;
    std::shared_ptr<MailComposeView> m_form;
    std::shared_ptr<BarButtonItem> m_sendItem;
    std::string m_sentFile;
    bool m_reported = false;
};

} // namespace lumentra::ui
