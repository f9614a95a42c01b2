// What the OAuth services answer comes from outside: token replies, the callback's query, a status post's error
// body and the image host's reply. Each is read into its pieces or nothing, never a crash; a token read from a
// reply keeps only what the reply held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "share/oauth/OAToken.h"
#include "share/oauth/SHROAuthView.h"
#include "share/services/SHRTwitter.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        OAToken token = OAToken::fromHTTPResponseBody(text);
        if (token.key.size() > text.size() || token.secret.size() > text.size()) std::abort();
        break;
    }
    case 1: {
        auto params = SHROAuthView::callbackQueryParams("http://127.0.0.1/cb?" + text);
        (void)SHROAuthView::leadsToCallback(text, "http://127.0.0.1/cb");
        if (params)
            for (const auto& [name, value] : *params)
                if (name.find('=') != std::string::npos || value.find('=') != std::string::npos) std::abort();
        break;
    }
    case 2:
        if (SHRTwitter::errorTextOfReply(text).size() > text.size() + 13) std::abort();
        break;
    default:
        if (auto link = SHRTwitter::imageHostLink(text); link && link->find("</url>") != std::string::npos)
            std::abort();
        break;
    }
    return 0;
}
