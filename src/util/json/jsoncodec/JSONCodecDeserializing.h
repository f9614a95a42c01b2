#pragma once
// One-shot decoding of a string or a byte buffer, each with a decoder of its own (see JSONDecoder). A string is
// taken as UTF-8 first; a lone surrogate in it becomes "?".
#include <optional>
#include <string_view>

#include "foundation/Error.h"

namespace lumentra {

std::optional<fnd::Value> objectFromJSONString(std::u16string_view string);
std::optional<fnd::Value> objectFromJSONStringWithParseOptions(
    std::u16string_view string, unsigned parseOptions, std::optional<fnd::Error>* error = nullptr);
std::optional<fnd::Value> mutableObjectFromJSONString(std::u16string_view string);
std::optional<fnd::Value> mutableObjectFromJSONStringWithParseOptions(
    std::u16string_view string, unsigned parseOptions, std::optional<fnd::Error>* error = nullptr);

std::optional<fnd::Value> objectFromJSONData(const fnd::Data& data);
std::optional<fnd::Value> objectFromJSONDataWithParseOptions(
    const fnd::Data& data, unsigned parseOptions, std::optional<fnd::Error>* error = nullptr);
std::optional<fnd::Value> mutableObjectFromJSONData(const fnd::Data& data);
std::optional<fnd::Value> mutableObjectFromJSONDataWithParseOptions(
    const fnd::Data& data, unsigned parseOptions, std::optional<fnd::Error>* error = nullptr);

} // namespace lumentra
