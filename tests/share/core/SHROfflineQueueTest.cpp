// The offline share queue: shares made without a network go to the queue file with their side files, and the
// next connected launch replays each from an operation of its own until its share ends; hostile queue files are
// skipped without touching anything outside the queue's folder. Threaded: the replays' operations wait on
// worker threads while their shares run on the main thread.
#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/FileManager.h"
#include "foundation/OperationQueue.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "graphics/BitmapContext.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ScriptedSharer.h"
#include "share/ui/SHR.h"
#include "share/ui/SHROfflineQueue.h"
#include "share/ui/SHRSharerRegistry.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using test::ScriptedSharer;

namespace {

// What the replays' sends saw.
struct Sent {
    int32_t type = 0;
    // The size comes from the item's picture and stays 0 by 0 for an item without one. A replayed
    // 60 by 90 picture gives 60 and 90 here; a text gives 0 and 0.
    int width = 0;
    int height = 0;
    size_t bytes = 0;
};

// Each test starts without a network and with the scripted service registered under the name that
// the queue's entries carry, so that a replay can make its sharer from the stored name.
class SHROfflineQueueReplay : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        m_configurator = test::TestConfigurator::install();
        // The answers are static and shared by every scripted sharer, so they are replaced whole
        // before a test changes single ones. The login is turned off so that a share reaches the
        // queue with no credentials stored.
        ScriptedSharer::answers() = {};
        ScriptedSharer::answers().requiresAuthentication = false;
        // A send that starts, then finishes on a later turn, as a network send does.
        ScriptedSharer::answers().send = [this](SHRSharer& sharer) {
            // A refused item returns before it is recorded or started, so m_sent counts accepted
            // sends alone. Fifteen replays with five refusals therefore leave ten records.
            if (!sharer.validateItem()) return false;
            const auto item = sharer.item();
            m_sent.push_back({ item->shareType, item->image ? item->image->pixelWidth() : 0,
                item->image ? item->image->pixelHeight() : 0, item->data ? item->data->size() : 0 });
            sharer.sendDidStart();
            // The posted task holds the sharer weakly, so it does not prolong its life; if the
            // sharer has gone by the next turn, no finish is reported.
            std::weak_ptr<SHRSharer> weak = std::static_pointer_cast<SHRSharer>(sharer.shared_from_this());
            fnd::RunLoop::main().perform([weak] {
                if (auto alive = weak.lock()) alive->sendDidFinish();
            });
            return true;
        };
        SHRSharerRegistry::registerClass<ScriptedSharer>("ScriptedSharer");
        SHR::currentHelper().resetForTesting();
        setOnline(false);
    }
    void TearDown() override
    {
        // Replays stop before the service is unregistered: one still running could need the class
        // by name, or call the send answer, which captures this fixture.
        SHROfflineQueue::stopReplaysForTesting();
        // No value ends the forcing of flags. Zero would not do, since it is what setOnline(false)
        // uses to force a missing network.
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHRSharerRegistry::unregisterClass("ScriptedSharer");
    }
    static void setOnline(bool online)
    {
        sys::ReachabilityTarget::setTestFlags(online ? sys::kSCNetworkReachabilityFlagsReachable : 0u);
    }
    // Shares `item` with the scripted service as the flow does without a network.
    void shareOffline(SHRItem item)
    {
        // The sharer dies with this call, so what is left of the share is what the queue wrote.
        // The assertion below ends only this helper, not the test that called it.
        auto sharer = std::make_shared<ScriptedSharer>();
        sharer->setItem(std::make_shared<SHRItem>(std::move(item)));
        ASSERT_TRUE(sharer->tryToSend());
    }
    // Pumps the main loop until every replay's operation has ended.
    bool replaysEnd()
    {
        // The replays' shares need the main thread, so this has to pump the loop and not block on
        // the queue. No queue at all counts as ended. After that one more pass runs what is still
        // posted, and the comma makes the result true; a timeout skips the pass and gives false.
        return m_driver.runUntil([] {
            auto queue = SHROfflineQueue::offlineQueue();
            return !queue || queue->operationCount() == 0;
        }) && (m_driver.runPending(), true);
    }
    // The names include the queue file itself, so a count is the side files plus one: one queued
    // picture gives 2.
    std::vector<std::string> folderContents() const
    {
        return fnd::FileManager::defaultManager().contentsOfDirectoryAtPath(SHROfflineQueue::offlineQueuePath());
    }
    static gfx::ImageRef cover(int width, int height)
    {
        auto context = gfx::BitmapContext::create(width, height);
        context->setFillColor(gfx::Color(0.2, 0.4, 0.7));
        context->fillRect({ 0, 0, double(width), double(height) / 2 });
        return gfx::Image::withContext(*context);
    }

    ui::TestDriver m_driver;
    std::shared_ptr<test::TestConfigurator> m_configurator;
    std::vector<Sent> m_sent;
};

} // namespace

