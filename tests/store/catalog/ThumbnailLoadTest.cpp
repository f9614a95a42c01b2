/*
 * Runs the thumbnail loads of items and categories against a local HTTP peer and checks the files,
 * notifications and requests that result. Asking a record for thumb() answers null at first and
 * queues a load on the shared queue; a test then pumps the main loop until that queue is empty
 * before it judges how the load ended. After a load that saved its file, thumb() gives the
 * picture. The path and query of each address tell the peer how to reply, and the peer's own
 * statistics show how often and how many at once it was asked.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/FileManager.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Operation.h"
#include "foundation/OperationQueue.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "store/catalog/CatalogThumbnail.h"
#include "store/catalog/epubShopCategory.h"
#include "store/catalog/epubShopMerchandise.h"
#include "support/AppHomeTest.h"

using namespace lumentra;

namespace {

// What the store peer counted: requests by path, and how many of its held requests were in flight now and at most.
struct PeerStats {
    fnd::Value requests;
    int64_t inFlight = 0;
    int64_t maxInFlight = 0;
    // Paths are counted without their query, so a load of "/picture/forty?size=300" is found under
    // "/picture/forty". A path that was never requested reads as 0.
    int64_t requestsFor(const std::string& path) const { return requests.get(path).asInt(); }
};

// Asks the peer itself, blocking the calling thread until it replies. Without a reply, or with one
// that does not parse, the counts are zeros, so a test that expects requests fails.
PeerStats statsOf(const test::HttpPeer& peer)
{
    std::optional<fnd::Data> body
        = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url("/stats")), nullptr, nullptr);
    if (!body) return {};
    fnd::Value stats = fnd::propertyListFromData(*body).value_or(fnd::Value());
    return { stats.get("requests"), stats.get("in_flight").asInt(), stats.get("max_in_flight").asInt() };
}

class ThumbnailLoad : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        CatalogThumbnail::createFolder();
    }

    // Pumps the main loop until every queued load has run to its end.
    static bool loadsFinish()
    {
        // The count covers running loads as well as waiting ones, so zero means that none is left.
        // If the time limit runs out first the result is false, and the caller's ASSERT_TRUE ends
        // the test instead of letting it hang.
        return fnd::RunLoop::main().runUntil(
                   [] { return CatalogThumbnail::sharedLoadQueue().operationCount() == 0; }, 60)
            == fnd::RunLoopResult::Finished;
    }

    static std::shared_ptr<epubShopMerchandise> itemAt(const std::string& id, const std::string& address)
    {
        return epubShopMerchandise::merchandiseWithId(id, "Name", "", "", "Author", false, 0, address);
    }

    static bool exists(const std::string& path) { return fnd::FileManager::defaultManager().fileExistsAtPath(path); }

    // Each test builds its own fixture and so its own peer, which is why request counts start from
    // zero and can be compared exactly.
    test::HttpPeer m_peer { "store_peer.py" };
};

// Counts the notifications of one name posted for one object.
class PostCount {
public:
    // The callback keeps the address of this object, so a counter has to stay where it was built
    // for as long as it observes.
    PostCount(const char* name, const void* object)
        : m_observer(fnd::NotificationCenter::defaultCenter(),
            fnd::NotificationCenter::defaultCenter().addObserver(
                name, object, [this](const fnd::Notification&) { ++m_count; }))
    {
    }
    int count() const { return m_count; }

private:
    // Declared before the observer, so that it is set before the first post can arrive and is
    // still there while the observer is being destroyed.
    int m_count = 0;
    fnd::ScopedObserver m_observer;
};

TEST_F(ThumbnailLoad, SavesOnlyA2xxReplyThatIsAPictureOtherThanTheStandIn)
{
    struct Row {
        const char* path;
        bool saved;
    };
    const Row rows[] = {
        { "/picture/a?size=168", true },
        { "/picture/b?size=169", false },
        { "/picture/c?size=170", true },
        { "/page/d?status=404", false },
        { "/page/e?status=200", false },
        { "/picture/f?size=170&status=500", false },
        { "/picture/g?size=4194304", true },
        { "/picture/h?size=4194305", false },
        { "/nowhere", false },
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // Every row gets an id of its own, item1, item2 and so on, so a file saved by an earlier
        // row cannot pass for this one's.
        const auto item = itemAt("item" + std::to_string(++n), m_peer.url(row.path));
        const std::string file = CatalogThumbnail::filePath("m_", item->merchandiseId());
        // Counting starts before thumb() queues the load, so that no post can be missed.
        PostCount posts(kepubShopMerchandiseThumbLoaded, item.get());

        EXPECT_EQ(item->thumb(), nullptr);
        ASSERT_TRUE(loadsFinish());
        EXPECT_EQ(exists(file), row.saved);
        EXPECT_EQ(posts.count(), row.saved ? 1 : 0);
        if (row.saved) {
            // The second call finds the saved file; checking the width shows that it also decodes
            // as a picture.
            const gfx::ImageRef picture = item->thumb();
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->size().width, 2);
        }
    }
}

TEST_F(ThumbnailLoad, ACategorySavesItsOwnFileAndPostsItsOwnNotification)
{
    const auto category
        = epubShopCategory::categoryWithId("classics", "Classics", 3, m_peer.url("/picture/c?size=300"));
    PostCount categoryPosts(kepubShopCategoryThumbLoaded, category.get());
    PostCount itemPosts(kepubShopMerchandiseThumbLoaded, nullptr);
    EXPECT_EQ(category->thumb(), nullptr);
    ASSERT_TRUE(loadsFinish());
    // The prefix "c_" keeps categories apart from items, which use "m_", so a category and an item
    // with the same id do not overwrite each other's picture.
    EXPECT_TRUE(exists(CatalogThumbnail::folderPath() + "c_classics"));
    EXPECT_EQ(categoryPosts.count(), 1);
    EXPECT_EQ(itemPosts.count(), 0);
    EXPECT_NE(category->thumb(), nullptr);
}

TEST_F(ThumbnailLoad, AskingAgainWhileARecordsLoadRunsQueuesNoOtherLoad)
{
    const auto item = itemAt("forty", m_peer.url("/picture/forty?size=300"));
    PostCount posts(kepubShopMerchandiseThumbLoaded, item.get());
    for (int i = 0; i < 40; ++i) EXPECT_EQ(item->thumb(), nullptr);
    ASSERT_TRUE(loadsFinish());
    EXPECT_EQ(statsOf(m_peer).requestsFor("/picture/forty"), 1);
    EXPECT_EQ(posts.count(), 1);
    EXPECT_NE(item->thumb(), nullptr);
    // Still 1: the call just above was answered from the saved file and sent nothing.
    EXPECT_EQ(statsOf(m_peer).requestsFor("/picture/forty"), 1);
}

TEST_F(ThumbnailLoad, AFailedLoadIsTriedAgainAtTheNextRequest)
{
    const auto item = itemAt("again", m_peer.url("/page/again?status=503"));
    EXPECT_EQ(item->thumb(), nullptr);
    ASSERT_TRUE(loadsFinish());
    // Null again, but this call queues a second load. The end of the failed one has to free the
    // record for another try, or the peer would count 1 request instead of 2.
    EXPECT_EQ(item->thumb(), nullptr);
    ASSERT_TRUE(loadsFinish());
    EXPECT_EQ(statsOf(m_peer).requestsFor("/page/again"), 2);
}

TEST_F(ThumbnailLoad, RunsAtMostThreeLoadsAtOnce)
{
    fnd::OperationQueue& queue = CatalogThumbnail::sharedLoadQueue();
    std::vector<std::shared_ptr<epubShopMerchandise>> items;
    for (int i = 0; i < 8; ++i) {
        items.push_back(itemAt("held" + std::to_string(i), m_peer.url("/held/" + std::to_string(i) + "?size=300")));
        EXPECT_EQ(items.back()->thumb(), nullptr);
    }
    // Once the peer holds as many requests as the queue runs, every load the queue lets run has arrived.
    auto executing = [&] {
        int running = 0;
        for (const auto& operation : queue.operations()) running += operation->isExecuting() ? 1 : 0;
        return running;
    };
    int held = 0;
    ASSERT_EQ(fnd::RunLoop::main().runUntil(
                  [&] {
                      held = int(statsOf(m_peer).inFlight);
                      // Before the first request arrives both counts can be 0 and so equal; asking
                      // for more than 0 keeps the wait from ending there.
                      return held > 0 && held == executing();
                  },
                  60),
        fnd::RunLoopResult::Finished);
    EXPECT_EQ(held, 3);
    // Three loads are held and five wait their turn, and the count includes both.
    EXPECT_EQ(queue.operationCount(), 8u);

    // Tells the peer to let the held requests go. It has to come before the wait below, since the
    // held loads cannot end without it.
    fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(m_peer.url("/open")), nullptr, nullptr);
    ASSERT_TRUE(loadsFinish());
    for (const auto& item : items) EXPECT_TRUE(exists(CatalogThumbnail::filePath("m_", item->merchandiseId())));
    // The peer's highest count covers the whole run, so it also catches a fourth request at a
    // moment when the test was not looking.
    EXPECT_EQ(statsOf(m_peer).maxInFlight, 3);
}

TEST_F(ThumbnailLoad, AnIdThatCouldLeaveTheFolderLoadsAndWritesNothing)
{
    const std::string folder = CatalogThumbnail::folderPath();
    // Makes the paths that a bad id would form usable: "m_" joined to "../../x" is "m_../../x",
    // which enters this folder and leaves it again to reach x beside it. Without the folder such a
    // write would fail by itself, and the checks below would prove nothing.
    fnd::FileManager::defaultManager().createDirectoryAtPath(folder + "m_..", fnd::Intermediates::Yes);
    for (const char* id : { "../x", "../../x", "a/b", "" }) {
        SCOPED_TRACE(id);
        const auto item = itemAt(id, m_peer.url("/picture/escape?size=300"));
        EXPECT_EQ(item->thumb(), nullptr);
        // Checked before the loop is pumped, to show that the id is refused before a load is
        // queued and not while one runs.
        EXPECT_EQ(CatalogThumbnail::sharedLoadQueue().operationCount(), 0u);
        ASSERT_TRUE(loadsFinish());
    }
    EXPECT_EQ(statsOf(m_peer).requestsFor("/picture/escape"), 0);
    EXPECT_FALSE(exists(caches() + "/x"));
    EXPECT_FALSE(exists(folder + "x"));
    EXPECT_EQ(
        fnd::FileManager::defaultManager().contentsOfDirectoryAtPath(folder), std::vector<std::string> { "m_.." });
}

TEST_F(ThumbnailLoad, ARecordWithoutAnAddressQueuesNothing)
{
    // The id is a plain one that could name a file, so the refusal comes from the address and not
    // from the id.
    const auto item = itemAt("bare", "");
    EXPECT_EQ(item->thumb(), nullptr);
    EXPECT_EQ(CatalogThumbnail::sharedLoadQueue().operationCount(), 0u);
}

} // namespace
