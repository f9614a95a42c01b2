#pragma once
// The reading service's login reply: lines of "Name=value" ("SID=…", "Auth=…", or "Error=BadAuthentication").
#include <map>
#include <string>
#include <string_view>

namespace lumentra {

using SHRGoogleReaderSession = std::map<std::string, std::string>;

// The reply split on line feeds, each line on "=", keeping the lines that give exactly a name and a value.
SHRGoogleReaderSession SHRGoogleReaderSessionFromReply(std::string_view reply);

} // namespace lumentra
