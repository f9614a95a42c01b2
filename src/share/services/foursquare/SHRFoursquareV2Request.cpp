/*
 * Builds the service's requests, runs them and reads their JSON replies. The factories put the
 * token, version and parameters into the query string and pass the address to make(), which wraps
 * one POST request. The object holds itself from start() until the reply has been handled or
 * cancel() is called. The reply and the error are worked out when first asked for and kept until
 * the next start().
 */
#include "share/services/foursquare/SHRFoursquareV2Request.h"

#include "foundation/Text.h"
#include "foundation/URL.h"
#include "share/core/SHRConfiguration.h"
#include "share/services/foursquare/SHRFoursquareV2Error.h"
#include "util/json/trace/TRJSON.h"

namespace lumentra {

std::optional<std::string> SHRFoursquareV2Request::apiBase()
{
    std::optional<std::string> origin = SHRServiceOrigin("Foursquare", "API");
    if (!origin) return std::nullopt;
    return *origin + "/v2";
}

std::string SHRFoursquareV2Request::locationPart(const std::optional<sys::Location>& location)
{
    const sys::Location fix = location.value_or(sys::Location { 0, 0, 0, 0, 0 });
    // Five decimals of a degree are about one metre of latitude: 52.52 and 13.405 become
    // "&ll=52.52000,13.40500". Without a location all the values go out as zeros.
    return fnd::format("&ll=%.5lf,%.5lf", fix.latitude, fix.longitude) + fnd::format("&llAcc=%.2lf", fix.horizontalAccuracy)
        + fnd::format("&alt=%.2lf", fix.altitude) + fnd::format("&altAcc=%.2lf", fix.verticalAccuracy);
}

std::shared_ptr<SHRFoursquareV2Request> SHRFoursquareV2Request::make(
    const std::string& url, std::optional<std::string> body, Callback isFinished, bool autostart)
{
    std::optional<fnd::URL> address = fnd::URL::withString(url);
    // Callers have to check for null, which they also get when the API origin is missing.
    if (!address) return nullptr;
    std::shared_ptr<SHRFoursquareV2Request> request(new SHRFoursquareV2Request());
    request->m_isFinished = std::move(isFinished);
    std::weak_ptr<SHRFoursquareV2Request> weak = request;
    // The inner request is made without autostart, because start() has to clear the old results
    // and set m_running first. Its callback holds this object weakly, since this object owns the
    // inner request.
    request->m_request = SHRRequest::create(*address, std::move(body),
        [weak](SHRRequest&) {
            std::shared_ptr<SHRFoursquareV2Request> self = weak.lock();
            if (!self) return;
            // Moved to a local before the callback runs: the object lives through the callback,
            // and if the callback calls start() again, the new m_running is not wiped afterwards.
            std::shared_ptr<SHRFoursquareV2Request> running = std::move(self->m_running);
            if (self->m_isFinished) self->m_isFinished(*self);
        },
        "POST", false);
    if (autostart) request->start();
    return request;
}

void SHRFoursquareV2Request::start()
{
    // Results of an earlier run are dropped, or the accessors would go on answering with them.
    m_result.reset();
    m_error.reset();
    // Kept alive while it runs, as a caller that only waits for the callback holds no reference.
    m_running = shared_from_this();
    m_request->start();
}

void SHRFoursquareV2Request::cancel()
{
    m_request->cancel();
    // Comes last, as it may release the final reference and destroy this object.
    m_running.reset();
}

std::shared_ptr<SHRFoursquareV2Request> SHRFoursquareV2Request::requestProfileForUserId(
    const std::string& userId, Callback isFinished, const std::string& accessToken, bool autostart)
{
    std::optional<std::string> base = apiBase();
    if (!base) return nullptr;
    // The escaped temporaries live until the whole call expression ends, so their c_str() pointers
    // are valid while format() reads them.
    return make(fnd::format("%s/users/%s?oauth_token=%s&v=%s", base->c_str(), fnd::percentEscape(userId).c_str(),
                    fnd::percentEscape(accessToken).c_str(), Version),
        std::nullopt, std::move(isFinished), autostart);
}

std::shared_ptr<SHRFoursquareV2Request> SHRFoursquareV2Request::requestVenuesSearchLocation(
    const std::optional<sys::Location>& location, const std::optional<std::string>& query, Callback isFinished,
    const std::string& accessToken, bool autostart)
{
    std::optional<std::string> base = apiBase();
    if (!base) return nullptr;
    std::string url = fnd::format("%s/venues/search?oauth_token=%s&v=%s", base->c_str(),
                          fnd::percentEscape(accessToken).c_str(), Version)
        + locationPart(location);
    // No query leaves the parameter out, while an empty one is still sent as "&query=".
    if (query) url += "&query=" + fnd::percentEscape(*query);
    return make(url, std::nullopt, std::move(isFinished), autostart);
}

std::shared_ptr<SHRFoursquareV2Request> SHRFoursquareV2Request::requestCheckinLocation(
    const std::optional<sys::Location>& location, const SHRFoursquareV2Venue& venue, const std::string& message,
    Callback isFinished, const std::string& accessToken, bool autostart)
{
    std::optional<std::string> base = apiBase();
    if (!base) return nullptr;
    std::string url = fnd::format("%s/checkins/add?oauth_token=%s&v=%s", base->c_str(),
                          fnd::percentEscape(accessToken).c_str(), Version)
        + "&venueId=" + fnd::percentEscape(venue.venueId) + locationPart(location);
    // An empty message means a check-in without a shout.
    if (!message.empty()) url += "&shout=" + fnd::percentEscape(message);
    return make(url, std::string(), std::move(isFinished), autostart);
}

fnd::Value SHRFoursquareV2Request::parseReply(const std::optional<std::string>& text)
{
    if (!text) return fnd::Value();
    TRJSON json;
    std::optional<fnd::Value> value = json.objectWithString(std::string_view(*text));
    // Whatever is not a JSON dictionary becomes a null value, so the accessors deal with just
    // these two cases.
    return value && value->isDictionary() ? std::move(*value) : fnd::Value();
}

const fnd::Value& SHRFoursquareV2Request::foursquareResult()
{
    // A null outcome is kept as well, so a bad reply is parsed once. Ask only after the request
    // has finished: what is read earlier stays until the next start().
    if (!m_result) m_result = parseReply(m_request->getResult());
    return *m_result;
}

fnd::Value SHRFoursquareV2Request::foursquareMeta()
{
    const fnd::Value& result = foursquareResult();
    return result.isDictionary() ? result.get("meta") : fnd::Value();
}

fnd::Value SHRFoursquareV2Request::foursquareResponse()
{
    const fnd::Value& result = foursquareResult();
    return result.isDictionary() ? result.get("response") : fnd::Value();
}

const std::optional<fnd::Error>& SHRFoursquareV2Request::foursquareError()
{
    if (!m_error) {
        if (m_request->success()) {
            // The outer optional says whether the error has been worked out, the inner one whether
            // there is any. emplace() fills the outer with an empty inner; assigning nullopt would
            // clear the outer instead.
            m_error.emplace(std::nullopt);
        } else {
            const fnd::Value meta = foursquareMeta();
            // A failure without a readable meta, such as a lost connection, still gives an error,
            // with code 0 and the general text.
            m_error.emplace(errorWithFoursquareMeta(meta.isNull() ? nullptr : &meta));
        }
    }
    return *m_error;
}

} // namespace lumentra
