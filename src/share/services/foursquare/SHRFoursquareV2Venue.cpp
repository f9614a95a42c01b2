/*
 * Turns the service's parsed JSON into plain venue values, without failing on a reply of an
 * unexpected shape. venuesFromResponse walks the response and hands each dictionary to
 * venueFromDictionary, which reads its members through two helpers that test the kind before they
 * read.
 */
#include "share/services/foursquare/SHRFoursquareV2Venue.h"

namespace lumentra {

namespace {

// A member of another kind is not converted: an "id" sent as the number 42 reads as an empty
// string.
std::string stringMember(const fnd::Value& dictionary, const std::string& key)
{
    const fnd::Value* member = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    return member && member->isString() ? member->asString() : std::string();
}

// Numbers count as well as booleans, so 1 marks a category as primary; the string "true" does not.
bool isPrimary(const fnd::Value& category)
{
    const fnd::Value* primary = category.isDictionary() ? category.find("primary") : nullptr;
    return primary && (primary->isBool() || primary->isNumber()) && primary->asBool();
}

} // namespace

SHRFoursquareV2Venue SHRFoursquareV2Venue::venueFromDictionary(const fnd::Value& dictionary)
{
    SHRFoursquareV2Venue venue;
    venue.venueId = stringMember(dictionary, "id");
    venue.name = stringMember(dictionary, "name");
    if (const fnd::Value* location = dictionary.isDictionary() ? dictionary.find("location") : nullptr)
        venue.address = stringMember(*location, "address");
    const fnd::Value* categories = dictionary.isDictionary() ? dictionary.find("categories") : nullptr;
    if (categories && categories->isArray()) {
        for (const fnd::Value& category : categories->asArray()) {
            // The first primary category ends the walk even when it has no icon string; a later
            // primary one is not consulted. isPrimary has also made sure that this category is a
            // dictionary.
            if (!isPrimary(category)) continue;
            const fnd::Value* icon = category.find("icon");
            if (icon && icon->isString()) venue.icon = icon->asString();
            break;
        }
    }
    return venue;
}

std::vector<SHRFoursquareV2Venue> SHRFoursquareV2Venue::venuesFromResponse(const fnd::Value& response)
{
    std::vector<SHRFoursquareV2Venue> venues;
    const fnd::Value* entries = response.isDictionary() ? response.find("venues") : nullptr;
    if (!entries || !entries->isArray()) return venues;
    for (const fnd::Value& entry : entries->asArray())
        if (entry.isDictionary()) venues.push_back(venueFromDictionary(entry));
    return venues;
}

} // namespace lumentra
