// The analytics SDK's file cache and its names, the backup mark, the version number, the heart-beat and the image
// cache.
#include <filesystem>
#include <string>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include "BeaconTestSupport.h"
#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/DeviceProfile.h"
#include "foundation/Exception.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "graphics/BitmapContext.h"
#include "support/AppHomeTest.h"
#include "telemetry/beacon/BeaconFileCache.h"
#include "telemetry/beacon/BeaconHeartBeater.h"
#include "telemetry/beacon/BeaconImageCache.h"
#include "telemetry/beacon/BeaconUtil.h"

using namespace lumentra;

namespace {

using BeaconFileCacheTest = test::AppHomeTest;

// A refused name arrives as an empty optional; turning it into "(refused)" lets one table column
// hold both outcomes.
std::string fileName(const std::optional<std::string>& path)
{
    return path ? std::filesystem::path(*path).filename().string() : std::string("(refused)");
}

} // namespace

TEST_F(BeaconFileCacheTest, FilesAreNamedByPrefixKeyAndVersionAndNamesLeadingOutAreRefused)
{
    BeaconFileCache cache("K", "75");
    struct Row {
        // Held as std::string because one row has a zero byte in the middle: built with an
        // explicit length of 3 it keeps all of "a\0b", where a plain C string would end after "a"
        // and be accepted.
        std::string prefix;
        // True puts the agent version after the last underscore. False leaves that place empty but
        // keeps the underscore, so "p" gives beaconCache_p_K_75.archive or
        // beaconCache_p_K_.archive.
        bool bound;
        const char* name;
    } rows[] = {
        { "p", true, "beaconCache_p_K_75.archive" },
        { "p", false, "beaconCache_p_K_.archive" },
        { "", true, "beaconCache__K_75.archive" },
        { "../x", true, "(refused)" },
        { "a/b", false, "(refused)" },
        { ".", true, "(refused)" },
        { "..", false, "(refused)" },
        { std::string("a\0b", 3), true, "(refused)" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prefix);
        std::optional<std::string> path = cache.createFilePath(row.prefix, row.bound);
        EXPECT_EQ(fileName(path), row.name);
        // Only an accepted row has a folder to check; dereferencing the empty optional of a
        // refused row would be undefined.
        if (path) {
            EXPECT_EQ(std::filesystem::path(*path).parent_path().string(), caches() + "/Beacon");
        }
        // Saving goes through the same naming and hands back the path it used, so a refused prefix
        // must be refused here as well and not only when the path is asked for.
        EXPECT_EQ(fileName(cache.save(fnd::Value("x"), row.prefix, row.bound)), row.name);
    }
    // The key and the version are parts of the name too, so either can cause a refusal even when
    // the prefix is the harmless "p".
    EXPECT_FALSE(BeaconFileCache("../K", "75").createFilePath("p", true));
    EXPECT_FALSE(BeaconFileCache("K", "..").createFilePath("p", true));
    // The version ".." does no harm here because an unbound name leaves the version out.
    EXPECT_TRUE(BeaconFileCache("K", "..").createFilePath("p", false)) << "a file not bound to the version";
    EXPECT_FALSE(std::filesystem::exists(caches() + "/x")) << "nothing left the folder";
}

