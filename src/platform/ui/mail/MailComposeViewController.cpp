/*
 * Keeps the mail being composed in m_message and carries it between the opener, the form and the
 * outbox. The setters change the message and then refresh the form, the title and the Send button
 * through messageChanged(), while typing in the field goes the other way, into the message. Cancel
 * and Send both end in report(), whose m_reported flag stops later presses and keeps the
 * destructor silent.
 */
#include "ui/mail/MailComposeViewController.h"

#include "foundation/Error.h"
#include "foundation/Text.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/mail/MailComposeView.h"
#include "ui/mail/MailDesktop.h"
#include "ui/mail/MailOutbox.h"
#include "ui/controls/NavigationItem.h"
#include "ui/core/SystemText.h"
#include "ui/presentation/AlertView.h"
#include "ui/textinput/TextField.h"

namespace lumentra::ui {

namespace {

constexpr const char* kUntitled = "New Message";

} // namespace

bool MailComposeViewController::canSendMail()
{
    return MailOutbox::canSendMail();
}

std::shared_ptr<MailComposeViewController> MailComposeViewController::create()
{
    if (!canSendMail()) return nullptr;
    // The constructor is private, so std::make_shared cannot reach it. The composer must be owned
    // by a shared_ptr, because report() calls shared_from_this().
    return std::shared_ptr<MailComposeViewController>(new MailComposeViewController());
}

MailComposeViewController::MailComposeViewController()
    : m_form(std::make_shared<MailComposeView>())
{
    setModalPresentationStyle(ModalPresentationStyle::PageSheet);
    auto sheet = std::make_shared<ViewController>();
    sheet->setView(m_form);
    NavigationItem& item = sheet->navigationItem();
    // The handlers capture plain this: shared_from_this() does not work yet in a constructor, and
    // a strong pointer stored in m_sendItem would keep the composer alive through its own member.
    item.setLeftBarButtonItem(
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [this](BarButtonItem&) { cancel(); }));
    m_sendItem = std::make_shared<BarButtonItem>(systemText("Send"), BarButtonItemStyle::Done, [this](BarButtonItem&) { send(); });
    item.setRightBarButtonItem(m_sendItem);
    pushViewController(std::move(sheet), false);
    m_form->toField().addTarget(ControlEventEditingChanged, [this](Control&) { recipientsTyped(); });
    // Comes last because it uses m_sendItem and the pushed sheet. With the message still empty it
    // sets the untitled title and turns Send off.
    messageChanged();
}

// Leaves out messageChanged(), which would take the field out of the form and rebuild the rows at
// each keystroke. Empty parts are dropped: "one, , two," gives "one" and "two".
void MailComposeViewController::recipientsTyped()
{
    std::vector<std::string> recipients;
    for (const std::string& part : fnd::split(m_form->toField().text(), ",")) {
        std::string recipient = fnd::trimWhitespace(part);
        if (!recipient.empty()) recipients.push_back(std::move(recipient));
    }
    m_message.toRecipients = std::move(recipients);
    // Entries that are not yet complete addresses are stored too, but hasRecipients() does not
    // count them. A Cc or Bcc address is enough to enable Send.
    m_sendItem->setEnabled(m_message.hasRecipients());
}

MailComposeViewController::~MailComposeViewController()
{
    if (m_reported) return;
    if (auto delegate = m_delegate.lock()) delegate->mailComposeControllerWentWithoutResult();
}

void MailComposeViewController::setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void MailComposeViewController::setSubject(std::string subject)
{
    m_message.subject = std::move(subject);
    messageChanged();
}

void MailComposeViewController::setToRecipients(std::vector<std::string> recipients)
{
    m_message.toRecipients = std::move(recipients);
    messageChanged();
}

void MailComposeViewController::setCcRecipients(std::vector<std::string> recipients)
{
    m_message.ccRecipients = std::move(recipients);
    messageChanged();
}

void MailComposeViewController::setBccRecipients(std::vector<std::string> recipients)
{
    m_message.bccRecipients = std::move(recipients);
    messageChanged();
}

