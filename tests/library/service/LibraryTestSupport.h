#pragma once
// Shared by the library tests: a fresh app home with the test bundle, this thread as the main thread, a
// recorder of the library's notifications and of analytics events, and helpers for the library file.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/book/EMBook.h"
#include "foundation/BackgroundWork.h"
#include "foundation/DeviceProfile.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "library/service/BookOpener.h"
#include "library/service/BooksManager.h"
#include "library/service/LibraryNotifications.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "telemetry/sink/AnalyticsSink.h"
#include "ui/presentation/AlertCenter.h"
#include "ui/presentation/AlertView.h"

namespace lumentra::test {

// One notification as an observer saw it.
struct SeenNotification {
    std::string name;
    std::vector<int64_t> indexes; // of "kSingleBookUpdate"
    bool onMainThread = false;
    int64_t itunesNextId = 0; // the stored counter when it arrived
};

// Records the library's notifications, from any thread, until it goes away.
class NotificationRecorder {
public:
    NotificationRecorder()
    {
        for (const char* name : { kManagerScanning, kManagerScanningCompite, kBookAdded, kSingleBookUpdate }) {
            fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
            m_observers.emplace_back(center, center.addObserver(name, [this](const fnd::Notification& n) {
                SeenNotification seen { n.name, {}, fnd::RunLoop::isMainThread(),
                    fnd::UserDefaults::standard().integerForKey("itunesNextId") };
                for (const fnd::Value& index : n.userInfo.get(kSingleBookUpdateIndexesKey).asArray())
                    seen.indexes.push_back(index.asInt());
                std::lock_guard lock(m_mutex);
                m_seen.push_back(std::move(seen));
            }));
        }
    }
    std::vector<SeenNotification> seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    size_t count(const std::string& name) const
    {
        size_t n = 0;
        for (const SeenNotification& s : seen()) n += s.name == name;
        return n;
    }
    // The names in the order they came.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const SeenNotification& s : seen()) out.push_back(s.name);
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<SeenNotification> m_seen;
    std::vector<fnd::ScopedObserver> m_observers;
};

// The name of the book's file, its key in the library's index by file name.
inline std::string fileNameOf(const std::shared_ptr<EMBook>& book)
{
    return fnd::lastPathComponent(book->filePath());
}

// A main catalog controller that remembers the books it was asked to open.
class RecordingOpener : public BookOpener {
public:
    void openBook(const std::shared_ptr<EMBook>& book) override { opened.push_back(book); }
    std::vector<std::shared_ptr<EMBook>> opened;
};

struct AnalyticsRecord {
    AnalyticsClient client;
    std::string event;
    AnalyticsAttributes attributes;
};

class RecordingAnalyticsSink : public AnalyticsSink {
public:
    void record(AnalyticsClient client, const std::string& event, const AnalyticsAttributes& attributes) override
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back({ client, event, attributes });
    }
    std::vector<AnalyticsRecord> records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<AnalyticsRecord> m_records;
};

class LibraryTest : public AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        fnd::RunLoop::setMainThread();
        fnd::setDeviceProfile(fnd::DeviceProfile());
    }
    void TearDown() override
    {
        // A test that failed halfway may leave a question up; it must not reach the next test.
        ui::AlertCenter& alerts = ui::AlertCenter::defaultCenter();
        while (alerts.visibleAlert()) alerts.pressButtonAtIndex(0);
        EXPECT_TRUE(waitForBackgroundThreads(120)) << "a background thread did not end";
        while (alerts.visibleAlert()) alerts.pressButtonAtIndex(0);
        fnd::RunLoop::main().runPending();
    }

    std::string documents() const { return fnd::AppHome::documentsPath(); }
    std::string libraryFile() const { return caches() + "/.Books.plist"; }
    // As after an earlier start that merged the bundle: the shipped books are not copied again.
    static void markBundleMerged() { fnd::UserDefaults::standard().setBool(true, "(null)-bundle"); }

    // Pumps the main run loop until `done`; false after two minutes.
    static bool pumpUntil(const std::function<bool()>& done)
    {
        return fnd::RunLoop::main().runUntil(done, 120) == fnd::RunLoopResult::Finished;
    }
    // Pumps the main run loop until no background thread runs (the library's threads hand their changes to the
    // main thread and wait for them); false after `seconds` of real time.
    static bool waitForBackgroundThreads(double seconds)
    {
        return fnd::RunLoop::main().runUntil([] { return fnd::BackgroundWork::runningCount() == 0; }, seconds)
            == fnd::RunLoopResult::Finished;
    }
    static std::shared_ptr<ui::AlertView> visibleAlert() { return ui::AlertCenter::defaultCenter().visibleAlert(); }
    static bool waitForAlert()
    {
        return pumpUntil([] { return visibleAlert() != nullptr; });
    }
    static bool press(const std::string& title) { return ui::AlertCenter::defaultCenter().pressButton(title); }

    // The shelf as the names of its elements' files (a folder as "[name]").
    static std::vector<std::string> shelf(const BooksManager& library)
    {
        std::vector<std::string> names;
        for (const LibraryElement& e : library.topLevelElements())
            names.push_back(e.isBook() ? fileNameOf(e.book()) : "[folder]");
        return names;
    }

    static void copyFile(const std::filesystem::path& from, const std::string& to)
    {
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    }
    static std::filesystem::path corpusBook(const std::string& format, const std::string& name)
    {
        return std::filesystem::path(corpusDir()) / format / name;
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
};

} // namespace lumentra::test
