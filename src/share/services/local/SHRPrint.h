#pragma once
// Print: an image item's picture through the installed print controller (SHRPrintController), as a photo,
// without a page range; from the middle of the presenter's root view on a tablet. Without a controller, or
// where printing is unavailable, the service cannot share. Quiet; never shared automatically.
#include "share/ui/SHRSharer.h"

namespace lumentra {

class SHRPrint : public SHRSharer {
public:
    SHRPrint();

    std::string sharerTitle() const override;
    bool canShareImage() const override { return true; }
    bool canShare() const override;
    bool canAutoShare() const override { return false; }
    bool shouldAutoShare() const override { return false; }
    bool requiresAuthentication() const override { return false; }
    bool shareRequiresInternetConnection() const override { return false; }

    bool send() override;
    bool print();
};

} // namespace lumentra
