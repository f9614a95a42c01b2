#pragma once
// The check-in service's errors, made from the "meta" of its replies.
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace lumentra {

inline constexpr const char* SHRFoursquareV2ErrorDomain = "SHRFoursquareV2ErrorDomain";
inline constexpr const char* SHRFoursquareV2ErrorTypeKey = "SHRFoursquareV2ErrorTypeKey";
inline constexpr const char* SHRFoursquareV2MetaKey = "SHRFoursquareV2MetaKey";

// Code: the meta's "code" (0 without one, or without a meta); user info: its "errorType" and the meta itself when
// present, and the description the user reads ("Could not authenticate you. Please relogin." for 401).
fnd::Error errorWithFoursquareMeta(const fnd::Value* meta);
// A refused token: the user has to log in again.
bool foursquareRelogin(const fnd::Error& error);

} // namespace lumentra
