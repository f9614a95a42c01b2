// A picture of a real book to Flickr, end to end on the test driver: the book open in the reading screen, a
// picture handed over as the picture menu hands it, the item the application makes of it given to the Flickr sharer
// by class name (as the framework's own menu makes its services), and the loopback Flickr as the configured
// service. The peer recomputes the signature; djpeg decodes the photo it received at the picture's size.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/book/EMBook.h"
#include "engine/chapter/epubImage.h"
#include "foundation/Text.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "reader/screen/ReaderScreenSupport.h"
#include "share/book/BookSharePresenter.h"
#include "share/book/BookSharer.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/services/flickr/SHRFlickr.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRShareFlow.h"
#include "share/ui/SHRSharerRegistry.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

class FlickrConfigurator : public QVConfigurator {
public:
    FlickrConfigurator()
    {
        set("flickrConsumerKey", "flickr-test-key");
        set("flickrSecretKey", "flickr-test-secret");
    }
};

// Keeps what the reading screen hands over, in place of a menu.
class KeepingPresenter : public BookSharePresenter {
public:
    std::optional<SHRItem> item;
    void presentElement(const std::shared_ptr<BookShareElement>& element, ui::View&) override
    {
        if (element) item = BookSharer::SHRItemFromBookShareElement(*element);
    }
};

std::string peerText(const std::string& url)
{
    fnd::Error error;
    auto body = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(url), nullptr, &error);
    return body ? std::string(body->begin(), body->end()) : std::string();
}

class ShareFlickrFromReaderTest : public test::ReaderTest {
protected:
    void SetUp() override
    {
        test::ReaderTest::SetUp();
        const std::string origin = "http://127.0.0.1:" + std::to_string(m_peer.port());
        for (const char* role : { "REST", "UPLOAD", "AUTH" })
            setenv((std::string("LUMENTRA_FLICKR_") + role + "_ADDRESS").c_str(), origin.c_str(), 1);
        SHRConfiguration::forgetSharedInstanceForTesting();
        SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<FlickrConfigurator>());
        SHR::initialize();
        SHR::currentHelper().resetForTesting();
        SHRSharerRegistry::registerClass<SHRFlickr>("SHRFlickr");
        BookSharePresenter::install(m_presenter);
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
    }
    void TearDown() override
    {
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        BookSharePresenter::install(nullptr);
        SHR::currentHelper().resetForTesting();
        SHRConfiguration::forgetSharedInstanceForTesting();
        for (const char* role : { "REST", "UPLOAD", "AUTH" })
            unsetenv((std::string("LUMENTRA_FLICKR_") + role + "_ADDRESS").c_str());
        test::ReaderTest::TearDown();
    }

    test::HttpPeer m_peer { "flickr_peer.py" };
    std::shared_ptr<KeepingPresenter> m_presenter = std::make_shared<KeepingPresenter>();
};

TEST_F(ShareFlickrFromReaderTest, APictureOfTheBookReachesTheServiceSignedAndAtItsSize)
{
    const std::string path = test::corpusBook("israelsailing.epub");
    if (path.empty()) GTEST_SKIP() << "../shared/corpus/epub/israelsailing.epub is absent";
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    test::OpenBook book = test::openBook(path);
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));

    // A picture of the book, as the picture menu hands it over.
    std::string picturePath;
    for (const auto& entry : fs::recursive_directory_iterator(book.book->bookFolder())) {
        const std::string extension = fnd::toLower(entry.path().extension().string());
        if (entry.is_regular_file() && (extension == ".jpg" || extension == ".jpeg" || extension == ".png")) {
            picturePath = entry.path().string();
            break;
        }
    }
    ASSERT_FALSE(picturePath.empty());
    const gfx::ImageRef picture = gfx::Image::contentsOfFile(picturePath);
    ASSERT_TRUE(picture);
    reader.shareImage(epubImage::imageWithSrc(picturePath, 1), book.book, *reader.bookView());
    ASSERT_TRUE(m_presenter->item);
    ASSERT_TRUE(m_presenter->item->image);

    // Logged in before; the share form's values as its save leaves them.
    SHRCredentials::setAuthValue("token-ok", SHRFlickrAuthTokenKey, "SHRFlickr");
    std::shared_ptr<SHRSharer> sharer = SHRSharerRegistry::create("SHRFlickr");
    ASSERT_TRUE(sharer);
    auto item = std::make_shared<SHRItem>(*m_presenter->item);
    item->setCustomValue("1", "is_public");
    item->setCustomValue("0", "is_friend");
    item->setCustomValue("0", "is_family");
    item->setCustomValue("Select Group", "postgroup");
    sharer->setItem(item);
    ASSERT_TRUE(sharer->isConfigured());
    // As the share form's save does: the share flow keeps the sharer until its share ends.
    SHRShareFlow::shared().keep(sharer);
    ASSERT_TRUE(sharer->send());
    std::weak_ptr<SHRSharer> watched = sharer;
    sharer.reset();
    ASSERT_TRUE(driver.runUntil(
        [&] { return peerText(m_peer.url("/log")).find("upload sig=ok") != std::string::npos && watched.expired(); },
        60));

    const std::string log = peerText(m_peer.url("/log"));
    EXPECT_NE(log.find("flickr.auth.checkToken sig=ok auth_token=token-ok\nupload sig=ok filename="), std::string::npos)
        << log;
    EXPECT_NE(log.find("type=image/jpeg"), std::string::npos) << log;
    test::TempDir dir;
    test::writeFile(dir.file("photo.jpg"), peerText(m_peer.url("/photo")));
    std::string pnm;
    ASSERT_EQ(test::run("djpeg -pnm " + test::shellQuote(dir.file("photo.jpg")) + " | head -c 40", &pnm), 0);
    const auto lines = fnd::split(pnm, "\n");
    ASSERT_GE(lines.size(), 2u) << pnm;
    EXPECT_EQ(lines[1], std::to_string(picture->pixelWidth()) + " " + std::to_string(picture->pixelHeight()));
}

} // namespace
} // namespace lumentra
