#pragma once
// The hyphenation patterns of one language and Liang's matcher over them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hyphen/HyphenationRule.h"

namespace lumentra {

class localizedHyphenator {
public:
    // Words longer than this (in UTF-16 units) get no points, so that a run without white space (a URL)
    // costs a bounded amount of work and the matcher needs no word-sized buffer.
    static constexpr int maxWordLength = 64;

    // Loads the bundle's "hyph_<locale>.dic". A missing or unreadable file leaves the language without
    // patterns: every word then gets no points.
    explicit localizedHyphenator(std::string locale);
    // The same from a pattern file of the caller's choice.
    localizedHyphenator(std::string locale, const std::string& patternPath);
    ~localizedHyphenator();
    localizedHyphenator(const localizedHyphenator&) = delete;
    localizedHyphenator& operator=(const localizedHyphenator&) = delete;

    // "ru" (Windows-1251) or any other code (ISO Latin-1).
    const std::string& locale() const { return m_locale; }
    // How many patterns were filed; 0 when the file was missing.
    size_t ruleCount() const { return m_ruleCount; }

    // "ru" when the word holds one of the 33 Russian letters (in either case), else "en".
    static std::string_view localeForWord(std::u16string_view word);

    // One pattern line, its letters already in the language's encoding.
    static HyphenationRule parseRule(std::string_view line);

    // Replaces `hyphenPositions` by the word's hyphenation points in ascending order: p is a break after the
    // first p UTF-16 units of the word, 2 <= p <= the limit (maxPosition when it is non-zero and at most the
    // word's length, else the length: a negative one gives no points). The word may be in any case. Safe to
    // call from any thread.
    void hyphenateWord(std::u16string_view word, int maxPosition, std::vector<int>& hyphenPositions) const;

private:
    struct Node;
    struct Building;
    static void parseRule(std::string_view line, HyphenationRule& rule);
    void load(const std::string& patternPath);
    void flatten(const std::vector<Building>& building, const std::vector<uint8_t>& values);
    void buildTables();
    uint32_t child(uint32_t node, uint8_t byte) const;

    std::string m_locale;
    size_t m_ruleCount = 0;
    uint8_t encode(char16_t c) const { return m_encoding[size_t(m_encodingBlock[c >> 8]) << 8 | (c & 0xFF)]; }
    uint32_t pair(uint8_t first, uint8_t second) const { return m_pairs[size_t(m_pairRow[first]) << 8 | second]; }

    // Every UTF-16 unit lower-cased and converted to the language's encoding ('?' where it has no byte), in
    // blocks of 256 units by the unit's high byte: m_encodingBlock numbers each high byte's block in m_encoding.
    // Block 0 is all '?', the block of the many high bytes under which the language has no character.
    uint16_t m_encodingBlock[256] = {};
    std::vector<uint8_t> m_encoding;
    bool m_punctuation[256] = {};
    // The rules as a trie: row m_pairRow[first] of m_pairs indexes the node of each second byte after a first
    // byte (0: no rule starts with that pair; row 0, all 0, serves every first byte that starts none); deeper
    // letters go through each node's sorted child list.
    uint16_t m_pairRow[256] = {};
    std::vector<uint32_t> m_pairs;
    // Nodes are numbered breadth first from the root (0): the children of a node are consecutive, and node
    // k + 1 is the one whose byte is m_childBytes[k].
    std::vector<Node> m_nodes;
    std::vector<uint8_t> m_childBytes;
    // (gap offset from the match start, digit) for the non-zero digits of the rule that ends at a node.
    std::vector<std::pair<uint8_t, uint8_t>> m_values;
};

} // namespace lumentra
