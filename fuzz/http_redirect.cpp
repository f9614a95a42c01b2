// A redirect's head comes from any server a request reaches. Both HTTP engines read its Location field against the
// address that answered and judge where it leads before following. The first byte picks the request's address and
// the one that answered, the second the status and whether the request carries a body; each following line is one
// Location field. The field looked up in the response is the first one; an address resolved from it is one line
// with no blank or control character; and a redirect that is followed from https stays on https.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/net/HTTPURLResponse.h"
#include "foundation/net/RedirectRule.h"

using namespace lumentra::fnd;

namespace {

bool startsWithHTTPS(std::string_view address)
{
    if (address.size() < 8) return false;
    std::string scheme(address.substr(0, 8));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return scheme == "https://";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::array<std::pair<std::string_view, std::string_view>, 4> kHops = { {
        { "http://www.example.org/docs/page?x=1", "http://www.example.org/docs/page?x=1" },
        { "https://store.example.com/shop.plist", "https://cdn.example.com:8443/a/b/" },
        { "https://user:secret@api.example.com/v1/", "https://api.example.com/v1/login" },
        { "http://127.0.0.1:8080/x", "http://[::1]:8080/y/z" },
    } };
    static const std::array<long, 8> kStatuses = { 301, 302, 303, 307, 308, 300, 304, 200 };
    if (size < 2) return 0;
    const auto& [original, from] = kHops[data[0] % kHops.size()];
    const long status = kStatuses[data[1] % kStatuses.size()];
    const bool sendsBody = data[1] & 0x80;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    // Field names come in any case; every other line spells it in lower case.
    HTTPHeaderFields fields;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        fields.emplace_back(fields.size() % 2 ? "location" : "Location", std::string(text.substr(start, end - start)));
        start = end + 1;
    }
    const HTTPURLResponse response(std::string(from), static_cast<int>(status), fields, -1);
    const std::optional<std::string> location = response.valueForHTTPHeaderField("LOCATION");
    if (!location || *location != fields.front().second) std::abort();

    for (const auto& [name, value] : fields) {
        const std::optional<std::string> target = detail::resolvedLocation(std::string(from), value);
        if (!target) continue;
        if (target->empty()) std::abort();
        for (char c : *target) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte <= 0x20 || byte == 0x7F) std::abort();
        }
        const detail::RedirectVerdict verdict
            = detail::redirectVerdict(std::string(original), std::string(from), *target, status, sendsBody);
        const bool followed = verdict == detail::RedirectVerdict::Follow
            || verdict == detail::RedirectVerdict::FollowWithoutCredentials;
        if (followed && startsWithHTTPS(from) && !startsWithHTTPS(*target)) std::abort();
        if (followed != (*detail::redirectRefusalDescription(verdict) == '\0')) std::abort();
    }
    return 0;
}
