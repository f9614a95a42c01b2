#pragma once
// Where sent mail goes: "Library/Outbox/" under the application's home, one RFC 5322 file (".eml") a
// message, each written whole or not at all (a temporary file renamed into place), and beside a message with
// attachments a folder of the same name without ".eml" holding them as files, for the desktop's mail program to
// attach. Mail can be sent while that folder exists or can be made; tests switch sending off. Any thread.
#include <string>
#include <vector>

#include "ui/mail/MailMessage.h"

namespace lumentra::fnd {
class Error;
}

namespace lumentra::ui {

class MailOutbox {
public:
    MailOutbox() = delete;

    static std::string path();
    // Removes from the outbox and from the attachment folders in it the temporary files (".NAME.PID.N.tmp") that
    // a process killed while it put mail there left, never this process's; a link is never followed. Call at
    // start-up, before mail is sent. Answers how many it removed.
    static size_t removeLeftoverTemporaryFiles();
    // Makes the folder when it is missing; false when it cannot, or sending is switched off.
    static bool canSendMail();
    // What keeps mail from the outbox, in words for the user: an item that is not a folder (or a link that leads
    // out of the home) in its place, or a folder that cannot be made. "" when mail can be sent, or sending is
    // switched off.
    static std::string outboxProblem();
    static void setSendingDisabledForTesting(bool disabled);

    // The sender's address: the login name at "localhost".
    static std::string senderAddress();

    // Writes `message` (its From set to senderAddress() when empty) as a new file and its attachments into the
    // folder beside it (`attachmentFiles` gets their paths, in order); answers the file's path, or "" with `error`
    // (domain "MFMailComposeErrorDomain", code 1) when either cannot be written, leaving nothing behind.
    static std::string send(
        const MailMessage& message, fnd::Error* error = nullptr, std::vector<std::string>* attachmentFiles = nullptr);
};

} // namespace lumentra::ui
