// The property-list readers (see PlistNode.h): binary and XML lists straight into Values, in one pass over the
// bytes. libplist's own readers take time quadratic in the length of an array or a dictionary, which a list of a
// few megabytes turns into minutes; these take time linear in the size of the list.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PlistNode.h"
#include "foundation/Text.h"

namespace lumentra::fnd::detail {

// Named apart, so that the helpers keep to this file when the folder is compiled in batches.
namespace plist_reading {
namespace {

// The single key of the dictionary that stands for a UID; toPlistNode turns the same form back
// into a UID node.
constexpr const char* kUidKey = "CF$UID";

// Joins `width` bytes, most significant first: 01 02 gives 258. Widths above 8 would push the
// first bytes out of the result, and nothing is checked here, so callers check both the width and
// the range beforehand.
uint64_t readBigEndian(const uint8_t* p, size_t width)
{
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

Value uidValue(uint64_t uid)
{
    return Value::dictionary({ { kUidKey, Value::integer(static_cast<int64_t>(uid)) } });
}

// ---- binary ----

// What a list expands to, counted as it is read against the caller's budget (see PropertyList.h): one for each
// value, dictionary key and 64 bytes of a string's or a data's contents, a shared object once for every reference.
class Expansion {
public:
    explicit Expansion(uint64_t budget)
        : m_budget(budget)
    {
    }
    // False once the list has gone past the budget; it is then refused.
    bool spend(uint64_t count)
    {
        // Compared with what is left instead of adding first, so that a huge count cannot wrap
        // around. m_spent thus stays within the budget, and a refused count leaves it as it was.
        if (count > m_budget - m_spent) return false;
        m_spent += count;
        return true;
    }
    // Whether `count` more values still fit (a container's elements before it makes room for them).
    bool fits(uint64_t count) const { return count <= m_budget - m_spent; }
    uint64_t spent() const { return m_spent; }
    // An empty text costs 1, as does one of 63 bytes; 64 bytes cost 2 and 130 cost 3.
    static uint64_t ofText(size_t bytes) { return 1 + bytes / 64; }

private:
    uint64_t m_budget;
    uint64_t m_spent = 0;
};

// Reads a binary list by object number. The constructor checks the trailer, which tells where the
// offset table lies and how wide its entries are; read() then follows references down from the top
// object. object() handles sharing, cycles and depth, while parse() decodes the bytes. The input
// is borrowed and must outlive the reader.
class BinaryReader {
public:
    BinaryReader(const uint8_t* bytes, size_t size, uint64_t budget)
        : m_bytes(bytes)
        , m_expansion(budget)
    {
        // Room for the 8-byte header and the 32-byte trailer. Anything shorter leaves m_valid
        // false, and read() answers nothing.
        if (size < 8 + 32) return;
        const uint8_t* trailer = bytes + size - 32;
        m_offsetWidth = trailer[6];
        m_refWidth = trailer[7];
        m_count = readBigEndian(trailer + 8, 8);
        m_top = readBigEndian(trailer + 16, 8);
        m_tableAt = readBigEndian(trailer + 24, 8);
        m_end = size - 32;
        // The whole offset table has to lie before the trailer. Dividing the room by the entry
        // width avoids a product that could overflow: with m_end 100, the table at 90 and width 2,
        // at most 5 objects are accepted. A list without objects fails too, as m_top cannot be
        // below 0.
        m_valid = m_offsetWidth > 0 && m_offsetWidth <= 8 && m_refWidth > 0 && m_refWidth <= 8 && m_tableAt < m_end
            && m_count <= (m_end - m_tableAt) / m_offsetWidth && m_top < m_count;
    }

    std::optional<Value> read()
    {
        if (!m_valid) return std::nullopt;
        // The count has been checked against the table's size, so this allocation is in proportion
        // to the input. The vector is not resized during the read, which keeps references to slots
        // valid through the recursion.
        m_objects.assign(m_count, Slot());
        int height = 0;
        return object(m_top, 0, height);
    }

private:
    enum class State : uint8_t { Unread, Reading, Read };
    // An object read once and shared by every reference to it, with how many levels lie below it and what it
    // expands to, which every later reference spends again.
    struct Slot {
        State state = State::Unread;
        // Zero for a scalar or an empty container, otherwise one more than its highest element.
        int height = 0;
        uint64_t expansion = 0;
        Value value;
    };

    // Where the object's bytes start, or nothing when that lies in the trailer or past it.
    std::optional<size_t> offsetOf(uint64_t index) const
    {
        // The index must be below m_count, which keeps the table entry within the bytes checked by
        // the constructor.
        uint64_t o = readBigEndian(m_bytes + m_tableAt + index * m_offsetWidth, m_offsetWidth);
        if (o >= m_end) return std::nullopt;
        return static_cast<size_t>(o);
    }

    // The element count of the object at `o` and where its elements start; false when it runs off the end.
    bool elements(size_t o, uint64_t& count, size_t& start) const
    {
        // The low four bits hold the count up to 14; 15 says that an integer object with the real
        // count follows. For 5F 10 14 the byte 10 announces a one-byte integer, so the count is 20
        // and the contents start at o + 3.
        count = m_bytes[o] & 0x0F;
        start = o + 1;
        if (count != 0x0F) return true;
        if (start >= m_end || (m_bytes[start] & 0xF0) != 0x10) return false;
        size_t width = size_t(1) << (m_bytes[start] & 0x0F);
        if (width > 8 || start + 1 + width > m_end) return false;
        count = readBigEndian(m_bytes + start + 1, width);
        start += 1 + width;
        return true;
    }

    // `count` units of `unit` bytes from `start`, all before the trailer.
    bool fits(size_t start, uint64_t count, size_t unit) const
    {
        // `start` is compared first so that the subtraction cannot wrap, and the division keeps a
        // huge count from overflowing. With m_end 100 and start 90, five units of 2 bytes fit and
        // six do not.
        return start <= m_end && count <= (m_end - start) / unit;
    }

    // The text of a string object; false for any other object or one that runs off the end.
    bool text(size_t o, std::string& out, bool& hasNul) const
    {
        // Kind 0x50 holds single bytes and kind 0x60 big-endian UTF-16, whose length counts 16-bit
        // units and not bytes. A NUL is only reported: a string value may hold one, while a
        // dictionary key is refused for it.
        uint8_t type = m_bytes[o] & 0xF0;
        uint64_t length = 0;
        size_t at = 0;
        if ((type != 0x50 && type != 0x60) || !elements(o, length, at)) return false;
        size_t unit = type == 0x50 ? 1 : 2;
        if (!fits(at, length, unit)) return false;
        hasNul = false;
        if (type == 0x50) {
            out.assign(reinterpret_cast<const char*>(m_bytes + at), static_cast<size_t>(length));
            hasNul = out.find('\0') != std::string::npos;
            out = wellFormedUtf8(std::move(out));
            return true;
        }
        std::u16string units(static_cast<size_t>(length), u'\0');
        for (size_t c = 0; c < length; ++c) {
            units[c] = static_cast<char16_t>(readBigEndian(m_bytes + at + c * 2, 2));
            if (units[c] == 0) hasNul = true;
        }
        out = toUtf8(units);
        return true;
    }

    // Answers object `index` as met at `depth`, parsing it at the first reference and taking it
    // from its slot afterwards. `height` comes back as the number of levels below it, which the
    // enclosing container needs for its own height.
    std::optional<Value> object(uint64_t index, int depth, int& height)
    {
        if (index >= m_count || depth > kMaxPlistNesting) return std::nullopt;
        Slot& slot = m_objects[index];
        if (slot.state == State::Reading) return std::nullopt; // a container that holds itself
        if (slot.state == State::Read) {
            // A shared object may be met deeper than where it was first read, so its height is
            // tested again from here: one of height 3 is accepted at depth 253 and refused at
            // depth 254. Its full cost is spent without walking it again.
            if (depth + slot.height > kMaxPlistNesting || !m_expansion.spend(slot.expansion)) return std::nullopt;
            height = slot.height;
            return slot.value;
        }
        std::optional<size_t> o = offsetOf(index);
        if (!o) return std::nullopt;
        // Marked before its contents are parsed, so that a reference back to it from inside is
        // recognised as a cycle.
        slot.state = State::Reading;
        int below = 0;
        // The difference after parsing is the cost of the object with all it contains, repeats
        // included. An array naming one short string twice costs 3: one for itself and one for
        // each reference.
        const uint64_t spentBefore = m_expansion.spent();
        std::optional<Value> value = parse(*o, depth, below);
        Slot& done = m_objects[index];
        if (!value) return std::nullopt;
        done.state = State::Read;
        done.height = below;
        done.expansion = m_expansion.spent() - spentBefore;
        done.value = *value;
        height = below;
        return value;
    }

    // Decodes the object at `o` by the high half of its marker byte. Only containers change
    // `height`; for the rest it stays at the zero the caller set.
    std::optional<Value> parse(size_t o, int depth, int& height)
    {
        const uint8_t marker = m_bytes[o];
        const uint8_t kind = marker & 0xF0;
        // Strings and data spend for their contents once their length is known; everything else is one value.
        if (kind != 0x40 && kind != 0x50 && kind != 0x60 && !m_expansion.spend(1)) return std::nullopt;
        const uint8_t low = marker & 0x0F;
        switch (marker & 0xF0) {
        case 0x00:
            if (marker == 0x08) return Value::boolean(false);
            if (marker == 0x09) return Value::boolean(true);
            return std::nullopt; // null and fill have no Value here
        case 0x10: {
            if (low > 4) return std::nullopt;
            // The low bits are the power of two of the width, so 0 to 4 give 1, 2, 4, 8 or 16
            // bytes.
            size_t width = size_t(1) << low;
            if (!fits(o + 1, width, 1)) return std::nullopt;
            if (width == 16) {
                // A 128-bit integer: only the unsigned values past the signed range are written so.
                uint64_t u = readBigEndian(m_bytes + o + 9, 8);
                if (u > INT64_MAX) return Value::unsignedInteger(u);
                return Value::integer(static_cast<int64_t>(u));
            }
            // Shorter integers are zero-extended and so read as unsigned, while eight bytes keep
            // their sign through the cast: one byte FF is 255, eight bytes FF are -1.
            uint64_t u = readBigEndian(m_bytes + o + 1, width);
            return Value::integer(static_cast<int64_t>(u));
        }
        case 0x20: {
            if (low != 2 && low != 3) return std::nullopt;
            size_t width = size_t(1) << low;
            if (!fits(o + 1, width, 1)) return std::nullopt;
            uint64_t bits = readBigEndian(m_bytes + o + 1, width);
            if (width == 4) {
                // Narrowed first, so that the copy takes the four meaningful bytes on a machine of
                // either byte order.
                auto narrow = static_cast<uint32_t>(bits);
                float f;
                std::memcpy(&f, &narrow, sizeof f);
                return Value::real(f);
            }
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return Value::real(d);
        }
        case 0x30: {
            if (marker != 0x33 || !fits(o + 1, 8, 1)) return std::nullopt;
            uint64_t bits = readBigEndian(m_bytes + o + 1, 8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            // The stored number already counts seconds from the start of 2001, the same origin
            // that secondsSinceReference uses for XML dates.
            return Value::date(d);
        }
        case 0x40: {
            uint64_t length = 0;
            size_t at = 0;
            // The length is checked against the input before it is spent, and both come before the
            // bytes are copied.
            if (!elements(o, length, at) || !fits(at, length, 1)
                || !m_expansion.spend(Expansion::ofText(static_cast<size_t>(length))))
                return std::nullopt;
            return Value::data(m_bytes + at, static_cast<size_t>(length));
        }
        case 0x50:
        case 0x60: {
            std::string s;
            bool hasNul = false;
            // The cost follows the converted UTF-8 size, not the size in the file, so UTF-16 text
            // is charged for what it takes up in the result.
            if (!text(o, s, hasNul) || !m_expansion.spend(Expansion::ofText(s.size()))) return std::nullopt;
            return Value(std::move(s));
        }
        case 0x80: {
            // Here the low bits hold the width less one: 80 has a one-byte number and 83 a
            // four-byte one.
            size_t width = size_t(low) + 1;
            if (width > 8 || !fits(o + 1, width, 1)) return std::nullopt;
            return uidValue(readBigEndian(m_bytes + o + 1, width));
        }
        case 0xA0:
        case 0xC0: { // an array, or a set read as one
            uint64_t count = 0;
            size_t at = 0;
            // Both limits are tested before reserve(), because a few bytes can claim an enormous
            // count. The elements themselves are spent one by one as object() reads them.
            if (!elements(o, count, at) || !fits(at, count, m_refWidth) || !m_expansion.fits(count))
                return std::nullopt;
            Array items;
            items.reserve(static_cast<size_t>(count));
            for (uint64_t i = 0; i < count; ++i) {
                int below = 0;
                auto item = object(readBigEndian(m_bytes + at + i * m_refWidth, m_refWidth), depth + 1, below);
                if (!item) return std::nullopt;
                // An array holding one empty array gets height 1: the inner one reports 0 and this
                // level adds 1.
                height = std::max(height, below + 1);
                items.push_back(std::move(*item));
            }
            return Value::array(std::move(items));
        }
        case 0xD0: {
            uint64_t count = 0;
            size_t at = 0;
            // The count is limited to half the range before it is doubled, since a wrapped product
            // could pass the size test.
            if (!elements(o, count, at) || count > UINT64_MAX / 2 || !fits(at, count * 2, m_refWidth)
                || !m_expansion.fits(count * 2))
                return std::nullopt;
            Dictionary items;
            for (uint64_t i = 0; i < count; ++i) {
                // The references of all keys come first, followed by those of all values, so the
                // value of key i is at position count + i. With 3 entries, key 1 goes with
                // reference 4.
                uint64_t keyRef = readBigEndian(m_bytes + at + i * m_refWidth, m_refWidth);
                // Keys are decoded by text() directly and not kept in a slot, so a key shared by
                // many dictionaries is decoded and spent anew in each of them. The index is
                // checked here because object() is not there to do it.
                std::optional<size_t> keyAt = keyRef < m_count ? offsetOf(keyRef) : std::nullopt;
                std::string key;
                bool hasNul = false;
                // A key is a string without NUL characters; anything else makes the list unreadable.
                if (!keyAt || !text(*keyAt, key, hasNul) || hasNul || !m_expansion.spend(Expansion::ofText(key.size())))
                    return std::nullopt;
                int below = 0;
                auto item
                    = object(readBigEndian(m_bytes + at + (count + i) * m_refWidth, m_refWidth), depth + 1, below);
                if (!item) return std::nullopt;
                height = std::max(height, below + 1);
                // When a key occurs twice, the later value replaces the earlier one.
                items.insert_or_assign(std::move(key), std::move(*item));
            }
            return Value::dictionary(std::move(items));
        }
        default:
            return std::nullopt;
        }
    }

    const uint8_t* m_bytes;
    size_t m_offsetWidth = 0;
    size_t m_refWidth = 0;
    uint64_t m_count = 0;
    uint64_t m_top = 0;
    uint64_t m_tableAt = 0;
    // Where the trailer starts; object bytes and the offset table must stay below it.
    size_t m_end = 0;
    bool m_valid = false;
    Expansion m_expansion;
    std::vector<Slot> m_objects;
};

// ---- XML ----

bool isSpace(char c)
{
    // The four characters that XML counts as white space, whatever the locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Seconds since 2001-01-01 of a civil date and time in UTC.
double secondsSinceReference(int64_t y, unsigned m, unsigned d, int64_t hh, int64_t mm, double ss)
{
    // Years are counted from March, so that a leap day falls at the end of its year and needs no
    // special case; January and February belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, where plain division would round towards zero: -1 gives
    // era -1, which leaves yoe at 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The day within the March-based year, from 0. For 2001-01-01 the year is 2000, era 5 and yoe
    // 0; the month counts as 10, so doy is 1532 / 5 + 1 - 1 = 306. The days then come to 730485 +
    // 306 - 719468 = 11323, exactly the reference day, and the result is 0.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + static_cast<int64_t>(doe) - 719468; // days since 1970-01-01
    constexpr int64_t kReferenceDays = 11323; // 2001-01-01
    return static_cast<double>((days - kReferenceDays) * 86400 + hh * 3600 + mm * 60) + ss;
}

// The value from 0 to 63 of a base64 character, or -1 for others; data() deals with white space
// and '=' before it asks.
int base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// A recursive-descent reader with one cursor, m_at, that moves forward through the text.
// startTag() consumes an opening tag, and element() then consumes the contents and the end tag. A
// helper that fails may leave the cursor part way, which does no harm because a failure ends the
// whole read.
class XmlReader {
public:
    XmlReader(const char* bytes, size_t size, uint64_t budget)
        : m_text(bytes, size)
        , m_expansion(budget)
    {
    }

    std::optional<Value> read()
    {
        // A UTF-8 byte order mark is stepped over, as it would not count as white space.
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_at = 3;
        if (!skipMisc()) return std::nullopt;
        Tag tag;
        if (!startTag(tag)) return std::nullopt;
        std::optional<Value> value;
        // A list may come wrapped in a plist element, which must hold exactly one value, or as a
        // bare value element.
        if (tag.name == "plist") {
            if (tag.empty) return std::nullopt;
            if (!skipMisc()) return std::nullopt;
            Tag inner;
            if (!startTag(inner)) return std::nullopt;
            value = element(inner, 0);
            if (!value || !skipMisc() || !endTag("plist")) return std::nullopt;
        } else {
            value = element(tag, 0);
            if (!value) return std::nullopt;
        }
        // Anything but white space, comments and the like after the value makes the list
        // unreadable.
        if (!skipMisc() || m_at != m_text.size()) return std::nullopt;
        return value;
    }

private:
    struct Tag {
        // A view into the text being read, with no copy made.
        std::string_view name;
        bool empty = false;
    };

    bool startsWith(std::string_view s) const { return m_text.compare(m_at, s.size(), s) == 0; }

    // Moves past `end`, which must follow; false when it never does.
    bool skipPast(std::string_view end)
    {
        size_t at = m_text.find(end, m_at);
        if (at == std::string_view::npos) return false;
        m_at = at + end.size();
        return true;
    }

    // White space, comments, processing instructions and the document type declaration.
    bool skipMisc()
    {
        for (;;) {
            while (m_at < m_text.size() && isSpace(m_text[m_at])) ++m_at;
            if (startsWith("<!--")) {
                if (!skipPast("-->")) return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) return false;
            } else if (startsWith("<!DOCTYPE")) {
                if (!skipPast(">")) return false;
            } else {
                return true;
            }
        }
    }

    bool startTag(Tag& tag)
    {
        // End tags, comments, declarations and processing instructions also begin with '<' and are
        // turned away before the cursor moves.
        if (!startsWith("<") || startsWith("</") || startsWith("<!") || startsWith("<?")) return false;
        size_t nameAt = ++m_at;
        while (m_at < m_text.size() && !isSpace(m_text[m_at]) && m_text[m_at] != '>' && m_text[m_at] != '/') ++m_at;
        tag.name = m_text.substr(nameAt, m_at - nameAt);
        // Attributes are skipped unread. Quotes are tracked only so that a '>' inside an attribute
        // value does not end the tag.
        char quote = 0;
        for (; m_at < m_text.size(); ++m_at) {
            char c = m_text[m_at];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                // The name stops at a slash, so "<array/>" gives the name "array", and the slash
                // just before '>' marks the element as empty.
                tag.empty = m_text[m_at - 1] == '/';
                ++m_at;
                return !tag.name.empty();
            } else if (c == '<') {
                return false;
            }
        }
        return false;
    }

    bool endTag(std::string_view name)
    {
        if (!startsWith("</")) return false;
        m_at += 2;
        // Only white space may stand between the name and '>': for "string", "</string >" is
        // accepted and "</strings>" is not.
        if (m_text.compare(m_at, name.size(), name) != 0) return false;
        m_at += name.size();
        while (m_at < m_text.size() && isSpace(m_text[m_at])) ++m_at;
        if (!startsWith(">")) return false;
        ++m_at;
        return true;
    }

    // Resolves the reference at the cursor, which stands on '&', and moves past its semicolon.
    bool entity(std::string& out)
    {
        size_t semicolon = m_text.find(';', m_at);
        // The limit keeps a stray '&' from being matched with a distant semicolon; "&#1114111;",
        // the highest code point in decimal, has it 9 characters on.
        if (semicolon == std::string_view::npos || semicolon - m_at > 12) return false;
        std::string_view name = m_text.substr(m_at + 1, semicolon - m_at - 1);
        m_at = semicolon + 1;
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t c = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), c, hex ? 16 : 10);
            // All digits must be used up, and zero, surrogates and values past U+10FFFF are
            // refused because they are no XML characters. "&#x41;" passes with 41 read in base 16,
            // which is 65, the letter A.
            if (ec != std::errc() || end != digits.data() + digits.size() || c == 0 || c > 0x10FFFF
                || (c >= 0xD800 && c <= 0xDFFF))
                return false;
            fnd::appendUtf8(out, c);
        } else {
            return false;
        }
        return true;
    }

