#pragma once
// A push's payload as the push service hands it over: a JSON object of at most 4 KiB. Anything else (longer,
// not JSON, an array or a plain value at the top) is no push and is ignored.
#include <optional>
#include <string_view>

#include "foundation/Value.h"

namespace lumentra {

inline constexpr size_t kMaximumPushPayload = 4096;

std::optional<fnd::Value> parsePushPayload(std::string_view bytes);

} // namespace lumentra
