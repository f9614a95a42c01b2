#pragma once
// Open in the browser: the item's link is opened by the desktop; quiet.
#include "share/ui/SHRSharer.h"

namespace lumentra {

class SHRSafari : public SHRSharer {
public:
    SHRSafari();

    std::string sharerTitle() const override;
    bool canShareURL() const override { return true; }
    bool requiresAuthentication() const override { return false; }
    bool shareRequiresInternetConnection() const override { return false; }

    bool shouldAutoShare() const override { return true; }

    bool send() override;
};

} // namespace lumentra