    // The character data up to the element's end tag, with references and CDATA sections resolved and comments
    // left out; false when markup other than those stands inside.
    bool content(std::string_view name, std::string& out)
    {
        for (;;) {
            size_t stop = m_text.find_first_of("<&", m_at);
            if (stop == std::string_view::npos) return false;
            out.append(m_text.substr(m_at, stop - m_at));
            m_at = stop;
            if (m_text[m_at] == '&') {
                if (!entity(out)) return false;
            } else if (startsWith("<![CDATA[")) {
                // The marker is 9 characters long. Up to the closing brackets the text is copied
                // as it stands, so '&' and '<' have no meaning there.
                size_t from = m_at + 9;
                size_t end = m_text.find("]]>", from);
                if (end == std::string_view::npos) return false;
                out.append(m_text.substr(from, end - from));
                m_at = end + 3;
            } else if (startsWith("<!--")) {
                if (!skipPast("-->")) return false;
            } else {
                // Any other '<' has to open this element's own end tag, so a child element inside
                // text is refused.
                return endTag(name);
            }
        }
    }

    std::optional<std::string> textOf(const Tag& tag)
    {
        std::string out;
        // An empty tag such as "<string/>" has no end tag to look for and gives empty text.
        if (!tag.empty && !content(tag.name, out)) return std::nullopt;
        return out;
    }

