/*
 * Gives the signing code one place for escaping, decoding and cutting off a query: "/p?a=1"
 * becomes "/p".
 */
#include "share/oauth/OAURLEncoding.h"

#include "foundation/Text.h"

namespace lumentra {

std::string OAURLEncodedString(std::string_view text)
{
    return fnd::percentEscape(text);
}

std::string OAURLDecodedString(std::string_view text)
{
    return fnd::percentDecode(text);
}

std::string OAURLStringWithoutQuery(const fnd::URL& url)
{
    const std::string& text = url.absoluteString();
    return text.substr(0, text.find('?'));
}

} // namespace lumentra
