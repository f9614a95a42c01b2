#pragma once
// Shared by the book record tests: a fresh app home per test, a stand-in download and the caches folder's listing.
#include <filesystem>
#include <set>
#include <string>

#include "engine/book/BookDownload.h"
#include "support/AppHomeTest.h"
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
    float progress() const override { return 0; }

private:
    std::string m_file;
    std::string m_id;
};

class BookTest : public AppHomeTest {
protected:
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
};

} // namespace lumentra::test
