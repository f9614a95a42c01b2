#pragma once
// The application's own Facebook service: a passage (a text item) goes to the user's feed as a post with the
// application's "Get" action; everything else is shared as the Facebook service shares it.
#include "share/services/facebook/SHRFacebook.h"

namespace lumentra {

class QVSHRFacebook : public SHRFacebook {
public:
    QVSHRFacebook();
    bool send() override;
};

} // namespace lumentra
