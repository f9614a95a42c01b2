#include "engine/hyphen/localizedHyphenator.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <unicode/uchar.h>

#include "foundation/Bundle.h"
#include "foundation/Log.h"

namespace lumentra {

struct localizedHyphenator::Node {
    uint32_t firstChild = 0;
    uint32_t firstValue = 0;
    uint16_t childCount = 0;
    uint16_t valueCount = 0;
};

namespace {

constexpr uint8_t boundary = '.';
constexpr uint8_t hyphenMinus = '-';
// Larger than any pattern digit: even keeps a gap from ever breaking, odd always breaks.
constexpr uint8_t neverBreak = 98;
constexpr uint8_t alwaysBreak = 99;

struct ByteRun {
    uint8_t first;
    uint8_t last;
};

// Byte values that end a word for hyphenation, in each encoding. Digits count; the hyphen-minus does not, it
// has a rule of its own.
constexpr ByteRun russianPunctuation[] = { { 32, 44 }, { 46, 64 }, { 91, 96 }, { 123, 126 }, { 130, 130 }, { 132, 137 },
    { 139, 139 }, { 145, 153 }, { 155, 155 }, { 160, 160 }, { 164, 164 }, { 166, 167 }, { 169, 169 }, { 171, 174 },
    { 176, 177 }, { 181, 183 }, { 185, 185 }, { 187, 187 } };
constexpr ByteRun latinPunctuation[] = { { 32, 44 }, { 46, 64 }, { 91, 96 }, { 123, 191 }, { 215, 215 }, { 247, 247 } };

bool isRussian(std::string_view locale)
{
    return locale == "ru";
}

bool isRussianLetter(char16_t c)
{
    return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451;
}

// Lower-case mapping that keeps the word's length, so that points stay offsets into the caller's text.
char16_t lowerCase(char16_t c)
{
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    UChar32 lower = u_tolower(c);
    return lower <= 0xFFFF ? char16_t(lower) : c;
}

// Windows-1251 from 0x80 to 0xBF (0x98, unassigned, decodes to U+0098); 0xC0 to 0xFF are U+0410 to U+044F. Kept
// here rather than asked of a converter, whose tables and code would be loaded for this alone.
constexpr char16_t windows1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, //
};

// The Unicode character of each byte of the encoding: Windows-1251 for Russian, ISO Latin-1 for the others.
std::vector<char16_t> decodingTable(std::string_view locale)
{
    std::vector<char16_t> table(256);
    for (int b = 0; b < 256; ++b) table[b] = char16_t(b);
    if (!isRussian(locale)) return table;
    for (int b = 0x80; b < 0xC0; ++b) table[b] = windows1251High[b - 0x80];
    for (int b = 0xC0; b < 256; ++b) table[b] = char16_t(0x0410 + (b - 0xC0));
    return table;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

localizedHyphenator::localizedHyphenator(std::string locale)
    : localizedHyphenator(locale, fnd::Bundle::main().pathForResource("hyph_" + locale, "dic"))
{
}

localizedHyphenator::localizedHyphenator(std::string locale, const std::string& patternPath)
    : m_locale(std::move(locale))
{
    buildTables();
    load(patternPath);
}

localizedHyphenator::~localizedHyphenator() = default;

std::string_view localizedHyphenator::localeForWord(std::u16string_view word)
{
    return std::any_of(word.begin(), word.end(), isRussianLetter) ? "ru" : "en";
}

HyphenationRule localizedHyphenator::parseRule(std::string_view line)
{
    HyphenationRule rule;
    parseRule(line, rule);
    return rule;
}

// Reuses the rule's buffers, so that loading a file costs no allocation per line.
void localizedHyphenator::parseRule(std::string_view line, HyphenationRule& rule)
{
    rule.pattern.clear();
    rule.values.assign(line.size() + 1, 0);
    for (char c : line) {
        if (c >= '0' && c <= '9')
            rule.values[rule.pattern.size()] = uint8_t(c - '0');
        else
            rule.pattern.push_back(c);
    }
    rule.values.resize(rule.pattern.size() + 1);
}

void localizedHyphenator::buildTables()
{
    bool russian = isRussian(m_locale);
    const ByteRun* first = russian ? std::begin(russianPunctuation) : std::begin(latinPunctuation);
    const ByteRun* last = russian ? std::end(russianPunctuation) : std::end(latinPunctuation);
    for (const ByteRun* run = first; run != last; ++run)
        for (int b = run->first; b <= run->last; ++b) m_punctuation[b] = true;

    // Lower-casing and the lossy conversion happen in one look-up per UTF-16 unit.
    std::vector<char16_t> decoding = decodingTable(m_locale);
    // Byte + 1 of each character the encoding has (0: none); the lowest byte wins where two decode alike.
    std::vector<uint16_t> byteOf(0x10000, 0);
    for (int b = 255; b >= 0; --b) byteOf[decoding[b]] = uint16_t(b + 1);
    m_encoding.assign(256, uint8_t('?'));
    uint8_t block[256];
    for (uint32_t high = 0; high < 256; ++high) {
        bool any = false;
        for (uint32_t low = 0; low < 256; ++low) {
            const uint16_t found = byteOf[lowerCase(char16_t(high << 8 | low))];
            block[low] = found ? uint8_t(found - 1) : uint8_t('?');
            any = any || found;
        }
        if (!any) continue;
        m_encodingBlock[high] = uint16_t(m_encoding.size() >> 8);
        m_encoding.insert(m_encoding.end(), std::begin(block), std::end(block));
    }
    m_encoding.shrink_to_fit();
}

// A node of the trie as it is built: the children of a node form a list in ascending byte order.
struct localizedHyphenator::Building {
    uint32_t firstChild = 0;
    uint32_t lastChild = 0;
    uint32_t nextSibling = 0;
    // Where the digits of the rule that ends here start in the merged digits (0: no rule ends here), and how
    // many there are (the rule's letters + 1).
    uint32_t values = 0;
    uint8_t valueCount = 0;
    uint8_t byte = 0;
};

void localizedHyphenator::load(const std::string& patternPath)
{
    m_pairs.assign(256, 0);
    m_nodes.assign(1, Node {});
    std::string text = patternPath.empty() ? std::string() : readFile(patternPath);
    if (text.empty()) {
        fnd::logf(fnd::LogLevel::Error, "hyphenation: no patterns for \"%s\" (%s)", m_locale.c_str(),
            patternPath.empty() ? "not in the bundle" : patternPath.c_str());
        return;
    }
    // Every rule's letters and digits, parsed into two buffers.
    struct Parsed {
        uint32_t letters;
        uint32_t digits;
        uint32_t length;
    };
    std::string letters;
    std::vector<uint8_t> digits;
    std::vector<Parsed> rules;
    HyphenationRule rule;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        parseRule(std::string_view(text).substr(start, end - start), rule);
        // The index needs a first and a second byte; a pattern longer than any framed word never matches.
        if (rule.length() >= 2 && rule.length() <= size_t(maxWordLength) + 2) {
            rules.push_back({ uint32_t(letters.size()), uint32_t(digits.size()), uint32_t(rule.length()) });
            letters += rule.pattern;
            digits.insert(digits.end(), rule.values.begin(), rule.values.end());
        }
        start = end + 1;
    }
    auto lettersOf = [&](const Parsed& r) { return std::string_view(letters).substr(r.letters, r.length); };
    // In the order of their letters (bytes compared unsigned), each rule shares a prefix with the one before and
    // adds its other letters as last children: the trie is built without a search. Rules with equal letters merge
    // into one node, the larger digit winning, as it would when both matched.
    auto before = [&](const Parsed& a, const Parsed& b) { return lettersOf(a) < lettersOf(b); };
    if (!std::is_sorted(rules.begin(), rules.end(), before)) std::stable_sort(rules.begin(), rules.end(), before);
    std::vector<Building> building(1);
    building.reserve(letters.size() + 1);
    std::vector<uint8_t> merged(1, 0);
    uint32_t path[maxWordLength + 3] = {};
    std::string_view previous;
    for (const Parsed& r : rules) {
        const std::string_view pattern = lettersOf(r);
        size_t shared = 0;
        while (shared < pattern.size() && shared < previous.size() && pattern[shared] == previous[shared]) ++shared;
        uint32_t node = path[shared];
        for (size_t k = shared; k < pattern.size(); ++k) {
            const uint32_t fresh = uint32_t(building.size());
            building.emplace_back().byte = uint8_t(pattern[k]);
            Building& parent = building[node];
            if (parent.firstChild)
                building[parent.lastChild].nextSibling = fresh;
            else
                parent.firstChild = fresh;
            parent.lastChild = fresh;
            node = path[k + 1] = fresh;
        }
        Building& end = building[node];
        const uint8_t* values = digits.data() + r.digits;
        if (!end.values) {
            end.values = uint32_t(merged.size());
            end.valueCount = uint8_t(r.length + 1);
            merged.insert(merged.end(), values, values + r.length + 1);
        } else {
            for (uint32_t k = 0; k <= r.length; ++k)
                merged[end.values + k] = std::max(merged[end.values + k], values[k]);
        }
        previous = pattern;
        ++m_ruleCount;
    }
    flatten(building, merged);
}

void localizedHyphenator::flatten(const std::vector<Building>& building, const std::vector<uint8_t>& values)
{
    // Breadth first, so that a node's children get consecutive numbers.
    std::vector<uint32_t> flatOf(building.size(), 0);
    std::vector<uint32_t> order { 0 };
    order.reserve(building.size());
    m_nodes.assign(1, Node {});
    m_nodes.reserve(building.size());
    m_childBytes.reserve(building.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const Building& b = building[order[i]];
        Node node;
        node.firstValue = uint32_t(m_values.size());
        for (size_t k = 0; k < b.valueCount; ++k)
            if (const uint8_t digit = values[b.values + k]) m_values.emplace_back(uint8_t(k), digit);
        node.valueCount = uint16_t(m_values.size() - node.firstValue);
        node.firstChild = uint32_t(m_childBytes.size());
        for (uint32_t child = b.firstChild; child; child = building[child].nextSibling) {
            ++node.childCount;
            flatOf[child] = uint32_t(m_nodes.size());
            m_nodes.emplace_back();
            m_childBytes.push_back(building[child].byte);
            order.push_back(child);
        }
        m_nodes[flatOf[order[i]]] = node;
    }
    for (uint32_t first = building[0].firstChild; first; first = building[first].nextSibling) {
        if (!building[first].firstChild) continue;
        const size_t row = m_pairs.size() >> 8;
        m_pairRow[building[first].byte] = uint16_t(row);
        m_pairs.resize(m_pairs.size() + 256, 0);
        for (uint32_t second = building[first].firstChild; second; second = building[second].nextSibling)
            m_pairs[row << 8 | building[second].byte] = flatOf[second];
    }
    // The tables live as long as the process: no room is kept for growth.
    m_pairs.shrink_to_fit();
    m_nodes.shrink_to_fit();
    m_childBytes.shrink_to_fit();
    m_values.shrink_to_fit();
}

uint32_t localizedHyphenator::child(uint32_t node, uint8_t byte) const
{
    const Node& n = m_nodes[node];
    const uint8_t* bytes = m_childBytes.data() + n.firstChild;
    for (uint32_t i = 0; i < n.childCount; ++i) {
        if (bytes[i] == byte) return n.firstChild + i + 1;
        if (bytes[i] > byte) break;
    }
    return 0;
}

void localizedHyphenator::hyphenateWord(
    std::u16string_view word, int maxPosition, std::vector<int>& hyphenPositions) const
{
    hyphenPositions.clear();
    const int n = int(word.size());
    // Without patterns not even a hyphen's own break is offered: the language is simply not hyphenated.
    if (n <= 3 || n > maxWordLength || !m_ruleCount) return;

    // The word framed by boundary marks; gap j is the break after byte j, that is after j characters.
    uint8_t b[maxWordLength + 2];
    uint8_t gaps[maxWordLength + 2] = {};
    const int size = n + 2;
    b[0] = boundary;
    for (int i = 0; i < n; ++i) b[i + 1] = encode(word[i]);
    b[n + 1] = boundary;

    // No break next to punctuation or one character away from it (which also keeps the first and the last
    // character of the word with their neighbours). A hyphen always offers the break after it and never the
    // one before it, which would set a second hyphen before the first. Later marks win.
    for (int i = 0; i < size; ++i) {
        if (m_punctuation[b[i]]) {
            b[i] = boundary;
            for (int g = std::max(i - 2, 0); g <= i; ++g) gaps[g] = neverBreak;
            if (i < n) gaps[i + 1] = neverBreak;
        } else if (b[i] == hyphenMinus) {
            gaps[i - 1] = neverBreak;
            gaps[i] = alwaysBreak;
            b[i] = boundary;
        }
    }

    const int limit = (maxPosition != 0 && maxPosition <= n) ? maxPosition : n;
    if (limit < 2) return;
    // A match starting right after the limit can still forbid the break at the limit, so it is tried too.
    const int lastStart = std::min(limit + 1, n);
    for (int s = 0; s <= lastStart; ++s) {
        uint32_t node = pair(b[s], b[s + 1]);
        if (!node) break;
        for (int t = s + 2;; ++t) {
            const Node& match = m_nodes[node];
            for (uint32_t v = match.firstValue, e = v + match.valueCount; v < e; ++v) {
                auto [k, digit] = m_values[v];
                uint8_t& gap = gaps[std::max(s + k - 1, 0)];
                gap = std::max(gap, digit);
            }
            if (t >= size || !(node = child(node, b[t]))) break;
        }
    }

    for (int p = 2; p <= limit; ++p)
        if (gaps[p] & 1) hyphenPositions.push_back(p);
}

} // namespace lumentra
