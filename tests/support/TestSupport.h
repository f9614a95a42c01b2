#pragma once
// Helpers shared by the test programs: temporary folders, the real-book corpus, artifacts and commands.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumentra::test {

// A fresh folder removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The source tree, the bundle built for the tests, and build/test-artifacts (created on demand).
std::string sourceDir();
std::string bundleDir();
std::string artifactsDir();

// The folder of real books (../shared/corpus beside the checkout), or "" when it is absent.
std::string corpusDir();
// The books of one format in the corpus ("epub" or "fb2": corpus/FORMAT/*.FORMAT), sorted; none without it.
std::vector<std::filesystem::path> corpusBooks(const std::string& format);

// lumentra-tool of the build tree under test: in $LUMENTRA_BUILD_DIR, else in the working folder (ctest runs in the
// build folder).
std::string lumentraTool();

// Runs a shell command; answers its exit status and, when `output` is given, its standard output.
int run(const std::string& command, std::string* output = nullptr);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// Quotes a word for /bin/sh.
std::string shellQuote(const std::string& s);

// A text as the independent readers in tests/peers print it in their tab-separated lines: backslash, tab, line
// feed and carriage return escaped.
std::string peerEscape(const std::string& text);

// Runs a Python program with the system's interpreter, an independent reader and writer of property lists:
// plistlib and sys are imported and `path` is `argument`. Answers its output; a program that fails fails the test.
std::string plistPython(const std::string& program, const std::string& argument);

} // namespace lumentra::test

// Skips the current test with a clear message when the real-book corpus is not beside the checkout.
#define LUMENTRA_REQUIRE_CORPUS()                                                                                      \
    do {                                                                                                               \
        if (::lumentra::test::corpusDir().empty())                                                                     \
            GTEST_SKIP() << "the book corpus (../shared/corpus beside the checkout) is absent; skipped";               \
    } while (0)
