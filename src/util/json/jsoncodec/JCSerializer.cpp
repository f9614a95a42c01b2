/*
 * Turns a value into JSON text by walking it recursively and appending to one output string.
 * serializeObject checks the delegate, then runs a Writer made for that call alone: writeTop
 * applies the demands on the top value, write swaps an unsupported value for the formatter's
 * replacement, and writeSupported picks the text by kind, with containers coming back to write for
 * their elements. A false return ends the walk at once; the message kept by fail then becomes the
 * error, and the text written so far is dropped.
 */
#include "util/json/jsoncodec/JCSerializer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "util/json/JSONText.h"

namespace lumentra {

namespace {

// One call's working state: the output, the indent level and the first error.
class Writer {
public:
    // The formatter is held by reference, the delegate and selector as bare pointers. They must
    // outlive the Writer, which holds because it is a local of serializeObject.
    Writer(unsigned options, unsigned encodeOption, const JCUnsupportedClassFormatter& block,
        JCSerializerDelegate* delegate, const char* selector)
        : m_options(options)
        , m_encodeOption(encodeOption)
        , m_block(block)
        , m_delegate(delegate)
        , m_selector(selector)
    {
    }

    bool writeTop(const fnd::Value& value);
    const std::string& output() const { return m_out; }
    const std::string& message() const { return m_message; }
    bool fail(std::string message)
    {
        // The first message wins; a later failure does not overwrite it.
        if (m_message.empty()) m_message = std::move(message);
        return false;
    }

private:
    bool write(const fnd::Value& value, unsigned depth);
    bool writeSupported(const fnd::Value& value, unsigned depth);
    bool writeString(const std::string& text, bool quoted);
    bool writeNumber(const fnd::Value& number);
    bool writeArray(const fnd::Value& array, unsigned depth);
    bool writeDictionary(const fnd::Value& dictionary, unsigned depth);
    bool isSupported(const fnd::Value& value) const;
    std::optional<fnd::Value> format(const fnd::Value& value);
    void newline();
    void open(char bracket);
    void close(char bracket);
    bool indenting() const { return m_options & JCWriteFlagIndent; }

    unsigned m_options;
    unsigned m_encodeOption;
    const JCUnsupportedClassFormatter& m_block;
    JCSerializerDelegate* m_delegate;
    const char* m_selector;
    std::string m_out;
    unsigned m_level = 0;
    std::string m_message;
};

void Writer::newline()
{
    m_out += '\n';
    m_out.append(size_t(m_level) * 2, ' ');
}

// The level goes up before the newline here and down before the newline in close, so with
// indenting the contents sit two spaces deeper than the closing bracket, which lines up with the
// line that opened it.
void Writer::open(char bracket)
{
    m_out += bracket;
    if (indenting()) {
        ++m_level;
        newline();
    }
}

void Writer::close(char bracket)
{
    if (indenting()) {
        --m_level;
        newline();
    }
    m_out += bracket;
}

bool Writer::writeString(const std::string& raw, bool quoted)
{
    static const char kHex[] = "0123456789abcdef";
    auto escapeUnit = [&](uint32_t unit) {
        m_out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) m_out += kHex[(unit >> shift) & 0xF];
    };
    // A byte sequence that is not UTF-8 cannot be a character; it is written as "?".
    std::string text = json::isValidUtf8(raw) ? std::string() : json::toValidUtf8(raw, "?");
    // An empty `text` means that `raw` was valid: a repaired string holds at least one "?" and so
    // cannot be empty.
    const std::string& s = text.empty() ? raw : text;
    if (quoted) m_out += '"';
    bool asciiOnly = m_options & JCWriteFlagAsciiOnly;
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '\b':
            m_out += "\\b";
            continue;
        case '\t':
            m_out += "\\t";
            continue;
        case '\n':
            m_out += "\\n";
            continue;
        case '\f':
            m_out += "\\f";
            continue;
        case '\r':
            m_out += "\\r";
            continue;
        case '"':
            m_out += "\\\"";
            continue;
        case '\\':
            m_out += "\\\\";
            continue;
        case '/':
            m_out += (m_options & JCWriteFlagEscapeSlash) ? "\\/" : "/";
            continue;
        default:
            break;
        }
        if (c < 0x20) {
            escapeUnit(c);
        } else if (c < 0x80 || !asciiOnly) {
            // Without the ASCII flag, the bytes of a longer character pass through one at a time
            // and unchanged. 0x7F is not escaped in either mode.
            m_out += static_cast<char>(c);
        } else {
            size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (i + length > s.size()) return fail("Error converting UTF8.");
            uint32_t cp = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
            for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            i += length - 1;
            if (cp > 0xFFFF) {
                // A code point above 0xFFFF needs two escapes. For U+1F600 the offset is 0xF600:
                // its upper bits, 0x3D, give d83d and its lower ten bits, 0x200, give de00.
                escapeUnit(0xD800 + ((cp - 0x10000) >> 10));
                escapeUnit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                escapeUnit(cp);
            }
        }
    }
    if (quoted) m_out += '"';
    return true;
}

