#pragma once
// Copy: a link's text or a picture goes to the general pasteboard, and the display says "Copied!"; quiet. Any
// other item copies nothing and says the same.
#include "share/ui/SHRSharer.h"

namespace lumentra {

class SHRCopy : public SHRSharer {
public:
    SHRCopy();

    std::string sharerTitle() const override;
    bool canShareURL() const override { return true; }
    bool canShareImage() const override { return true; }
    bool requiresAuthentication() const override { return false; }
    bool shareRequiresInternetConnection() const override { return false; }

    bool shouldAutoShare() const override { return true; }

    bool send() override;
};

} // namespace lumentra