    // Reads the element whose opening tag has just been consumed. Containers come back here
    // through array() and dictionary() one level deeper, and the depth test bounds that recursion.
    std::optional<Value> element(const Tag& tag, int depth)
    {
        if (depth > kMaxPlistNesting) return std::nullopt;
        const std::string_view name = tag.name;
        // These two are charged by length once their text is known; other elements cost 1 up
        // front.
        const bool holdsText = name == "string" || name == "data";
        if (!holdsText && !m_expansion.spend(1)) return std::nullopt;
        if (name == "dict") return dictionary(tag, depth);
        if (name == "array") return array(tag, depth);
        if (name == "true" || name == "false") {
            auto text = textOf(tag);
            // Both "<true/>" and "<true></true>" are accepted, with nothing but white space
            // inside.
            if (!text || !trimmed(*text).empty()) return std::nullopt;
            return Value::boolean(name == "true");
        }
        auto text = textOf(tag);
        if (!text || (holdsText && !m_expansion.spend(Expansion::ofText(text->size())))) return std::nullopt;
        if (name == "string") return Value(wellFormedUtf8(std::move(*text)));
        if (name == "integer") return integer(trimmed(*text));
        if (name == "real") return real(trimmed(*text));
        if (name == "date") return date(trimmed(*text));
        // Passed untrimmed, because data() skips white space wherever it stands.
        if (name == "data") return data(*text);
        return std::nullopt;
    }

