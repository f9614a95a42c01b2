/*
 * Asks libhyphen where a word may be broken, as a reference for other hyphenators. The constructor
 * writes an English and a Russian dictionary into the work folder and loads them. A word is first
 * encoded in its dictionary's charset, then matched; a caller may encode beforehand and call the
 * matching step alone. Both charsets take one byte a letter, so byte offsets are character
 * positions. Matching reuses one member buffer, so an object must not serve two threads at once.
 */
#include "engine/hyphen/HyphenOracle.h"

#include <memory>
#include <sstream>
#include <stdexcept>

#include <hyphen.h>
#include <unicode/ucnv.h>

#include "support/TestSupport.h"

namespace lumentra::test {

namespace {

const char* const debianEnglish = "/usr/share/hyphen/hyph_en_US.dic";
const char* const debianRussian = "/usr/share/hyphen/hyph_ru_RU.dic";
const char* const substrings = "/usr/share/libhyphen/substrings.pl";

// Debian's English file without its LEFTHYPHENMIN and RIGHTHYPHENMIN lines, so that the minima of the call
// rule.
std::string englishDictionary()
{
    std::istringstream in(readFile(debianEnglish));
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("LEFTHYPHENMIN", 0) != 0 && line.rfind("RIGHTHYPHENMIN", 0) != 0) out += line + "\n";
    return out;
}

// The pattern lines of Debian's Russian file (KOI8-R), up to its exception block.
std::string russianPatterns()
{
    std::istringstream in(readFile(debianRussian));
    std::string out, line;
    std::getline(in, line); // the charset
    while (std::getline(in, line)) {
        if (line.rfind("\\hyphenation", 0) == 0) break;
        bool pattern = !line.empty();
        // In KOI8-R the bytes from 0xC0 up are letters and 0xA3 is ё. The char must be unsigned
        // here, or these bytes could compare as negative. A single other byte, such as a space,
        // drops the whole line.
        for (unsigned char c : line)
            pattern = pattern && (c == '.' || (c >= '0' && c <= '9') || c >= 0xC0 || c == 0xA3);
        if (pattern) out += line + "\n";
    }
    return out;
}

HyphenDict* load(const std::string& path)
{
    HyphenDict* dict = hnj_hyphen_load(path.c_str());
    if (!dict) throw std::runtime_error("libhyphen cannot load " + path);
    return dict;
}

} // namespace

HyphenOracle::HyphenOracle(const std::string& workFolder)
{
    std::string english = workFolder + "/oracle_en.dic";
    writeFile(english, englishDictionary());
    std::string patterns = workFolder + "/oracle_ru.pat";
    std::string russian = workFolder + "/oracle_ru.dic";
    writeFile(patterns, russianPatterns());
    std::string output;
    // Standard error is captured too, so that the exception carries the script's own message.
    if (run("perl " + shellQuote(substrings) + " " + shellQuote(patterns) + " " + shellQuote(russian) + " KOI8-R 2>&1",
            &output)
        != 0)
        throw std::runtime_error("substrings.pl failed: " + output);
    m_english = load(english);
    m_russian = load(russian);
}

HyphenOracle::~HyphenOracle()
{
    if (m_english) hnj_hyphen_free(m_english);
    if (m_russian) hnj_hyphen_free(m_russian);
}

std::string HyphenOracle::encode(std::u16string_view word, Language language)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
        ucnv_open(language == Language::Russian ? "KOI8-R" : "US-ASCII", &status), ucnv_close);
    // ICU calls do nothing once `status` holds a failure, so the one check below also covers a
    // converter that did not open.
    std::string out(word.size() * 4 + 4, '\0');
    int32_t n
        = ucnv_fromUChars(converter.get(), out.data(), int32_t(out.size()), word.data(), int32_t(word.size()), &status);
    if (U_FAILURE(status)) throw std::runtime_error("cannot encode a word for libhyphen");
    out.resize(n);
    return out;
}

void HyphenOracle::hyphenateEncoded(const std::string& word, Language language, std::vector<int>& points)
{
    points.clear();
    // libhyphen needs five bytes more than the word's length.
    m_hyphens.assign(word.size() + 5, 0);
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    hnj_hyphen_hyphenate3(language == Language::Russian ? m_russian : m_english, word.data(), int(word.size()),
        m_hyphens.data(), nullptr, &rep, &pos, &cut, 2, 2, 2, 2);
    // An odd value marks a break after character i, which is point i + 1: an odd value at index 1
    // gives 2. Writing the bound as i + 1 leaves out the word's end and keeps an empty word from
    // wrapping around.
    for (size_t i = 0; i + 1 < word.size(); ++i)
        if (m_hyphens[i] & 1) points.push_back(int(i) + 1);
    // These stay null unless a pattern changes the spelling at a break, and free accepts null.
    free(rep);
    free(pos);
    free(cut);
}

std::vector<int> HyphenOracle::hyphenate(std::u16string_view word, Language language)
{
    std::vector<int> points;
    hyphenateEncoded(encode(word, language), language, points);
    return points;
}

} // namespace lumentra::test
