#pragma once
// The text helpers of sharing: localised texts from "ShareCore.bundle", the escapings of form values and URLs,
// and the MD5 digest that services sign with.
#include <optional>
#include <string>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/URL.h"
#include "foundation/Value.h"

namespace lumentra {

// The text for `key` in the default table of "ShareCore.bundle" in the application bundle's resources; the key
// itself when it has none. The bundle is opened on first use and kept.
std::string SHRLocalizedFormat(const std::string& key);
// The localised format filled with the arguments (each "%@", "%d", ... takes the next one).
std::string SHRLocalizedText(const std::string& formatKey, const std::vector<std::string>& arguments = {});

// A form value or query value: "&amp;" read as "&", then the one standard escaping, so that "&", "+", "#" and
// "=" reach the service as themselves. Nothing gives "".
std::string SHRPercentEncode(const std::optional<std::string>& text);
// The URL's whole text escaped for use as one value, reserved characters and "%" included. Nothing gives "".
std::string SHRPercentEncodeURL(const std::optional<fnd::URL>& url);

// The bundle those texts come from (tests choose its language).
fnd::Bundle& SHRShareCoreBundle();

// 32 lower-case hex digits.
std::string SHRmd5(const fnd::Data& bytes);

} // namespace lumentra
