/*
 * Copies a reply's bytes into a string and checks them as a whole, so one malformed sequence
 * discards the entire text.
 */
#include "share/oauth/OAServiceTicket.h"

#include "foundation/Text.h"

namespace lumentra {

std::optional<std::string> OAServiceTicket::body() const
{
    if (data.empty()) return std::nullopt;
    std::string text(data.begin(), data.end());
    if (!fnd::isValidUtf8(text)) return std::nullopt;
    return text;
}

} // namespace lumentra
