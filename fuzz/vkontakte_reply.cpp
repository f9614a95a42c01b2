// What VKontakte answers and where its login redirects: any bytes make a reply that is answered, an error, a
// captcha demand or broken, never a crash; what the chain reads from an answered reply is never empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "share/services/vkontakte/SHRVkontakteReply.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fnd::Data bytes(data, data + size);
    const SHRVkontakteReply method = SHRVkontakteMethodReply(bytes);
    if (auto url = SHRVkontakteUploadURL(method); url && url->empty()) std::abort();
    if (auto id = SHRVkontakteSavedPhotoId(method); id && id->empty()) std::abort();
    if (method.kind == SHRVkontakteReply::Kind::CaptchaNeeded
        && (method.captchaSid.empty() || method.captchaImage.empty()))
        std::abort();
    const SHRVkontakteReply upload = SHRVkontakteUploadReply(bytes);
    if (auto photo = SHRVkontakteUploadedPhotoFrom(upload); photo && (photo->server.empty() || photo->hash.empty()))
        std::abort();

    const std::string url(data, data + size);
    const SHRVkontakteLogin login = SHRVkontakteLoginFromRedirect(url);
    if ((login.accessToken && (login.accessToken->empty() || login.accessToken->find('&') != std::string::npos))
        || (login.userId && (login.userId->empty() || login.userId->find('&') != std::string::npos)))
        std::abort();
    const std::string escaped = SHRVkontakteURLEncodedString(url);
    if (escaped.find_first_of("&#=+ ?/") != std::string::npos) std::abort();
    return 0;
}