bool Writer::writeNumber(const fnd::Value& number)
{
    switch (number.numberType()) {
    case fnd::NumberType::Float:
    case fnd::NumberType::Double:
    case fnd::NumberType::Decimal: {
        double value = number.asDouble();
        if (!std::isfinite(value))
            return fail("Floating point values must be finite.  JSON does not support NaN or Infinity.");
        // 17 significant digits are enough for a double to read back unchanged, though not the
        // shortest text: 0.1 becomes 0.10000000000000001. A whole value gets no fraction, so 1.0
        // becomes 1. Decimal numbers are written from their double value as well.
        m_out += fnd::format("%.17g", value);
        return true;
    }
    // Kept apart from the signed case, since values above 2^63 - 1 do not fit a signed 64-bit
    // integer.
    case fnd::NumberType::UInt64:
        m_out += std::to_string(number.asUnsigned());
        return true;
    default:
        m_out += std::to_string(number.asInt());
        return true;
    }
}

bool Writer::writeArray(const fnd::Value& array, unsigned depth)
{
    open('[');
    bool first = true;
    for (const fnd::Value& element : array.asArray()) {
        if (!first) {
            m_out += ',';
            if (indenting()) newline();
        }
        first = false;
        // Leaving without close is fine on failure, since the unfinished text is not used.
        if (!write(element, depth + 1)) return false;
    }
    close(']');
    return true;
}

bool Writer::writeDictionary(const fnd::Value& dictionary, unsigned depth)
{
    // Compact output keeps the dictionary's own order; indented output sorts the keys (the stored order here
    // already is ascending byte order, which is also code point order).
    open('{');
    bool first = true;
    for (const auto& [key, value] : dictionary.asDictionary()) {
        if (!first) {
            m_out += ',';
            if (indenting()) newline();
        }
        first = false;
        // Keys keep their quotes whatever the encode option says; only a top-level string can lose
        // them.
        if (!writeString(key, true)) return false;
        m_out += indenting() ? ": " : ":";
        if (!write(value, depth + 1)) return false;
    }
    close('}');
    return true;
}

// Has to agree with the cases in writeSupported: a kind accepted here but not handled there would
// fail without a message.
bool Writer::isSupported(const fnd::Value& value) const
{
    switch (value.type()) {
    case fnd::ValueType::Null:
    case fnd::ValueType::Bool:
    case fnd::ValueType::Number:
    case fnd::ValueType::String:
    case fnd::ValueType::Array:
    case fnd::ValueType::Dictionary:
        return true;
    default:
        return false;
    }
}

std::optional<fnd::Value> Writer::format(const fnd::Value& value)
{
    // The function takes precedence over the delegate; if it answers nothing, the delegate is not
    // asked.
    if (m_block) return m_block(value);
    if (m_delegate) return m_delegate->performSelector(m_selector, value);
    return std::nullopt;
}

