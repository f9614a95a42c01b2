#pragma once
// The check-in service's login page: the OAuth web view, with the token read from the callback's fragment, where
// the implicit grant puts it.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "share/oauth/SHROAuthView.h"

namespace lumentra {

class SHRFoursquareV2OAuthView : public SHROAuthView {
public:
    static std::shared_ptr<SHRFoursquareV2OAuthView> create(
        const std::string& url, std::shared_ptr<SHROAuthViewDelegate> delegate);

protected:
    std::optional<std::map<std::string, std::string>> callbackParameters(const std::string& url) const override;

private:
    using SHROAuthView::SHROAuthView;
};

} // namespace lumentra
