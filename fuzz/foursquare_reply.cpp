// The check-in service's replies come from the network and may hold anything. A reply reads as a dictionary or
// nothing; its meta gives an error in the service's domain and its response a list of venues, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "share/services/foursquare/SHRFoursquareV2Error.h"
#include "share/services/foursquare/SHRFoursquareV2Request.h"
#include "share/services/foursquare/SHRFoursquareV2Venue.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fnd::Value result = SHRFoursquareV2Request::parseReply(std::string(reinterpret_cast<const char*>(data), size));
    if (!result.isNull() && !result.isDictionary()) std::abort();
    if (!result.isDictionary()) return 0;
    const fnd::Value meta = result.get("meta");
    const fnd::Error error = errorWithFoursquareMeta(meta.isNull() ? nullptr : &meta);
    if (error.domain() != SHRFoursquareV2ErrorDomain || error.localizedDescription().empty()) std::abort();
    (void)foursquareRelogin(error);
    const fnd::Value response = result.get("response");
    const fnd::Value entries = response.get("venues");
    const size_t venues = SHRFoursquareV2Venue::venuesFromResponse(response).size();
    if (venues > (entries.isArray() ? entries.count() : 0)) std::abort();
    return 0;
}
