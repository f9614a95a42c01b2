#pragma once
// Shared by the settings tests: a fresh app home per test, a stand-in book, and Python's plistlib as the
// independent reader and writer of property lists.
#include <string>

#include "engine/settings/EMAbstractBookProtocol.h"
#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "support/TestSupport.h"

namespace lumentra::test {

class FakeBook : public EMAbstractBookProtocol {
public:
    explicit FakeBook(std::string name)
        : m_name(std::move(name))
    {
    }
    std::string bookName() const override { return m_name; }
    void setBookName(const std::string& name) override { m_name = name; }
    std::string coverPath() const override { return {}; }
    void setCoverPath(const std::string&) override { }

private:
    std::string m_name;
};

// Runs a Python program (the system's interpreter) with `argument` as sys.argv[1]; answers its output.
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

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::setLogLevel(fnd::LogLevel::Off);
        fnd::AppHome::setRoot(m_home.path());
        fnd::Bundle::setMainBundlePath(bundleDir());
    }
    std::string caches() const { return fnd::AppHome::cachesPath(); }
    TempDir m_home;
};

} // namespace lumentra::test
