/*
 * Posts a text item straight to the user's feed with its link, name, message and picture, and
 * leaves other share types to SHRFacebook::send. The outcome comes back through the request
 * callbacks inherited from SHRFacebook, which is why `this` goes along as the delegate.
 */
#include "share/services/facebook/QVSHRFacebook.h"

#include "share/services/facebook/client/FBParams.h"
#include "share/services/facebook/client/Facebook.h"

namespace lumentra {

QVSHRFacebook::QVSHRFacebook()
    : SHRFacebook("QVSHRFacebook")
{
}

bool QVSHRFacebook::send()
{
    const std::shared_ptr<SHRItem> shared = item();
    if (shared->shareType != SHRShareTypeText) return SHRFacebook::send();
    FBParams params;
    params.set("actions", actionsJSON());
    std::optional<std::string> link;
    if (shared->URL) {
        link = shared->URL->absoluteString();
        params.set("link", *link);
    }
    // The name falls back to the link, so a post with neither title nor URL carries no name.
    if (shared->title)
        params.set("name", *shared->title);
    else if (link)
        params.set("name", *link);
    if (shared->text) params.set("message", *shared->text);
    const fnd::Value picture = shared->customValueForKey("picture");
    if (picture.isString()) params.set("picture", picture.asString());
    awaitOutcome();
    facebook().requestWithGraphPath("me/feed", std::move(params), "POST", this);
    return true;
}

} // namespace lumentra
