// The wrapper against grep -E (same POSIX matcher, its own driver) over every line of the corpus FB2s.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "util/regex/PXRegexAdditions.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

std::vector<std::string> fb2Books()
{
    return {"en-features-test.fb2", "ru-features-test.fb2", "moby-dick.fb2", "war-and-peace-1.fb2"};
}

struct Row {
    const char* pattern;
    unsigned options;
};

const Row kRows[] = {
    {"<p>[^<]*</p>", 0},
    {"[[:alpha:]]+", 0},
    {"[[:upper:]][[:lower:]]+", 0},
    {"[0-9]+([.,][0-9]+)?", 0},
    {"(а|о)[[:alpha:]]*", 0},
    {"^ *<[a-z-]+>", 0},
    {"\\<[[:alpha:]]{3}\\>", 0},
    {"x*", 0},
    {".*", 0},
    {"война|мир", PXRegexIgnoreCase},
    {"the [a-z]+", PXRegexIgnoreCase},
};

std::string grep(const std::string& flags, const Row& row, const std::string& file)
{
    std::string output;
    std::string command = "LC_ALL=C.UTF-8 grep -a " + flags + ((row.options & PXRegexIgnoreCase) ? "i " : " ")
        + "-e " + shellQuote(row.pattern) + " " + shellQuote(file);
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

TEST(PXRegexAgainstGrep, WholeLineAndEveryMatchAgreeOverTheFb2Corpus)
{
    LUMENTRA_REQUIRE_CORPUS();
    for (const std::string& name : fb2Books()) {
        std::string file = corpusDir() + "/fb2/" + name;
        std::vector<std::string> bookLines = lines(readFile(file));
        for (const Row& row : kRows) {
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
    }
}

}  // namespace
