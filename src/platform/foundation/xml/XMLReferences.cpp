#include "foundation/xml/XMLReferences.h"

#include "foundation/Text.h"

#include <libxml/HTMLparser.h>

#include <cstdint>

namespace lumentra::fnd {

namespace {

bool isAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
bool isHexDigit(unsigned char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Bytes from 0x80 up belong to a multi-byte character, which XML allows in names; libxml2 has the final word.
bool isNameStart(unsigned char c)
{
    return isAsciiLetter(c) || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(unsigned char c)
{
    return isNameStart(c) || isDigit(c) || c == '-' || c == '.';
}

bool isPredefinedEntity(std::string_view name)
{
    return name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos";
}

enum class Context { Text, AttributeValue };

class ReferenceRewriter {
public:
    ReferenceRewriter(std::string_view source, BareAmpersand bare, UnknownEntityInAttribute unknown,
        UnknownEntityInText unknownInText)
        : m_source(source)
        , m_bare(bare)
        , m_unknown(unknown)
        , m_unknownInText(unknownInText)
    {
        m_out.reserve(source.size() + source.size() / 64);
    }

    std::string run()
    {
        enum class State { Text, Tag, AttributeValue } state = State::Text;
        char quote = 0;
        while (m_at < m_source.size()) {
            char c = m_source[m_at];
            switch (state) {
            case State::Text:
                if (c == '<') {
                    if (startsWith("<!--")) {
                        copyThrough("-->");
                    } else if (startsWith("<![CDATA[")) {
                        copyThrough("]]>");
                    } else if (startsWith("<?")) {
                        copyThrough("?>");
                    } else if (startsWith("<!")) {
                        copyDeclaration();
                    } else {
                        state = State::Tag;
                        copyByte();
                    }
                } else if (c == '&') {
                    rewriteReference(Context::Text);
                } else {
                    copyByte();
                }
                break;
            case State::Tag:
                if (c == '"' || c == '\'') {
                    state = State::AttributeValue;
                    quote = c;
                } else if (c == '>') {
                    state = State::Text;
                }
                copyByte();
                break;
            case State::AttributeValue:
                if (c == quote) {
                    state = State::Tag;
                    copyByte();
                } else if (c == '&') {
                    rewriteReference(Context::AttributeValue);
                } else {
                    copyByte();
                }
                break;
            }
        }
        return std::move(m_out);
    }

private:
    bool startsWith(std::string_view s, size_t at) const { return m_source.substr(at, s.size()) == s; }
    bool startsWith(std::string_view s) const { return startsWith(s, m_at); }
    void copyByte() { m_out += m_source[m_at++]; }

    size_t endOf(std::string_view terminator, size_t from) const
    {
        size_t end = m_source.find(terminator, from);
        return end == std::string_view::npos ? m_source.size() : end + terminator.size();
    }

    void copyThrough(std::string_view terminator)
    {
        size_t end = endOf(terminator, m_at);
        m_out.append(m_source.substr(m_at, end - m_at));
        m_at = end;
    }

    // A "<!DOCTYPE …>" with its internal subset, whose entity values and comments may hold "&", ">" and quotes.
    void copyDeclaration()
    {
        size_t at = m_at + 2;
        int depth = 0;
        char quote = 0;
        while (at < m_source.size()) {
            char c = m_source[at];
            if (quote) {
                if (c == quote) quote = 0;
                ++at;
            } else if (depth > 0 && startsWith("<!--", at)) {
                at = endOf("-->", at + 4);
            } else if (depth > 0 && startsWith("<?", at)) {
                at = endOf("?>", at + 2);
            } else {
                ++at;
                if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '[')
                    ++depth;
                else if (c == ']' && depth > 0)
                    --depth;
                else if (c == '>' && depth == 0)
                    break;
            }
        }
        m_out.append(m_source.substr(m_at, at - m_at));
        m_at = at;
    }

    void rewriteReference(Context context)
    {
        size_t at = m_at + 1;
        auto byteAt = [&](size_t i) { return i < m_source.size() ? static_cast<unsigned char>(m_source[i]) : 0; };
        if (byteAt(at) == '#') {
            size_t digits = at + 1;
            bool hex = byteAt(digits) == 'x';
            if (hex) ++digits;
            size_t end = digits;
            while (end < m_source.size() && (hex ? isHexDigit(byteAt(end)) : isDigit(byteAt(end)))) ++end;
            if (end > digits && byteAt(end) == ';') return copyReference(end + 1);
        } else if (isNameStart(byteAt(at))) {
            size_t end = at + 1;
            while (end < m_source.size() && isNameChar(byteAt(end))) ++end;
            if (byteAt(end) == ';') return rewriteNamedReference(m_source.substr(at, end - at), end + 1, context);
        }
        m_out += m_bare == BareAmpersand::Escape ? "&amp;" : "&";
        ++m_at;
    }

    void copyReference(size_t end)
    {
        m_out.append(m_source.substr(m_at, end - m_at));
        m_at = end;
    }

    void rewriteNamedReference(std::string_view name, size_t end, Context context)
    {
        if (isPredefinedEntity(name)) return copyReference(end);
        if (auto character = xhtmlEntityCharacter(name)) {
            m_out += "&#" + std::to_string(static_cast<uint32_t>(*character)) + ";";
            m_at = end;
            return;
        }
        bool drop = context == Context::AttributeValue ? m_unknown == UnknownEntityInAttribute::Drop
                                                       : m_unknownInText == UnknownEntityInText::Drop;
        if (drop) {
            m_at = end;
            return;
        }
        copyReference(end);
    }

    std::string_view m_source;
    BareAmpersand m_bare;
    UnknownEntityInAttribute m_unknown;
    UnknownEntityInText m_unknownInText;
    std::string m_out;
    size_t m_at = 0;
};

} // namespace

std::optional<char32_t> xhtmlEntityCharacter(std::string_view name)
{
    // libxml2's table of the HTML 4 entities is the XHTML 1.0 set (Latin-1, symbols, special characters).
    const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(std::string(name).c_str()));
    if (!entity) return std::nullopt;
    return static_cast<char32_t>(entity->value);
}

std::optional<std::string> xhtmlEntityText(std::string_view name)
{
    auto character = xhtmlEntityCharacter(name);
    if (!character) return std::nullopt;
    std::string out;
    appendUtf8(out, *character);
    return out;
}

bool isAsciiCompatibleXML(std::string_view source)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(source[i]); };
    if (source.size() >= 2 && ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0xFF && byte(1) == 0xFE)))
        return false;
    for (size_t i = 0; i < source.size() && i < 4; ++i)
        if (byte(i) == 0) return false;
    // "<?xm" in EBCDIC.
    if (source.size() >= 4 && byte(0) == 0x4C && byte(1) == 0x6F && byte(2) == 0xA7 && byte(3) == 0x94) return false;
    return true;
}

std::string rewriteEntityReferences(
    std::string_view source, BareAmpersand bare, UnknownEntityInAttribute unknown, UnknownEntityInText unknownInText)
{
    return ReferenceRewriter(source, bare, unknown, unknownInText).run();
}

} // namespace lumentra::fnd
