/*
 * Turns the "meta" of a reply into an error with a code, a user-readable description and the raw
 * meta, and tells from such an error whether a new login is needed.
 */
#include "share/services/foursquare/SHRFoursquareV2Error.h"

#include <cstdlib>

#include "share/core/ShareText.h"

namespace lumentra {

namespace {

// A number, or a text that begins with one, as the service has sent both.
long codeOf(const fnd::Value* code)
{
    if (!code) return 0;
    if (code->isNumber()) return long(code->asDouble());
    // Reads the leading digits: "401 x" gives 401, and a text without a leading number gives 0.
    if (code->isString()) return std::strtol(code->asString().c_str(), nullptr, 10);
    return 0;
}

} // namespace

fnd::Error errorWithFoursquareMeta(const fnd::Value* meta)
{
    // A meta that is not a dictionary is treated like a missing one.
    const bool isMeta = meta && meta->isDictionary();
    const long code = isMeta ? codeOf(meta->find("code")) : 0;
    fnd::Value info = fnd::Value::dictionary();
    if (isMeta) {
        if (const fnd::Value* type = meta->find("errorType")) info.set(SHRFoursquareV2ErrorTypeKey, *type);
        info.set(SHRFoursquareV2MetaKey, *meta);
    }
    info.set(fnd::NSLocalizedDescriptionKey,
        SHRLocalizedText(code == 401 ? "Could not authenticate you. Please relogin." : "There was an error while sharing"));
    return fnd::Error(SHRFoursquareV2ErrorDomain, code, std::move(info));
}

bool foursquareRelogin(const fnd::Error& error)
{
    // The domain is compared too, as a 401 from another domain is not this service's refused
    // token.
    return error.domain() == SHRFoursquareV2ErrorDomain && error.code() == 401;
}

} // namespace lumentra