    std::optional<Value> array(const Tag& tag, int depth)
    {
        Array items;
        if (tag.empty) return Value::array();
        for (;;) {
            if (!skipMisc()) return std::nullopt;
            // The only end tag that can stand between elements is the array's own, so another name
            // means damaged nesting.
            if (startsWith("</")) {
                if (!endTag("array")) return std::nullopt;
                return Value::array(std::move(items));
            }
            Tag child;
            if (!startTag(child)) return std::nullopt;
            auto item = element(child, depth + 1);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        }
    }

    std::optional<Value> dictionary(const Tag& tag, int depth)
    {
        Dictionary items;
        if (tag.empty) return Value::dictionary();
        for (;;) {
            if (!skipMisc()) return std::nullopt;
            if (startsWith("</")) {
                if (!endTag("dict")) return std::nullopt;
                break;
            }
            Tag keyTag;
            // Keys and values must alternate: a value without a key, or a key without a value,
            // ends the read.
            if (!startTag(keyTag) || keyTag.name != "key") return std::nullopt;
            auto key = textOf(keyTag);
            if (!key || !m_expansion.spend(Expansion::ofText(key->size())) || !skipMisc()) return std::nullopt;
            Tag child;
            if (!startTag(child)) return std::nullopt;
            auto item = element(child, depth + 1);
            if (!item) return std::nullopt;
            // A repeated key keeps its last value, as in the binary reader.
            items.insert_or_assign(wellFormedUtf8(std::move(*key)), std::move(*item));
        }
        return Value::dictionary(std::move(items));
    }

