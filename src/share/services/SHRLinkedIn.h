#pragma once
// LinkedIn over OAuth 1.0a: a link or a text shared to the user's network as a "share" whose comment is the link's
// title or the text. The access-token request carries the callback and the verifier the login page returned,
// both signed. The API and web (login page) origins come from Info.plist; without them a share fails at once, so
// that neither the token nor the share travels in clear. The application configures no key for the service.
// Main thread.
#include <optional>
#include <string>

#include "share/oauth/SHROAuthSharer.h"

namespace lumentra {

class SHRLinkedIn : public SHROAuthSharer {
public:
    static constexpr uint32_t MaximumCommentLength = 700;
    // Said for every share the service refuses; its reply is not read.
    static constexpr const char* RefusedShareText = "Why it failed";

    SHRLinkedIn();

    std::string sharerTitle() const override { return "LinkedIn"; }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool isConfigured() const override;

    void tokenAccessModifyRequest(OAMutableURLRequest& request) override;
    void show() override;
    void showSHRTextForm();
    void sendForm(SHRFormControllerLargeTextField& composer) override;
    bool validateItem() override;
    bool send() override;

    // The share document: the comment, the link for a link item, and who sees it.
    static std::string shareDocument(
        const std::string& comment, const std::optional<std::string>& link, const std::string& visibility);
    // The origin's endpoint for `role` ("API" or "Web"); none when that origin is not configured.
    static std::optional<fnd::URL> originURL(const std::string& role, const std::string& path);

private:
    void sendTicketDidFinish(const OAServiceTicket& ticket);
    void sendTicketDidFail(const fnd::Error* error);
};

} // namespace lumentra
