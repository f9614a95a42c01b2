#include "shell/push/PushPayload.h"

#include "util/json/yajl/YAJL.h"

namespace lumentra {

std::optional<fnd::Value> parsePushPayload(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > kMaximumPushPayload) return std::nullopt;
    std::optional<fnd::Error> error;
    std::optional<fnd::Value> value;
    try {
        value = yajl_JSON(fnd::Value::data(bytes.data(), bytes.size()), &error);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (error || !value || !value->isDictionary()) return std::nullopt;
    return value;
}

} // namespace lumentra