    // Takes an optional sign, then decimal or 0x-prefixed hexadecimal digits, so "-0x10" is -16.
    // The sign and the prefix are removed by hand because from_chars accepts neither '+' nor "0x".
    static std::optional<Value> integer(std::string_view s)
    {
        bool negative = !s.empty() && s[0] == '-';
        if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
        int base = 10;
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            base = 16;
            s.remove_prefix(2);
        }
        uint64_t u = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), u, base);
        // Empty text fails here, as does anything left after the digits, such as "12 3".
        if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
        if (negative) {
            // The negative range reaches one further than the positive: 9223372036854775808 is
            // allowed after a minus sign. Negating in unsigned arithmetic avoids the overflow that
            // a signed negation of it would have.
            if (u > uint64_t(INT64_MAX) + 1) return std::nullopt;
            return Value::integer(static_cast<int64_t>(0 - u));
        }
        if (u > INT64_MAX) return Value::unsignedInteger(u);
        return Value::integer(static_cast<int64_t>(u));
    }

    static std::optional<Value> real(std::string_view s)
    {
        // from_chars takes a leading minus but not a plus; it also ignores the locale, so the
        // decimal mark is a point.
        if (!s.empty() && s[0] == '+') s.remove_prefix(1);
        double d = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (ec == std::errc::result_out_of_range) {
            // Past the range of a double: as far as one goes, or nothing at all.
            bool negative = !s.empty() && s[0] == '-';
            std::string_view digits = s.substr(negative ? 1 : 0);
            // from_chars reports overflow and underflow alike, so the exponent's sign tells them
            // apart: "1e-400" becomes 0 and "1e400" infinity.
            bool tiny = digits.find_first_of("eE") != std::string_view::npos
                && digits.substr(digits.find_first_of("eE") + 1).substr(0, 1) == "-";
            d = tiny ? 0.0 : HUGE_VAL;
            if (negative) d = -d;
        } else if (ec != std::errc() || end != s.data() + s.size()) {
            return std::nullopt;
        }
        return Value::real(d);
    }

    // "YYYY-MM-DDTHH:MM:SS[.fraction]Z"
    static std::optional<Value> date(std::string_view s)
    {
        // The number must use up its whole field, so a two-character field holding "1:" fails.
        auto number = [&](size_t at, size_t width, int64_t& out) {
            if (at + width > s.size()) return false;
            auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + width, out);
            return ec == std::errc() && end == s.data() + at + width;
        };
        bool negative = !s.empty() && s[0] == '-';
        if (negative) s.remove_prefix(1);
        size_t dash = s.find('-');
        int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        // The year has at least four characters and may have more; the other fields are found by
        // their distance from the dash that ends it.
        if (dash == std::string_view::npos || dash < 4 || !number(0, dash, year)) return std::nullopt;
        if (negative) year = -year;
        size_t at = dash;
        // From that dash, "-MM-DDTHH:MM:SS" takes 15 characters and at least the Z must follow,
        // hence 16. The size is tested first, so the indexing after it stays within the text.
        if (s.size() < at + 16 || s[at] != '-' || !number(at + 1, 2, month) || s[at + 3] != '-'
            || !number(at + 4, 2, day) || s[at + 6] != 'T' || !number(at + 7, 2, hour) || s[at + 9] != ':'
            || !number(at + 10, 2, minute) || s[at + 12] != ':' || !number(at + 13, 2, second))
            return std::nullopt;
        at += 15;
        double fraction = 0;
        if (at < s.size() && s[at] == '.') {
            size_t from = at;
            ++at;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
            // Parsing starts at the point itself, so ".25" gives 0.25; a point without digits
            // leaves the fraction at 0.
            std::from_chars(s.data() + from, s.data() + at, fraction);
        }
        if (at + 1 != s.size() || s[at] != 'Z') return std::nullopt;
        // A second of 60 is let through for leap seconds and counts as the first second of the
        // next minute.
        if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
            return std::nullopt;
        return Value::date(secondsSinceReference(year, static_cast<unsigned>(month), static_cast<unsigned>(day), hour,
            minute, static_cast<double>(second) + fraction));
    }

    static std::optional<Value> data(std::string_view s)
    {
        Data bytes;
        bytes.reserve(s.size() / 4 * 3);
        uint32_t bits = 0;
        int held = 0;
        bool padded = false;
        for (char c : s) {
            if (isSpace(c)) continue;
            if (c == '=') {
                padded = true;
                continue;
            }
            int digit = base64Digit(c);
            // Once an '=' has been seen, only more of them or white space may follow.
            if (digit < 0 || padded) return std::nullopt;
            // Six bits are added per digit, and a byte is taken off the top once eight are held.
            // "QQ==" brings 16 twice, twelve bits in all: the first eight make 0x41, and the four
            // left over are dropped. Older bits drift out of the top of the word, and the cast to
            // a byte below ignores them.
            bits = (bits << 6) | static_cast<uint32_t>(digit);
            held += 6;
            if (held >= 8) {
                held -= 8;
                bytes.push_back(static_cast<uint8_t>(bits >> held));
            }
        }
        return Value::data(std::move(bytes));
    }

    // Borrowed from the caller, whose bytes must stay in place until read() returns.
    std::string_view m_text;
    size_t m_at = 0;
    Expansion m_expansion;
};

} // namespace
} // namespace plist_reading

std::optional<Value> readBinaryPlist(const uint8_t* bytes, size_t size, uint64_t maximumValues)
{
    return plist_reading::BinaryReader(bytes, size, maximumValues).read();
}

std::optional<Value> readXmlPlist(const char* bytes, size_t size, uint64_t maximumValues)
{
    return plist_reading::XmlReader(bytes, size, maximumValues).read();
}

} // namespace lumentra::fnd::detail
