#pragma once
// Logout: every service's login goes; the display says so with the application's own "LOGGED_OUT"; quiet.
#include "share/ui/SHRSharer.h"

namespace lumentra {

class SHRLogout : public SHRSharer {
public:
    SHRLogout();

    std::string sharerTitle() const override;
    bool canShareText() const override { return true; }
    bool canShareURL() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canShareFile() const override { return true; }
    bool requiresAuthentication() const override { return false; }
    bool shareRequiresInternetConnection() const override { return false; }

    bool shouldAutoShare() const override { return true; }

    bool send() override;
};

} // namespace lumentra
