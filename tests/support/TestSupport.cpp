/*
 * Gives tests temporary folders, finds the trees and tools they work with, and wraps shell
 * commands and whole-file reads and writes. Each lookup asks an environment variable first and
 * falls back to a compiled-in or relative path, with a variable set to nothing counting as unset.
 * The helpers build on one another: plistPython writes its script into a TempDir, quotes both
 * words with shellQuote and starts the interpreter through run.
 */
#include "support/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace lumentra::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "lumentra-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the template has to be a writable string; m_path takes
    // it only once the folder exists.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // A test may have taken the owner's rights off the folder, and remove_all could not empty it
    // then. Both calls report into ec because a destructor must not throw.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

static std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string sourceDir()
{
    std::string s = env("LUMENTRA_SOURCE_DIR");
    return s.empty() ? std::string(LUMENTRA_SOURCE_DIR_DEFAULT) : s;
}

std::string bundleDir()
{
    std::string s = env("LUMENTRA_BUNDLE");
    return s.empty() ? std::string(LUMENTRA_BUNDLE_DIR_DEFAULT) : s;
}

std::string artifactsDir()
{
    std::string s = env("LUMENTRA_ARTIFACTS");
    if (s.empty()) s = LUMENTRA_ARTIFACTS_DIR_DEFAULT;
    fs::create_directories(s);
    return s;
}

std::string lumentraTool()
{
    const std::string build = env("LUMENTRA_BUILD_DIR");
    return (build.empty() ? std::string(".") : build) + "/tools/lumentra-tool/lumentra-tool";
}

std::string corpusDir()
{
    std::string s = env("LUMENTRA_CORPUS");
    if (s.empty()) s = sourceDir() + "/../shared/corpus";
    std::error_code ec;
    // A folder counts as the corpus only when it has an epub folder inside. canonical throws for a
    // path that does not exist, so it comes after this check.
    if (!fs::is_directory(s + "/epub", ec)) return "";
    return fs::canonical(s).string();
}

int run(const std::string& command, std::string* output)
{
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    if (output) *output = out;
    if (status == -1) return -1;
    // An exit status passes through as it is, and death by a signal becomes 128 plus its number:
    // signal 9 gives 137. The -1 for a command that could not be started or waited for stays
    // distinct from both.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string shellQuote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new quote opened: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::vector<fs::path> corpusBooks(const std::string& format)
{
    std::vector<fs::path> books;
    if (corpusDir().empty()) return books;
    for (const auto& entry : fs::directory_iterator(corpusDir() + "/" + format))
        if (entry.path().extension() == "." + format) books.push_back(entry.path());
    // Directory iteration has no defined order; sorting gives every run the same sequence.
    std::sort(books.begin(), books.end());
    return books;
}

std::string peerEscape(const std::string& text)
{
    // One pass over the input, so the backslashes it adds are not escaped again.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string plistPython(const std::string& program, const std::string& argument)
{
    TempDir scripts;
    std::string script = scripts.file("script.py");
    writeFile(script, "import plistlib, sys\npath = sys.argv[1]\n" + program);
    std::string out;
    // Standard error is merged in so that a Python traceback shows up in the failure message
    // below; it also becomes part of the answer.
    int status = run("/usr/bin/python3 " + shellQuote(script) + " " + shellQuote(argument) + " 2>&1", &out);
    EXPECT_EQ(status, 0) << out;
    return out;
}

} // namespace lumentra::test
