/*
 * Runs one read or write on a parser or writer local to the call, then passes the result through
 * `logged`, which writes the error trace to the log when there is no result.
 */
#include "util/json/trace/TRJsonConveniences.h"

#include "foundation/Log.h"
#include "util/json/trace/TRJsonParser.h"
#include "util/json/trace/TRJsonWriter.h"

namespace lumentra {

namespace {

// `component` is taken by reference and its trace read only in the body, after the argument
// holding the result has been evaluated, so the trace belongs to that operation.
template <typename T> std::optional<T> logged(std::optional<T> result, const TRJsonBase& component, const char* what)
{
    if (!result)
        fnd::log(fnd::LogLevel::Error,
            std::string("-") + what + " failed. Error trace is: " + describeErrorTrace(component.errorTrace()));
    return result;
}

} // namespace

std::optional<fnd::Value> JSONValue(std::optional<std::string_view> string)
{
    TRJsonParser parser;
    return logged(parser.objectWithString(string), parser, "JSONValue");
}

std::optional<fnd::Value> JSONFragmentValue(std::optional<std::string_view> string)
{
    TRJsonParser parser;
    return logged(parser.fragmentWithString(string), parser, "JSONFragmentValue");
}

std::optional<std::string> JSONRepresentation(const fnd::Value& value)
{
    TRJsonWriter writer;
    return logged(writer.stringWithObject(value), writer, "JSONRepresentation");
}

std::optional<std::string> JSONFragment(const fnd::Value& value)
{
    TRJsonWriter writer;
    return logged(writer.stringWithFragment(value), writer, "JSONFragment");
}

} // namespace lumentra
