#pragma once
// Shared by the book record tests: a fresh app home per test and Python's plistlib as an independent reader.
#include <filesystem>
#include <set>
#include <string>

#include "engine/book/BookDownload.h"
#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "support/TestSupport.h"

namespace lumentra::test {

class FakeDownload : public BookDownload {
public:
    FakeDownload(std::string file, std::string id)
        : m_file(std::move(file))
        , m_id(std::move(id))
    {
    }
    std::string localFileName() const override { return m_file; }
    std::string itemId() const override { return m_id; }

private:
    std::string m_file;
    std::string m_id;
};

// Runs a Python program (the system's interpreter) with `argument` as `path`; answers its output.
inline std::string python(const std::string& program, const std::string& argument)
{
    TempDir scripts;
    std::string script = scripts.file("script.py");
    writeFile(script, "import plistlib, sys\npath = sys.argv[1]\n" + program);
    std::string out;
    int status = run("/usr/bin/python3 " + shellQuote(script) + " " + shellQuote(argument) + " 2>&1", &out);
    EXPECT_EQ(status, 0) << out;
    return out;
}

class BookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::setLogLevel(fnd::LogLevel::Off);
        fnd::AppHome::setRoot(m_home.path());
        fnd::Bundle::setMainBundlePath(bundleDir());
    }
    std::string caches() const { return fnd::AppHome::cachesPath(); }
    std::string documents() const { return fnd::AppHome::documentsPath(); }
    // The names in the caches folder that do not begin with ".".
    std::set<std::string> visibleInCaches() const
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(caches())) {
            std::string name = e.path().filename().string();
            if (name[0] != '.') names.insert(name);
        }
        return names;
    }
    TempDir m_home;
};

} // namespace lumentra::test
