/*
 * Parses a login reply into a map from name to value: "SID=a" and "Auth=b" on separate lines
 * become two entries. A repeated name keeps its last value.
 */
#include "share/services/accounts/SHRGoogleReaderSession.h"

#include "foundation/Text.h"

namespace lumentra {

SHRGoogleReaderSession SHRGoogleReaderSessionFromReply(std::string_view reply)
{
    SHRGoogleReaderSession session;
    for (const std::string& line : fnd::split(reply, "\n")) {
        std::vector<std::string> pieces = fnd::split(line, "=");
        if (pieces.size() == 2) session[pieces[0]] = pieces[1];
    }
    return session;
}

} // namespace lumentra
