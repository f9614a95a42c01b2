#include "util/json/yajl/YAJLGen.h"

#include <yajl/yajl_gen.h>

#include <cmath>
#include <new>

#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "util/codec/YAJL_PXBase64.h"
#include "util/json/JSONText.h"

namespace lumentra {

namespace {

// Seconds from 1970-01-01 to the dates' reference, 2001-01-01 (UTC).
constexpr double kSecondsFrom1970To2001 = 978307200.0;

yajl_gen genOf(void* handle)
{
    return static_cast<yajl_gen>(handle);
}

const unsigned char* bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

bool isIndentWhiteSpace(std::string_view text)
{
    return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

// A container too deep for the library fails as a value that cannot be written; a container that holds itself
// ends here instead of writing until the stack runs out.
[[noreturn]] void throwTooDeep(const fnd::Value& value)
{
    throw fnd::Exception(YAJLGenInvalidObjectException,
        fnd::format("Nesting too deep: %s (more than %d levels)", value.className().c_str(), YAJL_MAX_DEPTH - 1));
}

} // namespace

void YAJLGen::HandleDeleter::operator()(void* handle) const
{
    yajl_gen_free(genOf(handle));
}

YAJLGen::YAJLGen(unsigned genOptions, std::string_view indentString)
    : m_genOptions(genOptions)
    , m_indentString(indentString)
    , m_handle(yajl_gen_alloc(nullptr))
{
    if (!m_handle) throw std::bad_alloc();
    yajl_gen g = genOf(m_handle.get());
    yajl_gen_config(g, yajl_gen_beautify, (genOptions & GenBeautify) ? 1 : 0);
    // The library would take any other indent and then write through a null pointer.
    if (isIndentWhiteSpace(m_indentString)) yajl_gen_config(g, yajl_gen_indent_string, m_indentString.c_str());
}

YAJLGen::~YAJLGen() = default;

void YAJLGen::null()
{
    yajl_gen_null(genOf(m_handle.get()));
}
void YAJLGen::boolean(bool value)
{
    yajl_gen_bool(genOf(m_handle.get()), value ? 1 : 0);
}

void YAJLGen::number(const fnd::Value& number)
{
    // NaN and the infinities have no JSON text; the library would write "nan" and "inf" unchecked.
    if (json::isNonFiniteNumber(number)) unsupported(number);
    std::string text = json::numberText(number);
    yajl_gen_number(genOf(m_handle.get()), text.data(), text.size());
}

void YAJLGen::string(std::string_view text)
{
    yajl_gen_string(genOf(m_handle.get()), bytesOf(text), text.size());
}
void YAJLGen::startDictionary()
{
    yajl_gen_map_open(genOf(m_handle.get()));
}
void YAJLGen::endDictionary()
{
    yajl_gen_map_close(genOf(m_handle.get()));
}
void YAJLGen::startArray()
{
    yajl_gen_array_open(genOf(m_handle.get()));
}
void YAJLGen::endArray()
{
    yajl_gen_array_close(genOf(m_handle.get()));
}

void YAJLGen::clear()
{
    yajl_gen g = genOf(m_handle.get());
    yajl_gen_clear(g);
    // Without a reset a generator that has finished one value refuses every further event.
    yajl_gen_reset(g, nullptr);
}

std::string YAJLGen::buffer() const
{
    const unsigned char* bytes = nullptr;
    size_t length = 0;
    yajl_gen_get_buf(genOf(m_handle.get()), &bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

void YAJLGen::unsupported(const fnd::Value& value)
{
    if (m_genOptions & GenUnknownAsNull) {
        null();
        return;
    }
    throw fnd::Exception(YAJLGenInvalidObjectException,
        fnd::format("Unknown object type: %s (%s)", value.className().c_str(), value.description().c_str()));
}

void YAJLGen::object(const fnd::Value& value)
{
    write(value, 0);
}

void YAJLGen::writeContainer(const fnd::Value& value, unsigned depth)
{
    yajl_gen g = genOf(m_handle.get());
    yajl_gen_status opened = value.isArray() ? yajl_gen_array_open(g) : yajl_gen_map_open(g);
    if (opened == yajl_max_depth_exceeded) throwTooDeep(value);
    if (value.isArray()) {
        for (const fnd::Value& element : value.asArray()) write(element, depth + 1);
        endArray();
        return;
    }
    for (const auto& [key, element] : value.asDictionary()) {
        string(key);
        write(element, depth + 1);
    }
    endDictionary();
}

void YAJLGen::write(const fnd::Value& value, unsigned depth)
{
    // An object's own JSON form may itself hold objects; each stands in for one level.
    if (depth >= YAJL_MAX_DEPTH) throwTooDeep(value);
    if (const fnd::Object* object = value.asObject()) {
        if (std::optional<fnd::Value> form = object->JSON()) {
            write(*form, depth + 1);
            return;
        }
    }
    switch (value.type()) {
    case fnd::ValueType::Array:
    case fnd::ValueType::Dictionary:
        writeContainer(value, depth);
        return;
    case fnd::ValueType::Bool:
        boolean(value.asBool());
        return;
    case fnd::ValueType::Number:
        if (value.numberType() == fnd::NumberType::Char)
            boolean(value.asBool());
        else if (json::isNonFiniteNumber(value))
            unsupported(value);
        else
            number(value);
        return;
    case fnd::ValueType::String:
        string(value.asString());
        return;
    case fnd::ValueType::Null:
        null();
        return;
    default:
        break;
    }
    if (m_genOptions & GenExtendedTypes) {
        switch (value.type()) {
        case fnd::ValueType::Date: {
            // Milliseconds since 1970, rounded half away from zero.
            double milliseconds = std::round((value.asDate() + kSecondsFrom1970To2001) * 1000.0);
            if (!(std::fabs(milliseconds) < 9.2e18)) break;
            number(fnd::Value::integer(static_cast<int64_t>(milliseconds)));
            return;
        }
        case fnd::ValueType::Data:
            // An empty buffer has no base64 form of its own; it is the empty text.
            string(YAJL_PXBase64::stringByEncodingData(value.asData()).value_or(""));
            return;
        case fnd::ValueType::Url:
            string(value.urlString());
            return;
        default:
            break;
        }
    }
    unsupported(value);
}

} // namespace lumentra
