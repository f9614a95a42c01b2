/*
 * Scans an ASCII-compatible XML source once with a three-state machine (text, tag, attribute
 * value) and rewrites its entity references on the way. Both public rewriting functions build a
 * rewriter for a single run over their source. Markup whose "&" must stay is jumped over whole; an
 * "&" met in text or in a quoted value is classified as a numeric, named or bare reference and
 * then left or replaced. Output is built lazily: a position marks how much source has been copied,
 * and a source without changes produces none. The entity lookups turn a name into a character or
 * its UTF-8 text, and the encoding test tells whether scanning byte by byte is valid at all.
 */
#include "foundation/xml/XMLReferences.h"

#include "foundation/Text.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cstdint>

namespace lumentra::fnd {

namespace {

// Compares byte ranges, so the answer does not depend on the process locale.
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

// Selects which of the two unknown-entity settings applies to a named reference.
enum class Context { Text, AttributeValue };

// Walks the source by spans up to the next byte that matters in its state; bytes that stay are not copied
// until something before them changes (the output is the source itself when nothing does).
class ReferenceRewriter {
public:
    // Only a view of the source is kept, so its bytes must stay alive and unmodified until `run`
    // returns.
    ReferenceRewriter(std::string_view source, BareAmpersand bare, UnknownEntityInAttribute unknown,
        UnknownEntityInText unknownInText)
        : m_source(source)
        , m_bare(bare)
        , m_unknown(unknown)
        , m_unknownInText(unknownInText)
        , m_nextAmpersand(std::min(source.find('&'), source.size()))
    {
    }

    // False when the output is the source unchanged; otherwise the output is in `out`.
    bool run(std::string& out)
    {
        // Positions are not reset here, so one object serves one run.
        m_out = &out;
        enum class State { Text, Tag, AttributeValue } state = State::Text;
        char quote = 0;
        while (m_at < m_source.size()) {
            // A break on reaching the end leaves only the switch; the loop condition then ends the
            // scan. Markup cut off by the end of the source is thus copied as it stands.
            switch (state) {
            case State::Text: {
                m_at = nextTextStop();
                if (m_at == m_source.size()) break;
                if (m_source[m_at] == '<') {
                    // The longer openings must be tested before the plain "<!", which matches them
                    // too: as a declaration, a comment such as "<!-- a > b -->" would end at its
                    // first ">".
                    if (startsWith("<!--")) {
                        skipThrough("-->");
                    } else if (startsWith("<![CDATA[")) {
                        skipThrough("]]>");
                    } else if (startsWith("<?")) {
                        skipThrough("?>");
                    } else if (startsWith("<!")) {
                        skipDeclaration();
                    } else {
                        state = State::Tag;
                        ++m_at;
                    }
                } else {
                    rewriteReference(Context::Text);
                }
                break;
            }
            case State::Tag:
                // Quotes are watched so that a ">" inside a value, as in title="a > b", does not
                // end the tag. An "&" outside quotes is passed over here.
                m_at = findAny(m_at, '"', '\'', '>');
                if (m_at == m_source.size()) break;
                if (m_source[m_at] == '>') {
                    state = State::Text;
                } else {
                    state = State::AttributeValue;
                    quote = m_source[m_at];
                }
                ++m_at;
                break;
            case State::AttributeValue:
                // Only the quote that opened the value closes it; the other kind is ordinary
                // content. The search takes three bytes, so "&" is given twice.
                m_at = findAny(m_at, quote, '&', '&');
                if (m_at == m_source.size()) break;
                if (m_source[m_at] == quote) {
                    state = State::Tag;
                    ++m_at;
                } else {
                    rewriteReference(Context::AttributeValue);
                }
                break;
            }
        }
        if (!m_changed) return false;
        // Adds what follows the last replacement, which no later `replace` has copied.
        out.append(m_source.substr(m_kept));
        return true;
    }

private:
    // The next "<" or "&" from m_at, or the end: the "&" found last is kept while it lies ahead, so that text
    // without one is not searched for it again at every tag.
    size_t nextTextStop()
    {
        // With no "&" left the stored position is the source size, which is never below m_at, so
        // the search is not repeated.
        if (m_nextAmpersand < m_at) m_nextAmpersand = std::min(m_source.find('&', m_at), m_source.size());
        return std::min(m_source.find('<', m_at), m_nextAmpersand);
    }

    // The first of three bytes from `from` on, or the end.
    size_t findAny(size_t from, char a, char b, char c) const
    {
        for (size_t at = from; at < m_source.size(); ++at) {
            const char byte = m_source[at];
            if (byte == a || byte == b || byte == c) return at;
        }
        return m_source.size();
    }

    bool startsWith(std::string_view s, size_t at) const { return m_source.substr(at, s.size()) == s; }
    bool startsWith(std::string_view s) const { return startsWith(s, m_at); }

    // An unterminated construct extends to the end of the source.
    size_t endOf(std::string_view terminator, size_t from) const
    {
        size_t end = m_source.find(terminator, from);
        return end == std::string_view::npos ? m_source.size() : end + terminator.size();
    }

    void skipThrough(std::string_view terminator) { m_at = endOf(terminator, m_at); }