TEST_F(BeaconFileCacheTest, ObjectsAreSavedReadAndRemovedByPrefix)
{
    BeaconFileCache cache("K", "75");
    // A prefix that was never saved reads as a null value.
    EXPECT_TRUE(cache.get("never").isNull());
    const fnd::Value object = fnd::Value::dictionary({ { "a", fnd::Value::array({ "b", fnd::Value::integer(1) }) } });
    ASSERT_TRUE(cache.save(object, "p"));
    // The same prefix without the version is a second file, so this save must leave the one above
    // as it was; the two reads below check both.
    ASSERT_TRUE(cache.save(fnd::Value("unbound"), "p", false));
    EXPECT_EQ(cache.get("p"), object);
    EXPECT_EQ(cache.get("p", false), fnd::Value("unbound"));
    EXPECT_TRUE(BeaconFileCache("other", "75").get("p").isNull()) << "another key names another file";
    EXPECT_TRUE(BeaconFileCache("K", "76").get("p").isNull()) << "another version names another file";
    // Version 76 finds what version 75 stored, because the unbound name is
    // beaconCache_p_K_.archive for both.
    EXPECT_EQ(BeaconFileCache("K", "76").get("p", false), fnd::Value("unbound"));
    EXPECT_TRUE(cache.remove("p"));
    // The file went with the first call, so the second has nothing to remove and says so.
    EXPECT_FALSE(cache.remove("p"));
    EXPECT_TRUE(cache.get("p").isNull());
    // The bound file is already gone; the unbound one is still there, and its absence afterwards
    // shows that clearing the cache reaches files without a version too.
    EXPECT_TRUE(cache.removeCache());
    EXPECT_FALSE(std::filesystem::exists(caches() + "/Beacon/beaconCache_p_K_.archive"));
}

TEST_F(BeaconFileCacheTest, TheFirstKeyStaysInForce)
{
    // The instance is shared by the whole process and keeps the key and version it was created
    // with. The checks below need this call to be the one that creates it; the second call gets
    // the same object and its own arguments are ignored.
    auto first = BeaconFileCache::createInstanceWithApiKey("FIRSTKEY", "75");
    auto second = BeaconFileCache::createInstanceWithApiKey("OTHERKEY", "76");
    EXPECT_EQ(second, first);
    EXPECT_EQ(BeaconFileCache::instance()->apiKey(), "FIRSTKEY");
    EXPECT_EQ(BeaconFileCache::instance()->agentVersion(), "75");
}

