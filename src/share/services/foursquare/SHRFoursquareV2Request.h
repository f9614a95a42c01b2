#pragma once
// A request of the check-in service's API over the sharing request: the version in every URL, the device's fix
// in the query, and the JSON reply read once into its "meta" and "response". The API's origin comes from the
// configuration ("Foursquare" "API"); without one no request is made.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "share/core/SHRRequest.h"
#include "share/services/foursquare/SHRFoursquareV2Venue.h"
#include "system/Location.h"

namespace lumentra {

class SHRFoursquareV2Request : public std::enable_shared_from_this<SHRFoursquareV2Request> {
public:
    static constexpr const char* Version = "20110927";
    using Callback = std::function<void(SHRFoursquareV2Request&)>;

    // "<origin>/v2", or nothing when the API's origin is not configured.
    static std::optional<std::string> apiBase();
    // "&ll=…&llAcc=…&alt=…&altAcc=…"; every number 0 without a location.
    static std::string locationPart(const std::optional<sys::Location>& location);

    // Each answers null when the API is not configured. The callback comes once, on the starting thread.
    static std::shared_ptr<SHRFoursquareV2Request> requestProfileForUserId(
        const std::string& userId, Callback isFinished, const std::string& accessToken, bool autostart);
    // The query is added, escaped, when there is one.
    static std::shared_ptr<SHRFoursquareV2Request> requestVenuesSearchLocation(const std::optional<sys::Location>& location,
        const std::optional<std::string>& query, Callback isFinished, const std::string& accessToken, bool autostart);
    // A POST with an empty body; the message goes as "shout" when it is not empty.
    static std::shared_ptr<SHRFoursquareV2Request> requestCheckinLocation(const std::optional<sys::Location>& location,
        const SHRFoursquareV2Venue& venue, const std::string& message, Callback isFinished,
        const std::string& accessToken, bool autostart);

    void start();
    void cancel();
    const SHRRequest& request() const { return *m_request; }
    bool success() const { return m_request->success(); }

    // The reply when it is a JSON dictionary, else null; read once per run.
    const fnd::Value& foursquareResult();
    // The result's "meta" and "response", or null.
    fnd::Value foursquareMeta();
    fnd::Value foursquareResponse();
    // Nothing for a successful request; else the error made from the meta, once.
    const std::optional<fnd::Error>& foursquareError();

    // The reply's text read as the service's JSON: a dictionary, or null for anything else.
    static fnd::Value parseReply(const std::optional<std::string>& text);

private:
    SHRFoursquareV2Request() = default;
    static std::shared_ptr<SHRFoursquareV2Request> make(
        const std::string& url, std::optional<std::string> body, Callback isFinished, bool autostart);

    std::shared_ptr<SHRRequest> m_request;
    Callback m_isFinished;
    std::shared_ptr<SHRFoursquareV2Request> m_running;
    std::optional<fnd::Value> m_result;
    std::optional<std::optional<fnd::Error>> m_error;
};

} // namespace lumentra