bool Writer::writeSupported(const fnd::Value& value, unsigned depth)
{
    switch (value.type()) {
    case fnd::ValueType::Null:
        m_out += "null";
        return true;
    case fnd::ValueType::Bool:
        m_out += value.asBool() ? "true" : "false";
        return true;
    case fnd::ValueType::Number:
        return writeNumber(value);
    case fnd::ValueType::String:
        return writeString(value.asString(), true);
    // The outermost container has depth 0, so JCMaxDepth nested levels pass and one more fails.
    case fnd::ValueType::Array:
    case fnd::ValueType::Dictionary:
        // A container that holds itself ends here instead of writing until the stack runs out.
        if (depth >= JCMaxDepth)
            return fail(
                fnd::format("Unable to serialize an array or dictionary nested deeper than %u levels.", JCMaxDepth));
        return value.isArray() ? writeArray(value, depth) : writeDictionary(value, depth);
    default:
        return false;
    }
}

bool Writer::write(const fnd::Value& value, unsigned depth)
{
    if (isSupported(value)) return writeSupported(value, depth);
    std::optional<fnd::Value> replacement = format(value);
    if (!replacement) return fail(fnd::format("Unable to serialize object class %s.", value.className().c_str()));
    // The formatter gets one chance per value: a replacement that is itself unsupported fails
    // instead of being formatted again.
    if (!isSupported(*replacement))
        return fail(fnd::format("Unable to serialize object class %s that was returned by the unsupported class "
                                "formatter.  Original object class was %s.",
            replacement->className().c_str(), value.className().c_str()));
    // The replacement keeps the depth of the value it stands for, so a formatter that keeps
    // wrapping values in new containers still meets the depth limit.
    return writeSupported(*replacement, depth);
}

bool Writer::writeTop(const fnd::Value& value)
{
    // Both demands are tested on the value as given, before any formatter runs, so a top value of
    // the wrong kind fails even if a formatter could have replaced it.
    if ((m_encodeOption & JCOutputRequireCollection) && !value.isContainer())
        return fail(fnd::format(
            "Unable to serialize object class %s, expected a NSArray or NSDictionary.", value.className().c_str()));
    if ((m_encodeOption & JCOutputRequireString) && !value.isString())
        return fail(
            fnd::format("Unable to serialize object class %s, expected a NSString.", value.className().c_str()));
    // A top-level string goes straight to writeString, because write would always add the quotes.
    if (value.isString()) return writeString(value.asString(), !(m_encodeOption & JCOutputOmitQuotes));
    return write(value, 0);
}

} // namespace

std::optional<fnd::Value> JCSerializer::serializeObject(const fnd::Value& object, unsigned options,
    unsigned encodeOption, const JCUnsupportedClassFormatter& block, JCSerializerDelegate* delegate,
    const char* selector, std::optional<fnd::Error>* error)
{
    if (error) error->reset();
    if (delegate) {
        // Misuse of the delegate throws before anything is written, even when a formatter function
        // is given and the delegate would not be asked.
        if (!selector)
            throw fnd::Exception(fnd::NSInvalidArgumentException,
                "The delegate argument is not NULL, but the selector argument is NULL.");
        if (!delegate->respondsToSelector(selector))
            throw fnd::Exception(fnd::NSInvalidArgumentException,
                "The serializeUnsupportedClassesUsingDelegate: delegate does not respond to the selector argument.");
    }

    Writer writer(options, encodeOption, block, delegate, selector);
    std::optional<fnd::Value> result;
    if (writer.writeTop(object)) {
        // The output kind is looked at only once the text is complete; an unknown kind leaves
        // `result` empty and so ends in the error below.
        switch (encodeOption & JCOutputAsMask) {
        case JCOutputAsData:
            result = fnd::Value::data(writer.output().data(), writer.output().size());
            break;
        case JCOutputAsString:
            result = fnd::Value(writer.output());
            break;
        default:
            writer.fail("Unknown encode as type.");
            break;
        }
    }
    if (!result && error) {
        fnd::Value info = fnd::Value::dictionary();
        info.set(fnd::NSLocalizedDescriptionKey, writer.message());
        *error = fnd::Error(JCErrorDomain, -1, std::move(info));
    }
    return result;
}

} // namespace lumentra
