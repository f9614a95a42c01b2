#pragma once
// What the login dialog tells the session.
#include <optional>
#include <string>

#include "foundation/Date.h"

namespace lumentra {

class FBLoginDialogDelegate {
public:
    virtual ~FBLoginDialogDelegate() = default;
    // `expirationDate`: none when the answer named no expiry.
    virtual void fbDialogLogin(const std::string& token, const std::optional<fnd::Date>& expirationDate) = 0;
    virtual void fbDialogNotLogin(bool cancelled) = 0;
};

} // namespace lumentra