TEST(BeaconUtil, SystemVersionsBecomeOneNumber)
{
    struct Row {
        const char* version;
        int32_t number;
    } rows[] = {
        { "6", 60000 },
        { "5.1.1.9", 50101 },
        { "5.0", 50000 },
        { "5.0.1", 50001 },
        { "4.3.3", 40303 },
        { "12", 120000 },
        { "6.1.0-18-amd64", 60100 },
        { "", 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        EXPECT_EQ(BeaconUtil::systemVersionAsInteger(row.version), row.number);
    }
    BeaconUtil::setSystemVersionForTesting("5.1.1.9");
    EXPECT_EQ(BeaconUtil::getSystemVersionAsAnInteger(), 50101);
    // The override outlives the test, so it is lifted here; otherwise later tests would still run
    // as version 5.1.1.9.
    BeaconUtil::setSystemVersionForTesting(std::nullopt);
}

TEST(BeaconUtil, TheScreenAndTheCanvasFollowTheDeviceAndTheNamesGiven)
{
    using fnd::DeviceProfile;
    using fnd::InterfaceOrientation;
    // The profile is global to the process. It is kept here and put back on the last line, which
    // is reached even after a mismatch because the checks between are non-fatal.
    const DeviceProfile saved = fnd::deviceProfile();
    struct Row {
        DeviceProfile device;
        const char* orientation;
        // Width and height change places with the orientation, and the extra 0.1 stays with the
        // longer side: 320 × 480.1 upright becomes 480.1 × 320 lying down.
        BeaconScreenRect bounds;
    } rows[] = {
        { DeviceProfile::phone(1), "portrait", { 0, 0, 320.0f, 480.1f } },
        { DeviceProfile::phone(2, InterfaceOrientation::LandscapeLeft), "landscapeLeft", { 0, 0, 480.1f, 320.0f } },
        { DeviceProfile::pad(1, InterfaceOrientation::LandscapeRight), "landscapeRight", { 0, 0, 1024.1f, 768.0f } },
        { DeviceProfile::pad(2, InterfaceOrientation::PortraitUpsideDown), "portraitUpsideDown",
            { 0, 0, 768.0f, 1024.1f } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.orientation);
        fnd::setDeviceProfile(row.device);
        EXPECT_EQ(BeaconUtil::getCanvasOrientation(), row.orientation);
        EXPECT_EQ(BeaconUtil::screenBounds(), row.bounds);
        // An empty optional means the same as no argument: the interface's own orientation
        // decides.
        EXPECT_EQ(BeaconUtil::screenBounds(std::nullopt), row.bounds);
    }
    // A name decides over the interface, without regard to case; an unknown name is upright.
    fnd::setDeviceProfile(DeviceProfile::phone(1, InterfaceOrientation::LandscapeRight));
    EXPECT_TRUE(BeaconUtil::canvasInLandscape());
    // The interface lies on its side at this point, so a false answer can only come from the name
    // given.
    EXPECT_FALSE(BeaconUtil::canvasInLandscape(std::string("PORTRAITUPSIDEDOWN")));
    EXPECT_TRUE(BeaconUtil::canvasInPortraitUpsideDown(std::string("PORTRAITUPSIDEDOWN")));
    EXPECT_TRUE(BeaconUtil::canvasInLandscapeLeft(std::string("LandscapeLeft")));
    // The bare word "landscape" is not a known name. It still counts as a name given, so the
    // answer does not fall back on the interface, which is in fact landscape right.
    EXPECT_FALSE(BeaconUtil::canvasInLandscapeRight(std::string("landscape")));
    EXPECT_EQ(BeaconUtil::screenBounds(std::string("sideways")), (BeaconScreenRect { 0, 0, 320.0f, 480.1f }));
    EXPECT_EQ(BeaconUtil::screenBounds(std::string("landscapeleft")), (BeaconScreenRect { 0, 0, 480.1f, 320.0f }));
    fnd::setDeviceProfile(saved);
}

TEST(BeaconUtil, NumbersFromTextAndSetsThatSayWhetherTheyGrew)
{
    const struct {
        const char* text;
        // An empty optional stands for text that is refused. Spaces around a number are allowed
        // and an exponent is read (1e3 is 1000), but the whole text must be one finite decimal
        // number: "12abc" does not yield 12, and hexadecimal, inf, nan and the overflowing 1e999
        // are refused.
        std::optional<double> number;
    } rows[] = {
        { "12", 12 }, { "-3.5", -3.5 }, { " 7 ", 7 }, { "1e3", 1000 }, { "", std::nullopt }, { "abc", std::nullopt },
        { "12abc", std::nullopt }, { "0x10", std::nullopt }, { "inf", std::nullopt }, { "nan", std::nullopt },
        { "1e999", std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Optionals are compared, so a converter that answered 0 for "abc" would fail here instead
        // of passing as "no number".
        EXPECT_EQ(BeaconUtil::convertStrToNum(row.text), row.number);
    }
    std::set<std::string> set;
    EXPECT_TRUE(BeaconUtil::addToSet(set, "a"));
    // The second insertion finds the element already there, so the set has not grown and the
    // answer is false.
    EXPECT_FALSE(BeaconUtil::addToSet(set, "a"));
    EXPECT_EQ(set.size(), 1u);
    BeaconUtil::removeViewFromSuperview(nullptr); // nothing to remove
}

TEST_F(BeaconFileCacheTest, TheBackupMarkIsTheUserAttributeOfOneByteAndOldSystemsSetNone)
{
    const std::string marked = caches() + "/marked";
    const std::string old = caches() + "/old";
    test::writeFile(marked, "x");
    test::writeFile(old, "x");
    const uint8_t probe = 1;
    // Whether user attributes can be stored depends on the file system under the test's folder, so
    // this is tried first under another name. The probe stays on the marked file, which is why
    // that file is later asked for one named attribute and only the other file for its full list.
    if (setxattr(marked.c_str(), "user.probe", &probe, 1, 0) != 0) {
        EXPECT_FALSE(BeaconUtil::addSkipBackupAttributeToItemAtURL(marked)) << "refused, so NO";
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    BeaconUtil::setSystemVersionForTesting("12");
    EXPECT_TRUE(BeaconUtil::addSkipBackupAttributeToItemAtURL(marked));
    EXPECT_FALSE(BeaconUtil::addSkipBackupAttributeToItemAtURL(caches() + "/missing"));
    // The file exists and the file system has just proved able to hold the mark, so a refusal now
    // comes from the system version alone.
    BeaconUtil::setSystemVersionForTesting("5.0");
    EXPECT_FALSE(BeaconUtil::addSkipBackupAttributeToItemAtURL(old));
    BeaconUtil::setSystemVersionForTesting(std::nullopt);
    // Read back from Python, so the check covers the attribute's exact name and value as stored: a
    // single byte 1, not the digit "1".
    EXPECT_EQ(test::plistPython("import os\nprint(os.getxattr(path, 'user.com.apple.MobileBackup'))\n", marked),
        "b'\\x01'\n");
    // The list must be empty, which shows that the refused call wrote nothing under any name.
    EXPECT_EQ(test::plistPython("import os\nprint(os.listxattr(path))\n", old), "[]\n");
}

TEST(BeaconUtil, CaughtFailuresAreLoggedOnlyWithBothSwitchesOn)
{
    // The level is opened first so that the two switches alone decide what appears; with logging
    // off, the empty results below would prove nothing.
    fnd::setLogLevel(fnd::LogLevel::Warning);
    // Sets both switches, then captures standard error around one call with an exception and one
    // with an error value, and returns everything written. Fetching the text also ends the
    // capture, which must happen before the next call starts another.
    const auto logged = [](bool debug, bool errors) {
        BeaconUtil::setDebugLogEnabled(debug);
        BeaconUtil::setShowErrorInLogEnabled(errors);
        testing::internal::CaptureStderr();
        BeaconUtil::handleException(std::make_exception_ptr(fnd::Exception("NSRangeException", "out of range")));
        BeaconUtil::handleException(fnd::Error("Domain", 7));
        return testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(logged(false, false), "");
    EXPECT_EQ(logged(true, false), "");
    EXPECT_EQ(logged(false, true), "");
    const std::string both = logged(true, true);
    // Searched for and not compared whole, so anything the logger adds around the messages does
    // not matter.
    EXPECT_NE(both.find("Beacon: Caught Exception in Beacon Analytics Code"), std::string::npos) << both;
    EXPECT_NE(both.find("Beacon: Name:NSRangeException Reason:out of range"), std::string::npos) << both;
    EXPECT_NE(both.find("Beacon: Code:7 Domain:Domain"), std::string::npos) << both;
    BeaconUtil::setDebugLogEnabled(false);
    BeaconUtil::setShowErrorInLogEnabled(false);
    fnd::setLogLevel(fnd::LogLevel::Off);
}

TEST(BeaconHeartBeater, BeatsOncePerIntervalAndASecondStartAddsNoTimer)
{
    // With the virtual clock, time moves only when the test advances it, so the seconds below pass
    // without waiting and the number of beats is exact.
    fnd::Clock::setVirtual(0);
    int beats = 0;
    const fnd::ObserverToken token = fnd::NotificationCenter::defaultCenter().addObserver(
        BeaconHeartBeatNotification, [&](const fnd::Notification& n) {
            EXPECT_EQ(n.object, nullptr);
            ++beats;
        });
    auto beater = BeaconHeartBeater::createAndStartInstance(1.0);
    for (int second = 0; second < 3; ++second) {
        // The clock has to move before the run loop is asked for due work; the other way round,
        // the beat for this second would not yet be due.
        fnd::Clock::advance(1.0);
        fnd::RunLoop::current().runPending();
    }
    EXPECT_EQ(beats, 3);
    // The running beater is returned and the new interval ignored. A second timer at 0.25 s would
    // add several beats in the next second, but the count goes only from 3 to 4.
    EXPECT_EQ(BeaconHeartBeater::createAndStartInstance(0.25), beater);
    fnd::Clock::advance(1.0);
    fnd::RunLoop::current().runPending();
    EXPECT_EQ(beats, 4);
    // The observer's lambda refers to the local counter, so it must be removed before the test
    // returns.
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
    fnd::Clock::setReal();
}

namespace {

// Gives each image cache test an app home of its own and a file cache with key "K" and version
// "75" to keep the images in.
class BeaconImageCacheTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        // The base class prepares the home folder that the file cache writes under, so it goes
        // first.
        AppHomeTest::SetUp();
        m_files = std::make_shared<BeaconFileCache>("K", "75");
    }
    // A 2 × 1 picture whose first pixel's red holds `shade`.
    static gfx::ImageRef picture(uint8_t shade)
    {
        std::unique_ptr<gfx::BitmapContext> context = gfx::BitmapContext::create(2, 1);
        // Colour components run from 0 to 1, so the byte is divided by 255; different shades give
        // pictures whose PNG data differ.
        context->setFillColor(gfx::Color { shade / 255.0, 0, 0, 1 });
        context->fillRect({ 0, 0, 2, 1 });
        return gfx::Image::withContext(*context);
    }
    std::string imageFile(const std::string& id) const
    {
        // Images are stored without the version: id "1" is beaconCache_beaconImage1_K_.archive.
        return caches() + "/Beacon/beaconCache_beaconImage" + id + "_K_.archive";
    }
    std::shared_ptr<BeaconFileCache> m_files;
};

} // namespace

TEST_F(BeaconImageCacheTest, TheFourHundredAndFirstIdEvictsTheLeastRecentlyUsedAndGetProtectsAnId)
{
    fnd::setFlushesToDisk(false);
    BeaconImageCache cache(m_files);
    EXPECT_TRUE(cache.storedIds().empty());
    EXPECT_EQ(cache.cacheUpdateTimestamp(), 0);
    const gfx::ImageRef image = picture(200);
    // Fills the cache exactly to its limit, with "0" the oldest id and "399" the newest.
    for (int i = 0; i < 400; ++i) cache.save(image, std::to_string(i));
    EXPECT_EQ(cache.storedIds().size(), 400u);
    cache.save(picture(10), "7"); // replaced in place: nothing leaves
    EXPECT_EQ(cache.storedIds().size(), 400u);
    ASSERT_TRUE(cache.get("0")); // now the most recently used
    // The 401st id forces one out. Since "0" was just read, the oldest is now "1", and the size
    // stays at 400.
    cache.save(image, "400");
    EXPECT_EQ(cache.storedIds().size(), 400u);
    EXPECT_TRUE(cache.get("0")) << "get: protected it";
    EXPECT_FALSE(cache.get("1")) << "the least recently used left";
    // Eviction deletes the image's file along with its entry in the index.
    EXPECT_FALSE(std::filesystem::exists(imageFile("1")));
    EXPECT_TRUE(std::filesystem::exists(imageFile("400")));
    // "1" is gone and "0" has been read again, so "2" is next in line.
    cache.save(image, "401");
    EXPECT_FALSE(cache.get("2"));
    fnd::setFlushesToDisk(true);
}

TEST_F(BeaconImageCacheTest, ImagesReadBackAsPNGAndVanishedOrUnknownIdsAreDropped)
{
    BeaconImageCache cache(m_files);
    cache.save(picture(128), "a");
    cache.save(picture(64), "b");
    gfx::ImageRef back = cache.get("a");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pngData(), picture(128)->pngData());
    // Reads the file directly, past the cache, to pin down the format on disk.
    EXPECT_EQ(fnd::KeyedUnarchiver::unarchiveObjectWithFile(imageFile("a")), fnd::Value::data(picture(128)->pngData()))
        << "the archive's root is the PNG data";

    // The file is deleted behind the cache's back, so the index still lists "b" until the next
    // read finds nothing and drops the id from both the index and the order of use.
    std::filesystem::remove(imageFile("b"));
    EXPECT_FALSE(cache.get("b"));
    EXPECT_EQ(cache.storedIds(), std::vector<std::string>({ "a" }));
    EXPECT_EQ(cache.leastRecentlyUsedOrder(), std::vector<std::string>({ "a" }));

    EXPECT_FALSE(cache.remove("unknown"));
    EXPECT_EQ(cache.storedIds(), std::vector<std::string>({ "a" }));
    EXPECT_TRUE(cache.remove("a"));
    EXPECT_TRUE(cache.storedIds().empty());
}

TEST_F(BeaconImageCacheTest, TheCachesArchiveReadsBackThroughUsAndThePeer)
{
    auto cache = std::make_shared<BeaconImageCache>(m_files);
    cache->save(picture(1), "x");
    cache->save(picture(2), "y");
    // Saving left the order x, y; this read turns it into y, x, so the order of use can be told
    // from the sorted ids after reloading.
    cache->get("x");
    cache->setCacheUpdateTimestamp(1234567890123LL);
    BeaconFileCache::createInstanceWithApiKey("K", "75");
    // Saved where the process's image cache looks for its own archive.
    ASSERT_TRUE(BeaconFileCache::instance()->save(fnd::Value::object(cache), "imageCache", false));
    // The path is built from the shared instance's own key and not from "K", because an instance
    // created earlier in the process would have kept its first key.
    const std::string archive
        = caches() + "/Beacon/beaconCache_imageCache_" + BeaconFileCache::instance()->apiKey() + "_.archive";

    auto read = BeaconImageCache::recreateInstanceWithFileCache(m_files);
    EXPECT_EQ(read->storedIds(), (std::vector<std::string> { "x", "y" }));
    EXPECT_EQ(read->leastRecentlyUsedOrder(), (std::vector<std::string> { "y", "x" }));
    EXPECT_EQ(read->cacheUpdateTimestamp(), 1234567890123LL);
    // The ids come from the archive and the pictures from the file cache passed in. This read
    // reorders only the copy in memory: the peer below still finds y, x in the file.
    ASSERT_TRUE(read->get("y"));

    // The peer first compares the whole archived object, then overwrites the same file with a
    // smaller one holding one id, a limit of 3 and a timestamp of 5. A failed assertion in Python
    // ends the script before it prints "ok".
    std::string out = test::peerPython(R"(
from keyed_archive import *
with open(')"
            + archive + R"(', 'rb') as f: cache = load(f.read())
assert cache == Object('BeaconImageCache', {'index': {'x': 'beaconImagex', 'y': 'beaconImagey'}, 'maxImageCached': 400,
    'lru': ['y', 'x'], 'cacheUpdateTimestamp': 1234567890123}), cache
with open(')"
            + archive + R"(', 'wb') as f:
    f.write(dump(Object('BeaconImageCache', {'index': {'y': 'beaconImagey'}, 'maxImageCached': 3, 'lru': ['y'],
        'cacheUpdateTimestamp': 5})))
print('ok')
)",
        m_home.path());
    EXPECT_EQ(out, "ok\n");
    // Recreating reads the file again, so the peer's single id and its timestamp 5 replace what
    // was loaded before.
    auto fromPeer = BeaconImageCache::recreateInstanceWithFileCache(m_files);
    EXPECT_EQ(fromPeer->storedIds(), std::vector<std::string>({ "y" }));
    EXPECT_EQ(fromPeer->cacheUpdateTimestamp(), 5);
    test::writeFile(archive, "damaged");
    EXPECT_TRUE(BeaconImageCache::recreateInstanceWithFileCache(m_files)->storedIds().empty())
        << "a damaged archive: a new cache";
}
