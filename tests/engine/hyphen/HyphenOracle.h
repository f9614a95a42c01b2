#pragma once
// libhyphen, the reference that the tests and the benchmark hold the hyphenator against, over Debian's own
// pattern files: English less its minimum lines, Russian through libhyphen's substrings.pl. Minima 2/2.
#include <string>
#include <string_view>
#include <vector>

typedef struct _HyphenDict HyphenDict;

namespace lumentra::test {

class HyphenOracle {
public:
    // Prepares both dictionaries in `workFolder`; throws std::runtime_error when that fails.
    explicit HyphenOracle(const std::string& workFolder);
    ~HyphenOracle();
    HyphenOracle(const HyphenOracle&) = delete;
    HyphenOracle& operator=(const HyphenOracle&) = delete;

    enum class Language { English, Russian };

    // A lower-case word of a–z (English) or а–яё (Russian) letters in the dictionary's own encoding.
    static std::string encode(std::u16string_view word, Language language);

    // The points of an encoded word: p is a break after its first p characters.
    void hyphenateEncoded(const std::string& word, Language language, std::vector<int>& points);
    std::vector<int> hyphenate(std::u16string_view word, Language language);

private:
    HyphenDict* m_english = nullptr;
    HyphenDict* m_russian = nullptr;
    std::vector<char> m_hyphens;
};

} // namespace lumentra::test