void MailComposeViewController::setMessageBody(std::string body, MailBodyType type)
{
    m_message.body = std::move(body);
    m_message.bodyType = type;
    messageChanged();
}

// Adds to the list, where the setters above replace what was there.
void MailComposeViewController::addAttachmentData(std::vector<uint8_t> data, std::string mimeType, std::string fileName)
{
    m_message.attachments.push_back({ std::move(data), std::move(mimeType), std::move(fileName) });
    messageChanged();
}

// Every setter must end here, or the form, the title and the Send button would show an older
// message.
void MailComposeViewController::messageChanged()
{
    m_form->setMessage(m_message);
    if (ViewController* sheet = topViewController())
        sheet->navigationItem().setTitle(m_message.subject.empty() ? systemText(kUntitled) : m_message.subject);
    m_sendItem->setEnabled(m_message.hasRecipients());
}

void MailComposeViewController::cancel()
{
    if (m_reported) return;
    report(MailComposeResult::Cancelled, nullptr);
}

void MailComposeViewController::send()
{
    // Checked here as well as on the button, since send() is public. After any report, even
    // Failed, this composer does not send again.
    if (m_reported || !m_message.hasRecipients()) return;
    fnd::Error error;
    std::vector<std::string> attachmentFiles;
    m_sentFile = MailOutbox::send(m_message, &error, &attachmentFiles);
    // An empty path is the sign of failure. The error is a local, so the delegate may use the
    // pointer only during the call.
    if (m_sentFile.empty()) {
        report(MailComposeResult::Failed, &error);
    } else {
        // Runs before the report, while the composer is still up. Its outcome does not change the
        // result: once the outbox file is written, the mail counts as Sent.
        handToDesktop(attachmentFiles);
        report(MailComposeResult::Sent, nullptr);
    }
}

void MailComposeViewController::handToDesktop(const std::vector<std::string>& attachmentFiles)
{
    // The mail program gets plain text, so an HTML body goes out as the form's converted text.
    const std::string body = m_message.bodyType == MailBodyType::Html ? m_form->bodyText() : m_message.body;
    // The query comes first, and compose() is skipped when no program is named. plainAddresses()
    // reduces "Name <address>" to the address and drops entries that do not parse.
    if (!MailDesktop::defaultMailProgram().empty()
        && MailDesktop::compose(MailMessage::plainAddresses(m_message.toRecipients),
            MailMessage::plainAddresses(m_message.ccRecipients), MailMessage::plainAddresses(m_message.bccRecipients),
            m_message.subject, body, attachmentFiles))
        return;
    AlertView::create("No Mail Program",
        "No mail program is set up on this computer, so the message was kept in " + m_sentFile + ".", {}, "OK", {})
        ->show();
}

void MailComposeViewController::report(MailComposeResult result, const fnd::Error* error)
{
    // Set before the delegate is called, so that a cancel() or send() from inside that call does
    // nothing.
    m_reported = true;
    // Held: the delegate usually dismisses the composer and may let go of it.
    std::shared_ptr<ViewController> self = shared_from_this();
    if (auto delegate = m_delegate.lock()) delegate->mailComposeControllerDidFinishWithResult(*this, result, error);
}

namespace {
MailComposeViewController::DisappearanceHook& disappearanceHook()
{
    // One hook shared by all composers, made on first use and empty until it is set.
    static MailComposeViewController::DisappearanceHook hook;
    return hook;
}
} // namespace

void MailComposeViewController::setDisappearanceHook(DisappearanceHook hook)
{
    disappearanceHook() = std::move(hook);
}

void MailComposeViewController::viewDidDisappear(bool animated)
{
    NavigationController::viewDidDisappear(animated);
    // A composer that went under a controller of its own is still there.
    if (modalViewController()) return;
    if (auto& hook = disappearanceHook()) {
        // Called through a copy, because the hook may replace itself with setDisappearanceHook()
        // and would otherwise be destroyed while it runs.
        auto keep = hook;
        keep(*this);
    }
}

} // namespace lumentra::ui
