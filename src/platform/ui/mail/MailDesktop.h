#pragma once
// The desktop's mail program, which sent mail is handed to: the one `xdg-mime` names for mailto: links, started
// through `xdg-email`, both found on PATH. Main thread.
#include <string>
#include <vector>

namespace lumentra::ui {

class MailDesktop {
public:
    MailDesktop() = delete;

    // The desktop file that `xdg-mime query default x-scheme-handler/mailto` names; "" when it names none, or
    // cannot be run or does not answer within a few seconds.
    static std::string defaultMailProgram();

    // Starts `xdg-email --utf8 [--cc A]... [--bcc A]... --subject S --body B [--attach F]... TO...` and does not
    // wait for it; false when it cannot be started. Addresses that xdg-email would read as options are left out.
    static bool compose(const std::vector<std::string>& to, const std::vector<std::string>& cc,
        const std::vector<std::string>& bcc, const std::string& subject, const std::string& body,
        const std::vector<std::string>& attachments);
};

} // namespace lumentra::ui
