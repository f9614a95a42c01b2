#include "share/services/foursquare/SHRFoursquareV2OAuthView.h"

#include "share/services/foursquare/SHRFoursquareV2Authorization.h"

namespace lumentra {

std::shared_ptr<SHRFoursquareV2OAuthView> SHRFoursquareV2OAuthView::create(
    const std::string& url, std::shared_ptr<SHROAuthViewDelegate> delegate)
{
    std::shared_ptr<SHRFoursquareV2OAuthView> view(new SHRFoursquareV2OAuthView(url, std::move(delegate)));
    view->start();
    return view;
}

std::optional<std::map<std::string, std::string>> SHRFoursquareV2OAuthView::callbackParameters(const std::string& url) const
{
    // The view has already matched the callback; only the fragment is read here.
    return SHRFoursquareV2CallbackParameters(url, url);
}

} // namespace lumentra
