/*
 * Forwards reading to the parser member and writing to the writer member, passing each outcome
 * through `finish`, which copies that component's errors here on failure. The depth limit is held
 * in the facade's base and in both components, so it is changed through `setMaxDepth`, which
 * updates all three together.
 */
#include "util/json/trace/TRJSON.h"

namespace lumentra {

TRJSON::TRJSON()
{
    setMaxDepth(TRJsonDefaultMaxDepth);
}

void TRJSON::setMaxDepth(unsigned maxDepth)
{
    TRJsonBase::setMaxDepth(maxDepth);
    m_jsonParser.setMaxDepth(maxDepth);
    m_jsonWriter.setMaxDepth(maxDepth);
}

template <typename T>
std::optional<T> TRJSON::finish(std::optional<T> result, const TRJsonBase& component, std::optional<fnd::Error>* error)
{
    if (!result) {
        // The copy must come before `error` is filled, because that is taken from the facade's own
        // trace. Its last entry is the outermost error, with the earlier ones chained beneath it.
        setErrorTrace(component.errorTrace());
        if (error && !errorTrace().empty()) *error = errorTrace().back();
    }
    return result;
}

std::optional<fnd::Value> TRJSON::objectWithString(std::optional<std::string_view> string)
{
    return finish(m_jsonParser.objectWithString(string), m_jsonParser, nullptr);
}

std::optional<std::string> TRJSON::stringWithObject(const fnd::Value& value)
{
    return finish(m_jsonWriter.stringWithObject(value), m_jsonWriter, nullptr);
}

std::optional<fnd::Value> TRJSON::objectWithString(
    std::optional<std::string_view> string, AllowScalar allowScalar, std::optional<fnd::Error>* error)
{
    auto result = allowScalar == AllowScalar::Yes ? m_jsonParser.fragmentWithString(string)
                                                  : m_jsonParser.objectWithString(string);
    return finish(std::move(result), m_jsonParser, error);
}

std::optional<std::string> TRJSON::stringWithObject(
    const fnd::Value& value, AllowScalar allowScalar, std::optional<fnd::Error>* error)
{
    auto result = allowScalar == AllowScalar::Yes ? m_jsonWriter.stringWithFragment(value)
                                                  : m_jsonWriter.stringWithObject(value);
    return finish(std::move(result), m_jsonWriter, error);
}

} // namespace lumentra
