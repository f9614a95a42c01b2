/*
 * Writes a value as JSON text by walking it recursively. `stringWithFragment` resets the state and
 * calls `append`, which writes scalars itself and sends containers to `appendArray` or
 * `appendDictionary`, which call it again for their contents. All of them add to one output
 * string; the first failure ends the walk, and the partial text is dropped. The current depth
 * serves both the nesting limit and the indentation.
 */
#include "util/json/trace/TRJsonWriter.h"

#include <algorithm>
#include <vector>

#include "foundation/Text.h"
#include "util/json/JSONText.h"

namespace lumentra {

namespace {

// UTF-8 text ordered as its UTF-16 code units order it: code points from U+E000 to U+FFFF come after the
// supplementary ones, whose UTF-16 form starts with a surrogate.
bool lessInUtf16Order(const std::string& a, const std::string& b)
{
    // Moves the lead bytes EE and EF above those of four-byte characters. U+FFFD (lead EF) weighs
    // 0xF0 and U+1F600 (lead F0) weighs 0xED, so U+1F600 sorts first although its lead byte is
    // larger.
    auto weight = [](unsigned char lead) -> unsigned {
        if (lead >= 0xF0) return 0xED; // surrogate pairs sort where U+D800..U+DFFF would
        if (lead == 0xEE || lead == 0xEF) return lead + 1u;
        return lead;
    };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        // Lead bytes decide between characters of different kinds; otherwise bytes compare as they stand.
        bool xLead = (x & 0xC0) != 0x80, yLead = (y & 0xC0) != 0x80;
        if (xLead && yLead) {
            unsigned wx = weight(x), wy = weight(y);
            if (wx != wy) return wx < wy;
        }
        // Also settles equal weights: lead ED, the characters just below the surrogates, ties with
        // F0 at 0xED and correctly comes first as the smaller byte.
        return x < y;
    }
    return a.size() < b.size();
}

// `append` asks this before writing digits, so a number of type `Char` comes out as true or false
// whatever its value.
bool isBooleanNumber(const fnd::Value& value)
{
    return value.isBool() || (value.isNumber() && value.numberType() == fnd::NumberType::Char);
}

} // namespace

std::optional<std::string> TRJsonWriter::stringWithFragment(const fnd::Value& value)
{
    // A failed walk returns with its levels still entered, so the depth has to start again from
    // zero here.
    clearErrorTrace();
    m_depth = 0;
    m_proxyDepth = 0;
    std::string out;
    if (!append(value, out)) return std::nullopt;
    return out;
}

std::optional<std::string> TRJsonWriter::stringWithObject(const fnd::Value& value)
{
    if (value.isContainer()) return stringWithFragment(value);
    if (const fnd::Object* object = value.asObject()) {
        if (std::optional<fnd::Value> proxy = object->proxyForJson(); proxy && m_proxyDepth < TRJsonUnlimitedDepthCap) {
            ++m_proxyDepth;
            std::optional<std::string> text = stringWithObject(*proxy);
            --m_proxyDepth;
            return text;
        }
    }
    // This path never reaches `stringWithFragment`, so errors of an earlier operation must be
    // cleared here.
    clearErrorTrace();
    addErrorWithCode(TRJsonErrorFragment, "Not valid type for JSON");
    return std::nullopt;
}

void TRJsonWriter::appendIndent(std::string& out) const
{
    out += '\n';
    out.append(size_t(m_depth) * 2, ' ');
}

bool TRJsonWriter::append(const fnd::Value& value, std::string& out)
{
    switch (value.type()) {
    case fnd::ValueType::Dictionary:
        return appendDictionary(value, out);
    case fnd::ValueType::Array:
        return appendArray(value, out);
    case fnd::ValueType::String:
        json::appendQuoted(out, value.asString());
        return true;
    case fnd::ValueType::Null:
        out += "null";
        return true;
    case fnd::ValueType::Bool:
    case fnd::ValueType::Number:
        if (isBooleanNumber(value)) {
            out += value.asBool() ? "true" : "false";
            return true;
        }
        // NaN and the infinities have no JSON text.
        if (json::isNonFiniteNumber(value)) break;
        out += json::numberText(value);
        return true;
    case fnd::ValueType::Object:
        if (std::optional<fnd::Value> proxy = value.asObject()->proxyForJson()) {
            // A proxy may stand for another proxy; a chain that never ends is cut as too deep.
            if (m_proxyDepth >= TRJsonUnlimitedDepthCap) {
                addErrorWithCode(TRJsonErrorNestedTooDeep, "Nested too deep");
                return false;
            }
            // The count is put back after writing, so proxies that sit side by side in an array do
            // not add up; only proxies nested in one another do.
            ++m_proxyDepth;
            bool written = append(*proxy, out);
            --m_proxyDepth;
            return written;
        }
        break;
    default:
        break;
    }
    // Reached by the cases that break out: non-finite numbers, objects without a proxy and types
    // with no case of their own.
    addErrorWithCode(
        TRJsonErrorUnsupportedValue, fnd::format("JSON serialisation not supported for %s", value.className().c_str()));
    return false;
}

bool TRJsonWriter::appendArray(const fnd::Value& array, std::string& out)
{
    if (!enterLevel()) return false;
    out += '[';
    bool first = true;
    for (const fnd::Value& element : array.asArray()) {
        if (!first) out += ',';
        first = false;
        if (m_humanReadable) appendIndent(out);
        if (!append(element, out)) return false;
    }
    // The level is left before the last indent so that the closing bracket lines up with the line
    // that opened it. An empty array gets no indent and stays "[]".
    leaveLevel();
    if (m_humanReadable && !first) appendIndent(out);
    out += ']';
    return true;
}

bool TRJsonWriter::appendDictionary(const fnd::Value& dictionary, std::string& out)
{
    if (!enterLevel()) return false;
    const fnd::Dictionary& members = dictionary.asDictionary();
    // Keys are strings by construction here, so the check that precedes sorting always passes.
    std::vector<const std::string*> keys;
    keys.reserve(members.size());
    // Only pointers to the keys are collected, so sorting moves no strings; they stay valid
    // because the dictionary is not changed during the walk. Without sorting, the dictionary's own
    // order is kept.
    for (const auto& member : members) keys.push_back(&member.first);
    if (m_sortKeys)
        std::sort(keys.begin(), keys.end(),
            [](const std::string* a, const std::string* b) { return lessInUtf16Order(*a, *b); });
    out += '{';
    bool first = true;
    for (const std::string* key : keys) {
        if (!first) out += ',';
        first = false;
        if (m_humanReadable) appendIndent(out);
        json::appendQuoted(out, *key);
        out += m_humanReadable ? " : " : ":";
        if (!append(members.at(*key), out)) {
            // Each enclosing dictionary adds its key, so a NaN under "b" inside "a" leaves the
            // unsupported value first, then "b", then "a".
            addErrorWithCode(TRJsonErrorUnsupportedValue, "Unsupported value for key " + *key + " in object");
            return false;
        }
    }
    leaveLevel();
    if (m_humanReadable && !first) appendIndent(out);
    out += '}';
    return true;
}

} // namespace lumentra
