#pragma once
// The Evernote sharer: saves a link, text, picture or file as a note in the user's default notebook. The login is a
// user name and password in the keychain; the login check and every send run on a thread of their own
// (SHREvernoteSession) and report on the main thread, once, whatever happened on the way. The sharer keeps itself
// alive until that report.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "share/services/evernote/SHREvernoteSession.h"
#include "share/ui/SHRSharer.h"

namespace lumentra {

class SHREvernote : public SHRSharer {
public:
    SHREvernote();
    ~SHREvernote() override;

    std::string sharerTitle() const override { return "Evernote"; }
    bool canShareURL() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareFile() const override { return true; }
    bool requiresAuthentication() const override { return true; }
    bool canShare() const override { return true; }
    bool isConfigured() const override;

    std::vector<SHRFormFieldSettings> authorizationFormFields() const override;
    std::optional<std::string> authorizationFormCaption() const override;
    void authorizationFormValidate(SHRFormController& form) override;
    std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int32_t type) override;
    void shareFormValidate(SHRFormController& form) override;
    bool send() override;

    // Tests shorten the line's idle time-out; 60 seconds otherwise.
    static void setIdleTimeoutForTesting(double seconds);

private:
    // On the main thread, with what the thread found.
    void authFinished(const SHREvernoteOutcome& outcome);
    void sendFinished(const SHREvernoteOutcome& outcome);
    static void showVersionAlert();

    static SHREvernoteService service();
};

} // namespace lumentra
