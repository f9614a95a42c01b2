#include "shell/push/PushPayload.h"

#include "util/json/jsoncodec/JSONDecoder.h"

namespace lumentra {

std::optional<fnd::Value> parsePushPayload(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > kMaximumPushPayload) return std::nullopt;
    // The strict decoder: a text cut short is no JSON at all, not the part of an object read before the cut.
    std::optional<fnd::Error> error;
    std::optional<fnd::Value> value;
    try {
        value = JSONDecoder::decoder()->objectWithUTF8String(bytes.data(), bytes.size(), &error);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (error || !value || !value->isDictionary()) return std::nullopt;
    return value;
}

} // namespace lumentra
