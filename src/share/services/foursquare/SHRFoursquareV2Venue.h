#pragma once
// A place of the check-in service, as its venue search answers it.
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace lumentra {

struct SHRFoursquareV2Venue {
    std::string venueId;
    std::string name;
    std::string address;
    // The picture of the venue's primary category; none when no category is primary.
    std::optional<std::string> icon;

    // "id", "name", the "address" of "location" and the "icon" of the first category whose "primary" is true.
    // Members that are missing or of another kind read as empty.
    static SHRFoursquareV2Venue venueFromDictionary(const fnd::Value& dictionary);
    // One venue per dictionary of the response's "venues"; anything else there is passed over.
    static std::vector<SHRFoursquareV2Venue> venuesFromResponse(const fnd::Value& response);
};

} // namespace lumentra
