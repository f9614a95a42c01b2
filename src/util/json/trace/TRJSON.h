#pragma once
// The facade over one TRJsonParser and one TRJsonWriter (both with the nesting limit 512). After a failed
// operation its own error trace is a copy of the component's; a successful one leaves it as it was.
#include <optional>
#include <string>
#include <string_view>

#include "util/json/trace/TRJsonParser.h"
#include "util/json/trace/TRJsonWriter.h"

namespace lumentra {

enum class AllowScalar : bool { No, Yes };

class TRJSON : public TRJsonBase {
public:
    TRJSON();

    std::optional<fnd::Value> objectWithString(std::optional<std::string_view> string);
    std::optional<std::string> stringWithObject(const fnd::Value& value);

    // With `error`, the last (outermost) error of the trace on failure; untouched on success.
    std::optional<fnd::Value> objectWithString(
        std::optional<std::string_view> string, AllowScalar allowScalar, std::optional<fnd::Error>* error);
    std::optional<fnd::Value> objectWithString(std::optional<std::string_view> string, std::optional<fnd::Error>* error)
    {
        return objectWithString(string, AllowScalar::No, error);
    }
    std::optional<fnd::Value> fragmentWithString(
        std::optional<std::string_view> string, std::optional<fnd::Error>* error)
    {
        return objectWithString(string, AllowScalar::Yes, error);
    }
    std::optional<std::string> stringWithObject(
        const fnd::Value& value, AllowScalar allowScalar, std::optional<fnd::Error>* error);
    std::optional<std::string> stringWithObject(const fnd::Value& value, std::optional<fnd::Error>* error)
    {
        return stringWithObject(value, AllowScalar::No, error);
    }
    std::optional<std::string> stringWithFragment(const fnd::Value& value, std::optional<fnd::Error>* error)
    {
        return stringWithObject(value, AllowScalar::Yes, error);
    }

    // The parser's limit; setting it sets the parser's and the writer's.
    unsigned maxDepth() const override { return m_jsonParser.maxDepth(); }
    void setMaxDepth(unsigned maxDepth) override;
    bool humanReadable() const { return m_jsonWriter.humanReadable(); }
    void setHumanReadable(bool humanReadable) { m_jsonWriter.setHumanReadable(humanReadable); }
    bool sortKeys() const { return m_jsonWriter.sortKeys(); }
    void setSortKeys(bool sortKeys) { m_jsonWriter.setSortKeys(sortKeys); }

    TRJsonParser& jsonParser() { return m_jsonParser; }
    TRJsonWriter& jsonWriter() { return m_jsonWriter; }

private:
    template <typename T>
    std::optional<T> finish(std::optional<T> result, const TRJsonBase& component, std::optional<fnd::Error>* error);

    TRJsonParser m_jsonParser;
    TRJsonWriter m_jsonWriter;
};

} // namespace lumentra
