#pragma once
// Shared by the settings tests: a fresh app home per test and a stand-in book.
#include <string>

#include "engine/settings/EMAbstractBookProtocol.h"
#include "support/AppHomeTest.h"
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

// Each test in an app home of its own.
class SettingsTest : public AppHomeTest { };

} // namespace lumentra::test
