// The wrapper against grep -E (same POSIX matcher, its own driver) over every line of the corpus FB2s.
#include <cctype>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "util/regex/PXRegexAdditions.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

// The lines of a book, with each line longer than 2 KB broken after a '>' (or, without one, at a character
// boundary). Two of the books are a few lines of up to 1.4 MB, and the sanitizers' regexec wrapper measures
// the whole text on every call; grep reads the same broken lines, so both still see the whole book.
std::vector<std::string> lines(const std::string& text)
{
    constexpr size_t Longest = 2048;
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        while (end - start > Longest) {
            size_t cut = text.rfind('>', start + Longest - 1);
            if (cut == std::string::npos || cut < start) {
                cut = start + Longest - 1;
                while ((static_cast<unsigned char>(text[cut + 1]) & 0xC0) == 0x80) --cut;
            }
            out.push_back(text.substr(start, cut + 1 - start));
            start = cut + 1;
        }
        if (end == text.size() && start == end) break;
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

struct Row {
    const char* pattern;
    unsigned options;
};

// Words (with an empty match wherever there is none), Cyrillic alternatives, anchors, word boundaries,
// whole lines and case-folded Cyrillic and Latin.
const Row kRows[] = {
    { "<p>[^<]*</p>", 0 },
    { "[[:alpha:]]*", 0 },
    { "(а|о)[[:alpha:]]*", 0 },
    { "^ *<[a-z-]+>", 0 },
    { "\\<[[:alpha:]]{3}\\>", 0 },
    { ".*", 0 },
    { "война|мир", PXRegexIgnoreCase },
    { "the [a-z]+", PXRegexIgnoreCase },
};

std::string grep(const std::string& flags, const Row& row, const std::string& file)
{
    std::string output;
    std::string command = "LC_ALL=C.UTF-8 grep -a " + flags + ((row.options & PXRegexIgnoreCase) ? "i " : " ") + "-e "
        + shellQuote(row.pattern) + " " + shellQuote(file);
    int status = run(command, &output);
    EXPECT_LE(status, 1) << command;
    return output;
}

// Through the text function when it can compile the pattern itself (no options), else the enumerator.
std::vector<std::string> allMatches(const PXRegex& regex, const Row& row, const std::string& line)
{
    if (row.options == PXRegexOptionsNone) return *px_allSubstringsMatchedByPattern(line, row.pattern);
    std::vector<std::string> out;
    for (const PXRegexStringSegment& match : regex.matchSegmentEnumeratorForString(line)->allObjects())
        out.push_back(match.string());
    return out;
}

// One book and one pattern a test, so that the program's entries share them out (cmake PARTS).
class PXRegexAgainstGrep : public ::testing::TestWithParam<std::tuple<const char*, size_t>> { };

TEST_P(PXRegexAgainstGrep, WholeLineAndEveryMatchAgreeOverTheFb2Corpus)
{
    LUMENTRA_REQUIRE_CORPUS();
    TempDir folder;
    const std::string name = std::get<0>(GetParam());
    const Row& row = kRows[std::get<1>(GetParam())];
    std::vector<std::string> bookLines = lines(readFile(corpusDir() + "/fb2/" + name));
    std::string file = folder.file(name);
    std::string joined;
    for (const std::string& line : bookLines) joined += line + "\n";
    writeFile(file, joined);
    SCOPED_TRACE(name + ": " + row.pattern);
    auto regex = PXRegex::regexWithPattern(row.pattern, row.options);
    ASSERT_TRUE(regex);

    std::string expectedWhole, expectedEach;
    std::string whole = grep("-Exn", row, file);
    std::string each = grep("-Eon", row, file);
    for (size_t i = 0; i < bookLines.size(); ++i) {
        std::string number = std::to_string(i + 1) + ":";
        if (regex->matchesString(bookLines[i])) expectedWhole += number + bookLines[i] + "\n";
        for (const std::string& match : allMatches(*regex, row, bookLines[i])) {
            if (!match.empty()) expectedEach += number + match + "\n";
        }
    }
    EXPECT_TRUE(expectedWhole == whole) << "whole-line matches differ from grep -Ex";
    EXPECT_TRUE(expectedEach == each) << "matches differ from grep -Eo";
}

INSTANTIATE_TEST_SUITE_P(Books, PXRegexAgainstGrep,
    ::testing::Combine(
        ::testing::Values("en-features-test.fb2", "ru-features-test.fb2", "moby-dick.fb2", "war-and-peace-1.fb2"),
        ::testing::Range(size_t(0), std::size(kRows))),
    [](const ::testing::TestParamInfo<std::tuple<const char*, size_t>>& info) {
        std::string name;
        for (const char* c = std::get<0>(info.param); *c && *c != '.'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name + "_pattern" + std::to_string(std::get<1>(info.param));
    });

} // namespace
