/*
 * Joins the value type to the yajl reader and writer through free functions that keep no state
 * between calls. Reading takes a view of the receiver's bytes, feeds it in one chunk to a
 * short-lived YAJLDocument and returns that document's root. Writing runs one YAJLGen over the
 * value and returns its buffer.
 */
#include "util/json/yajl/YAJL.h"

#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "util/json/yajl/YAJLDocument.h"
#include "util/json/yajl/YAJLGen.h"

namespace lumentra {

std::optional<fnd::Value> yajl_JSONWithOptions(
    const fnd::Value& receiver, unsigned options, std::optional<fnd::Error>* error)
{
    std::string_view bytes;
    if (receiver.isData()) {
        const fnd::Data& data = receiver.asData();
        bytes = std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
    } else if (receiver.isString()) {
        bytes = receiver.asString();
    } else {
        throw fnd::Exception(YAJLParsingUnsupportedException,
            fnd::format(
                "Object of type (%s) must implement dataUsingEncoding: to be parsed", receiver.className().c_str()));
    }
    YAJLDocument document(options);
    document.parse(bytes.data(), bytes.size(), error);
    // A lone scalar such as true parses without error but opens no container, so the root stays
    // null and the answer is nothing.
    if (document.root().isNull()) return std::nullopt;
    return document.root();
}

std::optional<fnd::Value> yajl_JSON(const fnd::Value& receiver, std::optional<fnd::Error>* error)
{
    return yajl_JSONWithOptions(receiver, YAJLParserOptionsNone, error);
}

std::optional<fnd::Value> yajl_JSON(const fnd::Value& receiver)
{
    std::optional<fnd::Error> error;
    std::optional<fnd::Value> root = yajl_JSON(receiver, &error);
    // The root built before the error is given up here; the overload with an error parameter still
    // returns it.
    if (error) throw fnd::Exception(YAJLParserException, error->localizedDescription());
    return root;
}

std::string yajl_JSONStringWithOptions(const fnd::Value& value, unsigned options, std::string_view indentString)
{
    YAJLGen gen(options, indentString);
    gen.object(value);
    return gen.buffer();
}

std::string yajl_JSONString(const fnd::Value& value)
{
    return yajl_JSONStringWithOptions(value, 0, "  ");
}

} // namespace lumentra