    // A "<!DOCTYPE …>" with its internal subset, whose entity values and comments may hold "&", ">" and quotes.
    void skipDeclaration()
    {
        size_t at = m_at + 2;
        int depth = 0;
        char quote = 0;
        while (at < m_source.size()) {
            char c = m_source[at];
            // Quoted text comes first, so brackets and ">" in it do not count. In <!DOCTYPE a
            // [<!ENTITY b "x>">]> the "[" raises depth to 1, the entity's own ">" is ignored
            // there, "]" brings depth back to 0 and the last ">" ends the declaration. Comments
            // are skipped whole inside the subset because an apostrophe in one would otherwise
            // open a quote.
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
        m_at = at;
    }

    // The bytes from m_at to `end` become `text`.
    void replace(size_t end, std::string_view text)
    {
        // Reserved at the first change only, with 1/64 to spare: 6400 source bytes reserve 6500.
        // Longer output still grows as usual.
        if (!m_changed) m_out->reserve(m_source.size() + m_source.size() / 64);
        m_changed = true;
        // For "x &nbsp; y", m_kept is 0, m_at 2 and `end` 8: "x " is copied, "&#160;" appended,
        // and both positions move to 8.
        m_out->append(m_source.substr(m_kept, m_at - m_kept));
        m_out->append(text);
        m_at = m_kept = end;
    }

    void rewriteReference(Context context)
    {
        size_t at = m_at + 1;
        // Reads as 0 past the end, which fits no class below, so a final "&" counts as bare
        // without separate bounds checks.
        auto byteAt = [&](size_t i) { return i < m_source.size() ? static_cast<unsigned char>(m_source[i]) : 0; };
        if (byteAt(at) == '#') {
            size_t digits = at + 1;
            bool hex = byteAt(digits) == 'x';
            if (hex) ++digits;
            size_t end = digits;
            while (end < m_source.size() && (hex ? isHexDigit(byteAt(end)) : isDigit(byteAt(end)))) ++end;
            // Needs at least one digit and the semicolon; "&#;" and "&#12 " fall through to the
            // bare case. Only a lowercase "x" marks hexadecimal, as XML requires.
            if (end > digits && byteAt(end) == ';') {
                m_at = end + 1;
                return;
            }
        } else if (isNameStart(byteAt(at))) {
            // "&copy=1" stops at "=", not ";", and so is a bare ampersand: escaped, it becomes
            // "&amp;copy=1".
            size_t end = at + 1;
            while (end < m_source.size() && isNameChar(byteAt(end))) ++end;
            if (byteAt(end) == ';') return rewriteNamedReference(m_source.substr(at, end - at), end + 1, context);
        }
        // Only the "&" itself is consumed; the bytes after it are scanned again as ordinary
        // content.
        if (m_bare == BareAmpersand::Escape)
            replace(m_at + 1, "&amp;");
        else
            ++m_at;
    }

    void rewriteNamedReference(std::string_view name, size_t end, Context context)
    {
        // Must precede the lookup, whose table also knows names such as "amp" and would have them
        // rewritten as numbers.
        if (isPredefinedEntity(name)) {
            m_at = end;
            return;
        }
        if (auto character = xhtmlEntityCharacter(name)) {
            replace(end, "&#" + std::to_string(static_cast<uint32_t>(*character)) + ";");
            return;
        }
        bool drop = context == Context::AttributeValue ? m_unknown == UnknownEntityInAttribute::Drop
                                                       : m_unknownInText == UnknownEntityInText::Drop;
        if (drop) {
            replace(end, {});
            return;
        }
        m_at = end;
    }

    std::string_view m_source;
    BareAmpersand m_bare;
    UnknownEntityInAttribute m_unknown;
    UnknownEntityInText m_unknownInText;
    std::string* m_out = nullptr;
    size_t m_at = 0;
    size_t m_kept = 0; // the source before this is in the output already
    size_t m_nextAmpersand;
    bool m_changed = false;
};

} // namespace

// The lookup needs a zero-terminated name, which a view does not promise; the temporary string
// lives until the call has returned.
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

// Looks at no more than the first four bytes. An empty source passes, as does one with a UTF-8
// byte order mark. The rewriting functions do not make this test themselves.
bool isAsciiCompatibleXML(std::string_view source)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(source[i]); };
    if (source.size() >= 2 && ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0xFF && byte(1) == 0xFE)))
        return false;
    // Without a byte order mark, "<" shows the wide encodings by its zero bytes: 3C 00 in
    // little-endian UTF-16, 00 00 00 3C in big-endian UTF-32.
    for (size_t i = 0; i < source.size() && i < 4; ++i)
        if (byte(i) == 0) return false;
    // "<?xm" in EBCDIC.
    if (source.size() >= 4 && byte(0) == 0x4C && byte(1) == 0x6F && byte(2) == 0xA7 && byte(3) == 0x94) return false;
    return true;
}

std::string rewriteEntityReferences(
    std::string_view source, BareAmpersand bare, UnknownEntityInAttribute unknown, UnknownEntityInText unknownInText)
{
    std::string out;
    if (!ReferenceRewriter(source, bare, unknown, unknownInText).run(out)) return std::string(source);
    return out;
}

void rewriteEntityReferencesInPlace(
    std::string& source, BareAmpersand bare, UnknownEntityInAttribute unknown, UnknownEntityInText unknownInText)
{
    // A separate buffer is needed because the rewriter reads `source` through a view during the
    // run; the string is replaced only afterwards.
    std::string out;
    if (ReferenceRewriter(source, bare, unknown, unknownInText).run(out)) source = std::move(out);
}

} // namespace lumentra::fnd
