#pragma once
// One-line reading and writing, each on a new parser or writer with the default nesting limit. A failure
// answers nothing and logs the component's error trace.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace lumentra {

std::optional<fnd::Value> JSONValue(std::optional<std::string_view> string);
std::optional<fnd::Value> JSONFragmentValue(std::optional<std::string_view> string);
std::optional<std::string> JSONRepresentation(const fnd::Value& value);
std::optional<std::string> JSONFragment(const fnd::Value& value);

} // namespace lumentra
