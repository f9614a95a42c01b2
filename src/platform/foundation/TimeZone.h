#pragma once
// The names the program reports for where it runs: the local time zone's and the current locale's.
#include <string>

namespace lumentra::fnd {

// The local time zone's name: $TZ (without a leading ':'), else the zone /etc/localtime links to
// ("Europe/Moscow"), else "UTC".
std::string localTimeZoneName();

// The current locale's identifier ("ru_RU"): the first of $LC_ALL, $LC_MESSAGES and $LANG that is set, without its
// encoding and modifier; "en_US" for none, "C" or "POSIX".
std::string currentLocaleIdentifier();

} // namespace lumentra::fnd
