#pragma once
// One-call serializing of a string, an array or a dictionary (see JCSerializer). A string receiver is written
// as a top-level string (quoted unless IncludeQuotes::No); an array or dictionary receiver must be one
// (anything else fails with the "expected a NSArray or NSDictionary" error).
#include <optional>
#include <string>

#include "util/json/jsoncodec/JCSerializer.h"

namespace lumentra {

enum class IncludeQuotes : bool { No, Yes };

// Options 0; a string receiver with its quotes.
std::optional<std::string> JSONString(const fnd::Value& receiver);
std::optional<fnd::Data> JSONData(const fnd::Value& receiver);

// A string receiver.
std::optional<std::string> JSONStringWithOptions(
    const fnd::Value& string, unsigned options, IncludeQuotes includeQuotes, std::optional<fnd::Error>* error);
std::optional<fnd::Data> JSONDataWithOptions(
    const fnd::Value& string, unsigned options, IncludeQuotes includeQuotes, std::optional<fnd::Error>* error);

// An array or dictionary receiver, without or with a formatter for unsupported values.
std::optional<std::string> JSONStringWithOptions(
    const fnd::Value& collection, unsigned options, std::optional<fnd::Error>* error);
std::optional<fnd::Data> JSONDataWithOptions(
    const fnd::Value& collection, unsigned options, std::optional<fnd::Error>* error);
std::optional<std::string> JSONStringWithOptions(const fnd::Value& collection, unsigned options,
    JCSerializerDelegate* delegate, const char* selector, std::optional<fnd::Error>* error);
std::optional<fnd::Data> JSONDataWithOptions(const fnd::Value& collection, unsigned options,
    JCSerializerDelegate* delegate, const char* selector, std::optional<fnd::Error>* error);
std::optional<std::string> JSONStringWithOptions(const fnd::Value& collection, unsigned options,
    const JCUnsupportedClassFormatter& block, std::optional<fnd::Error>* error);
std::optional<fnd::Data> JSONDataWithOptions(const fnd::Value& collection, unsigned options,
    const JCUnsupportedClassFormatter& block, std::optional<fnd::Error>* error);

} // namespace lumentra