TEST_F(SHROfflineQueueReplay, QueuesAPictureAndAFileThenReplaysThemOnline)
{
    // The sides differ, so a swapped width and height would show both in the side file and in the
    // replay.
    shareOffline(SHRItem::withImage(cover(60, 90), "A cover"));
    shareOffline(SHRItem::withFile(fnd::Data(1234, 7), "notes.txt", "text/plain", "Notes"));
    EXPECT_TRUE(m_sent.empty());

    // Python's plistlib reads the queue; Debian's djpeg reads the picture's side file at its size.
    const std::string folder = SHROfflineQueue::offlineQueuePath();
    std::string out;
    // The script prints one line for each entry: service, share type, whether the uid has the
    // expected form, and the uid. The form is the name, type 3 or 4 and two numbers, the second of
    // which may be negative: ScriptedSharer-3-17--5 matches.
    ASSERT_EQ(test::run("python3 -c \"import plistlib,re,sys\n"
                        "q=plistlib.load(open(sys.argv[1],'rb'))\n"
                        "for e in q: print(e['sharer'], e['item']['shareType'], "
                        "bool(re.fullmatch(r'ScriptedSharer-[34]-\\d+--?\\d+', e['uid'])), e['uid'])\" '"
                      + SHROfflineQueue::offlineQueueListPath() + "'",
                  &out),
        0)
        << out;
    const auto lines = fnd::split(fnd::trimWhitespace(out), "\n");
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_TRUE(fnd::hasPrefix(lines[0], "ScriptedSharer 3 True ScriptedSharer-3-")) << lines[0];
    EXPECT_TRUE(fnd::hasPrefix(lines[1], "ScriptedSharer 4 True ScriptedSharer-4-")) << lines[1];
    // The uid is the last word of its line and also the name of the side file in the queue's
    // folder.
    const std::string pictureUid = fnd::split(lines[0], " ").back();
    // A PNM file starts with a text header, here "P6", "60 90" and "255" on lines of their own, 13
    // bytes in all. Twenty bytes hold it, and its second line is the size.
    ASSERT_EQ(test::run("djpeg -pnm '" + folder + "/" + pictureUid + "' | head -c 20 | head -2 | tail -1", &out), 0);
    EXPECT_EQ(fnd::trimWhitespace(out), "60 90");
    EXPECT_EQ(folderContents().size(), 3u) << "the queue and two side files";
    // What the user shared waits readable by them alone.
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask drops the bits for the kind of file, which st_mode carries as well, and leaves the
    // permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the queue's folder";
    for (const std::string& name : folderContents()) {
        ASSERT_EQ(stat((folder + "/" + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }

    // Without a network the launch leaves it all.
    SHROfflineQueue::flushOfflineQueue();
    EXPECT_FALSE(SHROfflineQueue::offlineQueue() && SHROfflineQueue::offlineQueue()->operationCount() > 0);
    EXPECT_EQ(folderContents().size(), 3u);

    setOnline(true);
    SHROfflineQueue::flushOfflineQueue();
    ASSERT_TRUE(replaysEnd());
    ASSERT_EQ(m_sent.size(), 2u);
    // The replays may end in either order, so the records are sorted by type: the picture, 3,
    // comes before the file, 4.
    std::sort(m_sent.begin(), m_sent.end(), [](const Sent& a, const Sent& b) { return a.type < b.type; });
    EXPECT_EQ(m_sent[0].type, SHRShareTypeImage);
    EXPECT_EQ(m_sent[0].width, 60);
    EXPECT_EQ(m_sent[0].height, 90);
    EXPECT_EQ(m_sent[1].type, SHRShareTypeFile);
    EXPECT_EQ(m_sent[1].bytes, 1234u);
    EXPECT_TRUE(folderContents().empty()) << "no side file and no queue file are left";
}

TEST_F(SHROfflineQueueReplay, AShareWithoutItsLoginIsDroppedWithItsSideFile)
{
    ScriptedSharer::answers().requiresAuthentication = true;
    // One stored value counts as a login, so the offline share is queued and not refused for want
    // of one.
    ASSERT_TRUE(SHRCredentials::setAuthValue("reader", "username", "ScriptedSharer"));
    shareOffline(SHRItem::withImage(cover(8, 8), "A cover"));
    ASSERT_EQ(folderContents().size(), 2u);
    // A fresh sharer can log out for the queued one because the login is stored under the
    // service's name, not in the instance.
    std::make_shared<ScriptedSharer>()->logout();
    setOnline(true);
    SHROfflineQueue::flushOfflineQueue();
    ASSERT_TRUE(replaysEnd());
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(folderContents().empty());
}

TEST_F(SHROfflineQueueReplay, HostileEntriesAreSkippedAndNothingOutsideIsTouched)
{
    const std::string caches = fnd::AppHome::cachesPath();
    const std::string outside = caches + "/x";
    {
        std::ofstream(outside) << "keep me";
    }
    fnd::Value good = fnd::Value::dictionary();
    good.set("item", SHRItem::withText("words").dictionaryRepresentation());
    good.set("sharer", fnd::Value("ScriptedSharer"));
    good.set("uid", fnd::Value("ScriptedSharer-2-1-1"));
    // Each case starts from a copy of the good entry and replaces one key, so a skipped entry can
    // be put down to that key.
    auto entry = [&](const char* key, fnd::Value value) {
        fnd::Value changed = good;
        changed.set(key, std::move(value));
        return changed;
    };
    struct Case {
        const char* name;
        fnd::Array list;
    };
    const Case cases[] = {
        { "a uid out of the folder", { entry("uid", fnd::Value("../x")) } },
        { "a hidden uid", { entry("uid", fnd::Value(".x")) } },
        { "a uid with a folder", { entry("uid", fnd::Value("a/b")) } },
        { "an unknown service", { entry("sharer", fnd::Value("SHRNoSuchService")) } },
        { "no item", { entry("item", fnd::Value("words")) } },
        { "an entry that is no dictionary", { fnd::Value("ScriptedSharer") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sent.clear();
        fnd::Array list = c.list;
        // The good entry comes after the bad one, so its replay proves that the flush goes on past
        // an entry it skips.
        list.push_back(good);
        ASSERT_TRUE(SHROfflineQueue::saveOfflineQueueList(list));
        setOnline(true);
        SHROfflineQueue::flushOfflineQueue();
        ASSERT_TRUE(replaysEnd());
        EXPECT_EQ(m_sent.size(), 1u) << "the good entry is replayed";
        EXPECT_TRUE(folderContents().empty());
        std::string kept;
        // Reading with >> stops at the space, so "keep me" comes back as "keep".
        std::ifstream(outside) >> kept;
        EXPECT_EQ(kept, "keep") << "nothing outside the queue's folder is touched";
    }

    // Bytes cut short read as no queue: nothing is replayed and nothing removed.
    {
        std::ofstream out(SHROfflineQueue::offlineQueueListPath(), std::ios::binary);
        out << "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>uid</key><str";
    }
    // The last case left one record, which would hide whether the cut file replayed anything.
    m_sent.clear();
    SHROfflineQueue::flushOfflineQueue();
    ASSERT_TRUE(replaysEnd());
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(fnd::FileManager::defaultManager().fileExistsAtPath(outside));
}

TEST_F(SHROfflineQueueReplay, EveryReplayEndsRefusedSentOrQueuedAgain)
{
    // Fifteen shares: ten the service sends, five it refuses (a link without its link).
    for (int i = 0; i < 10; ++i) shareOffline(SHRItem::withText("words " + std::to_string(i)));
    for (int i = 0; i < 5; ++i) {
        SHRItem refused;
        refused.shareType = SHRShareTypeURL;
        refused.title = "no link";
        // Queuing does not validate the item: the helper's assertion holds for these too, and the
        // refusal comes only when the replay sends.
        shareOffline(refused);
    }
    setOnline(true);
    SHROfflineQueue::flushOfflineQueue();
    ASSERT_TRUE(replaysEnd());
    EXPECT_EQ(m_sent.size(), 10u);
    EXPECT_TRUE(folderContents().empty()) << "a refused replay is not queued again";

    // Five more, whose network goes away once the launch has started them: each goes back to the queue.
    setOnline(false);
    for (int i = 0; i < 5; ++i) shareOffline(SHRItem::withText("later " + std::to_string(i)));
    const auto before = SHROfflineQueue::getOfflineQueueList();
    ASSERT_TRUE(before.has_value());
    setOnline(true);
    SHROfflineQueue::flushOfflineQueue();
    // The network goes before the main loop is pumped again. The replays' shares run on that loop,
    // so each of them finds no network, and the count of sends stays at 10.
    setOnline(false);
    ASSERT_TRUE(replaysEnd());
    EXPECT_EQ(m_sent.size(), 10u);
    auto after = SHROfflineQueue::getOfflineQueueList();
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->size(), 5u);
    // Every new uid is compared with every old one, 25 pairs, since a share that goes back gets a
    // new entry and the order of the list is not relied on.
    for (const fnd::Value& queued : *after)
        for (const fnd::Value& old : *before) EXPECT_NE(queued.get("uid").asString(), old.get("uid").asString());
}
