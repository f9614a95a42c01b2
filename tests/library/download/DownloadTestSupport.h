#pragma once
// Shared by the download tests: the loopback peer that serves books, a store catalog answering from a table, a
// recorder of the library's download notifications (with what a screen would have seen as each came), and the
// library file as Python's plistlib reads it.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../service/LibraryTestSupport.h"
#include "foundation/PropertyList.h"
#include "foundation/net/URLConnection.h"
#include "library/download/epubDownloadManager.h"
#include "library/service/StoreCatalog.h"
#include "peers/HttpPeer.h"
#include "util/net/NetworkIndicator.h"

namespace lumentra::test {

// Names store items from a table and notes every id it is asked about.
class TableStoreCatalog : public StoreCatalog {
public:
    explicit TableStoreCatalog(std::map<std::string, std::string> names)
        : m_names(std::move(names))
    {
    }
    std::optional<std::string> nameOfItem(const std::string& itemId) override
    {
        std::lock_guard lock(m_mutex);
        m_asked.push_back(itemId);
        auto found = m_names.find(itemId);
        return found == m_names.end() ? std::nullopt : std::optional(found->second);
    }
    std::vector<std::string> asked() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_names;
    std::vector<std::string> m_asked;
};

// One notification of the library as an observer on the main thread saw it.
struct DownloadEvent {
    std::string name;
    const void* object = nullptr;
    std::string itemId; // of "bookDownloadFailed"
    float progress = -1; // of the book's download, while it has one
    std::string alertMessage; // of the alert on screen, if any
    int indicatorCount = 0;
};

class DownloadRecorder {
public:
    DownloadRecorder()
    {
        fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
        for (const char* name :
            { kBookAdded, kBookInListUpdated, kBookDownloadFailed, kBooksListUpdated, kSingleBookUpdate }) {
            m_observers.emplace_back(center, center.addObserver(name, [this](const fnd::Notification& n) {
                DownloadEvent event { n.name, n.object, n.userInfo.get(kBookDownloadFailedItemIdKey).asString() };
                if (n.name == kBookInListUpdated && n.object)
                    if (auto download = static_cast<const EMBook*>(n.object)->loadOperation())
                        event.progress = download->progress();
                if (auto alert = ui::AlertCenter::defaultCenter().visibleAlert()) event.alertMessage = alert->message();
                event.indicatorCount = NetworkIndicator::count();
                std::lock_guard lock(m_mutex);
                m_events.push_back(std::move(event));
            }));
        }
    }
    std::vector<DownloadEvent> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<DownloadEvent> eventsFor(const void* object) const
    {
        std::vector<DownloadEvent> out;
        for (const DownloadEvent& e : events())
            if (e.object == object) out.push_back(e);
        return out;
    }
    size_t count(const std::string& name) const
    {
        size_t n = 0;
        for (const DownloadEvent& e : events()) n += e.name == name;
        return n;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const DownloadEvent& e : events()) out.push_back(e.name);
        return out;
    }
    int lowestIndicatorCount() const
    {
        int lowest = 0;
        for (const DownloadEvent& e : events()) lowest = std::min(lowest, e.indicatorCount);
        return lowest;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<DownloadEvent> m_events;
    std::vector<fnd::ScopedObserver> m_observers;
};

class DownloadTest : public LibraryTest {
protected:
    static void SetUpTestSuite() { s_peer = new HttpPeer(); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override
    {
        LibraryTest::SetUp();
        startLibrary();
    }
    // A library of `records` whose shipped books were merged before: only downloads come in.
    void startLibrary(const fnd::Value& records = fnd::Value::array())
    {
        ASSERT_TRUE(fnd::writePropertyListFile(libraryFile(), records, fnd::PropertyListFormat::XML));
        markBundleMerged();
    }
    // A library of one book, "s1" in "shelf.epub", whose file is not there: no download may take its name.
    void startLibraryWithShelfBook()
    {
        startLibrary(fnd::Value::array(
            { fnd::Value::dictionary({ { "id", "s1" }, { "filename", "shelf.epub" }, { "format", "epub" } }) }));
    }
    void TearDown() override
    {
        EXPECT_TRUE(waitForDownloads()) << "a download did not end";
        EXPECT_EQ(NetworkIndicator::count(), 0);
        StoreCatalog::install(nullptr);
        LibraryTest::TearDown();
    }

    static epubDownloadManager& downloads() { return epubDownloadManager::manager(); }
    static bool waitForDownloads()
    {
        return pumpUntil([] { return downloads().activeDownloads().empty(); });
    }

    // The peer's URL for `path`, and a file given to its routes.
    static std::string peer(const std::string& path) { return s_peer->url(path); }
    static std::string fileQuery(const std::string& path) { return "file=" + fnd::percentEncode(path, "/"); }
    static std::string corpusFile(const std::string& format, const std::string& name)
    {
        return corpusBook(format, name).string();
    }

    static std::string httpGet(const std::string& path)
    {
        fnd::Error error;
        std::optional<fnd::Data> body
            = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer(path)), nullptr, &error);
        EXPECT_TRUE(body) << error.localizedDescription();
        return body ? std::string(body->begin(), body->end()) : std::string();
    }
    // The keys of the held requests that reached the peer, in order.
    static std::vector<std::string> arrivals() { return lines(httpGet("/arrivals")); }
    static void release(const std::string& key) { httpGet("/release?key=" + key); }

    // The library file as plistlib reads it: one "id filename" line per record.
    std::vector<std::string> savedRecords() const
    {
        return lines(plistPython(
            "for r in plistlib.load(open(path, 'rb')):\n    print(r['id'] + ' ' + r['filename'])\n", libraryFile()));
    }
    // Names in the caches folder (hidden ones too), the library file aside.
    std::vector<std::string> cachesContents() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(caches()))
            if (e.path().filename() != ".Books.plist") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static HttpPeer* s_peer;

private:
    // The lines of `text`, each without its end of line.
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\n', start);
            out.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    }
};

inline HttpPeer* DownloadTest::s_peer = nullptr;

} // namespace lumentra::test
