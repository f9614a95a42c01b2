// The local services: mail through the composer (subject, escaped HTML body, "Image.jpg"), copy, the browser,
// the album (a failure when nothing was written), print and text messages through installed doubles, and their
// class answers.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "graphics/BitmapContext.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/ShareText.h"
#include "share/services/local/SHRCopy.h"
#include "share/services/local/SHRLogout.h"
#include "share/services/local/SHRMail.h"
#include "share/services/local/SHRMessageComposer.h"
#include "share/services/local/SHRPhotoAlbum.h"
#include "share/services/local/SHRPrint.h"
#include "share/services/local/SHRPrintController.h"
#include "share/services/local/SHRSafari.h"
#include "share/services/local/SHRTextMessage.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormController.h"
#include "share/ui/SHRShareFlow.h"
#include "support/AppHomeTest.h"
#include "support/MailDesktopStub.h"
#include "ui/core/SavedPhotosAlbum.h"
#include "ui/mail/MailComposeViewController.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

// Drives the local sharers on a simulated phone: a test builds an item, hands it to a sharer,
// moves the driver's clock on and looks at what came out, such as a composer on the root
// controller, the pasteboard, the opened addresses, the album's files or the activity indicator's
// message. Where a service needs a controller that is absent by default, the test installs its own
// through a static setter and takes it out again at the end. Some sharers are watched through weak
// pointers, which shows when their last owner lets go.
gfx::ImageRef bluePicture(int width, int height)
{
    auto context = gfx::BitmapContext::create(width, height);
    context->setFillColor(gfx::Color { 0, 0, 1, 1 });
    context->fillRect(gfx::Rect { 0, 0, double(width), double(height) });
    return gfx::Image::withContext(*context);
}

// Reads the text from the shared indicator, so a message stays readable here until something
// replaces or clears it. Without a label the answer is an empty string.
std::string completedMessage()
{
    ui::Label* label = SHRActivityIndicator::currentIndicator().subMessageLabel();
    return label ? label->text() : "";
}

class LocalSharersTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        // The configuration is shared by the process, so the current one is dropped before this
        // fixture's configurator goes in.
        SHRConfiguration::forgetSharedInstanceForTesting();
        SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
        SHR::initialize();
        // The helper is shared too; it is reset here and again in TearDown so that a view one test
        // left up does not count as current in the next.
        SHR::currentHelper().resetForTesting();
        root = std::make_shared<ui::ViewController>();
        driver.window().setRootViewController(root);
    }
    void TearDown() override
    {
        SHR::currentHelper().resetForTesting();
        test::AppHomeTest::TearDown();
    }
    // Starts the share and lets one second of the driver's clock pass, so the sharer's view or
    // result is there on return. The returned pointer is an owner: a caller that stores it in a
    // weak_ptr, or ignores it, leaves the sharer to whatever else holds it.
    template <typename Sharer> std::shared_ptr<Sharer> shareWith(const SHRItem& item)
    {
        auto sharer = std::make_shared<Sharer>();
        sharer->loadItem(item);
        // As the application's sheet does: the share flow keeps the sharer until its share ends.
        SHRShareFlow::shared().start(sharer);
        driver.advance(1);
        return sharer;
    }
    // Null both when nothing is presented and when the presented controller is not a mail
    // composer.
    ui::MailComposeViewController* shownComposer()
    {
        return dynamic_cast<ui::MailComposeViewController*>(root->modalViewController().get());
    }

    ui::TestDriver driver { ui::DeviceProfile::phone(1) };
    std::shared_ptr<ui::ViewController> root;
    test::MailDesktopStub desktop { "stub-mail.desktop" };
};

TEST_F(LocalSharersTest, MailTakesTheSubjectTheEscapedBodyAndThePicture)
{
    const std::string product = "http://lumentra.example.org/app/#lumentra";
    struct Row {
        const char* name;
        SHRItem item;
        std::string body;
        std::vector<std::string> attachments;
    };
    // Built field by field because it carries text, title, link and picture together. The text has
    // markup characters, which the body must escape, and the title has an ampersand, which the
    // subject must keep plain.
    SHRItem sheetPassage;
    sheetPassage.shareType = SHRShareTypeImage;
    sheetPassage.text = "<a & b> " + product;
    sheetPassage.title = "War & Peace";
    sheetPassage.URL = fnd::URL::withString("http://lumentra.example.org/");
    sheetPassage.image = bluePicture(40, 30);
    // Copied once the passage is complete, so this row differs from the first in its "body" value
    // alone: the markup given there arrives unescaped and replaces text and link, while the
    // picture is still attached.
    SHRItem custom = sheetPassage;
    custom.setCustomValue(fnd::Value("<p>as given</p>"), "body");
    // Has no title, so the expected subject below falls back to an empty one.
    SHRItem file = SHRItem::withFile(fnd::Data { 1, 2, 3 }, "notes.txt", "text/plain", std::nullopt);
    const Row rows[] = {
        { "a passage from the sheet", sheetPassage,
            "&lt;a &amp; b&gt; " + product + "<br/><br/>http://lumentra.example.org/", { "Image.jpg" } },
        { "a body given", custom, "<p>as given</p>", { "Image.jpg" } },
        { "a file", file, SHRLocalizedText("Attached: %@", { "notes.txt" }), { "notes.txt" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The temporary shared_ptr dies at the end of this statement; from here on the sharer
        // lives only if the share itself holds it.
        std::weak_ptr<SHRMail> weak = shareWith<SHRMail>(row.item);
        ui::MailComposeViewController* composer = shownComposer();
        ASSERT_TRUE(composer);
        EXPECT_FALSE(weak.expired()) << "kept alive while the composer is up";
        const ui::MailMessage& message = composer->message();
        EXPECT_EQ(message.subject, row.item.title.value_or(""));
        EXPECT_EQ(message.body, row.body);
        EXPECT_EQ(message.bodyType, ui::MailBodyType::Html);
        std::vector<std::string> names;
        for (const auto& attachment : message.attachments) names.push_back(attachment.fileName);
        EXPECT_EQ(names, row.attachments);
        // The file row has no picture and skips this. For the others the attachment must decode as
        // an image and keep its width, 40 pixels from the 40 by 30 source.
        if (row.item.image) {
            const auto decoded = gfx::Image::withData(
                message.attachments[0].data.data(), message.attachments[0].data.size());
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->pixelWidth(), 40);
            EXPECT_EQ(message.attachments[0].mimeType, "image/jpeg");
        }
        // Cancelling is a report as well: it must both take the composer down and release the
        // sharer, which the two checks after the clock moves confirm. It also clears the screen
        // for the next row.
        composer->cancel();
        driver.advance(1);
        EXPECT_FALSE(shownComposer());
        EXPECT_TRUE(weak.expired()) << "the hold ends with the composer's report";
    }
}

TEST_F(LocalSharersTest, MailLetsGoWhenItsComposerGoesWithoutReporting)
{
    std::weak_ptr<SHRMail> weak = shareWith<SHRMail>(SHRItem::withText("a passage"));
    ASSERT_TRUE(shownComposer());
    EXPECT_FALSE(weak.expired());
    // Takes the composer down through the helper, with no cancel or other result from the
    // composer, so the release cannot depend on its report.
    SHR::currentHelper().hideCurrentViewControllerAnimated(false);
    driver.advance(1);
    EXPECT_FALSE(shownComposer());
    EXPECT_TRUE(weak.expired()) << "the hold ends when the composer goes";
}

TEST_F(LocalSharersTest, CopyBrowserAndAlbum)
{
    const auto picture = bluePicture(20, 10);
    // A text item copies nothing and still says "Copied!".
    shareWith<SHRCopy>(SHRItem::withText("a passage"));
    EXPECT_EQ(completedMessage(), SHRLocalizedText("Copied!"));
    // Checked before the shares below, which do fill the pasteboard.
    EXPECT_FALSE(driver.pasteboardString());
    EXPECT_FALSE(driver.pasteboardImage());

    shareWith<SHRCopy>(SHRItem::withURL(*fnd::URL::withString("http://example.org/a?b=1")));
    EXPECT_EQ(driver.pasteboardString(), "http://example.org/a?b=1");
    shareWith<SHRCopy>(SHRItem::withImage(picture));
    ASSERT_TRUE(driver.pasteboardImage());
    // The width, 20 of the 20 by 10 source, tells that it is this picture at its own size.
    EXPECT_EQ(driver.pasteboardImage()->pixelWidth(), 20);

    shareWith<SHRSafari>(SHRItem::withURL(*fnd::URL::withString("http://example.org/page")));
    EXPECT_EQ(driver.openedURLs(), std::vector<std::string> { "http://example.org/page" });

    shareWith<SHRPhotoAlbum>(SHRItem::withImage(picture));
    EXPECT_EQ(completedMessage(), SHRLocalizedText("Saved!"));
    ASSERT_EQ(ui::SavedPhotosAlbum::imagePaths().size(), 1u);

    // An album that cannot be written: a failure, not "Saved!".
    SHRActivityIndicator::currentIndicator().hide();
    // Clears the "Saved!" of the save above; otherwise it could still be read after the failing
    // one and spoil the comparison.
    SHRActivityIndicator::currentIndicator().setSubMessage(std::nullopt);
    // The folder is replaced by a plain file of the same path, so no picture can be written
    // beneath it.
    std::filesystem::remove_all(ui::SavedPhotosAlbum::folderPath());
    test::writeFile(ui::SavedPhotosAlbum::folderPath(), "a file where the folder should be");
    // Kept in a shared_ptr, unlike the shares above, because its error is read after the share has
    // ended.
    auto failed = shareWith<SHRPhotoAlbum>(SHRItem::withImage(picture));
    EXPECT_NE(completedMessage(), SHRLocalizedText("Saved!"));
    EXPECT_TRUE(failed->lastError().has_value());
}

// Stands in for the system's print controller and records what the sharer hands it. It never calls
// the completion itself, so a stored completion means that printing was presented and has not been
// reported as finished.
class PrintDouble : public SHRPrintController {
public:
    bool isPrintingAvailable() const override { return available; }
    void setPrintInfo(const SHRPrintInfo& printInfo) override { info = printInfo; }
    void setPrintingItem(gfx::ImageRef image) override { item = std::move(image); }
    void presentFromRect(const gfx::Rect& at, ui::View* in, bool, Completion done) override
    {
        rect = at;
        view = in;
        completion = std::move(done);
    }
    // Leaves rect and view untouched, so an empty rect after a share tells this way of presenting
    // from presentFromRect.
    void presentAnimated(bool, Completion done) override { completion = std::move(done); }

    bool available = true;
    SHRPrintInfo info;
    gfx::ImageRef item;
    std::optional<gfx::Rect> rect;
    ui::View* view = nullptr;
    Completion completion;
};

TEST_F(LocalSharersTest, PrintAndTextMessagesOnlyWhereTheyExist)
{
    // These two checks need a process with nothing installed, so they come before the doubles; the
    // other tests that install a controller or a maker remove it at their end for the same reason.
    EXPECT_FALSE(SHRPrint().canShare()) << "no print controller here";
    EXPECT_FALSE(SHRTextMessage().canShare()) << "no message composer here";
    EXPECT_FALSE(SHRPrint().canAutoShare());
    EXPECT_EQ(SHRTextMessage().sharerTitle(), "SMS");

    auto printer = std::make_shared<PrintDouble>();
    SHRPrintController::install(printer);
    EXPECT_TRUE(SHRPrint().canShare());
    shareWith<SHRPrint>(SHRItem::withImage(bluePicture(8, 8)));
    EXPECT_EQ(printer->info.outputType, SHRPrintOutputType::Photo);
    EXPECT_FALSE(printer->info.showsPageRange);
    ASSERT_TRUE(printer->item);
    ASSERT_TRUE(printer->completion);
    EXPECT_FALSE(printer->rect) << "a phone presents it on its own";
    SHRPrintController::install(nullptr);

    std::shared_ptr<SHRMessageComposer> composer;
    // The maker stores the composer in the test's variable and returns the same object, so the
    // test can finish the very composer the sharer shows. It captures that variable by reference
    // and must be removed before the variable goes out of scope.
    SHRMessageComposer::installMaker([&] { return composer = std::make_shared<SHRMessageComposer>(); });
    EXPECT_TRUE(SHRTextMessage().canShare());
    SHRItem text = SHRItem::withText("a passage");
    text.URL = fnd::URL::withString("http://example.org/a%20b");
    std::weak_ptr<SHRTextMessage> weak = shareWith<SHRTextMessage>(text);
    ASSERT_TRUE(composer);
    // Text and link are joined by two HTML breaks, and the link is shown decoded: "%20" in the
    // address comes out as a space.
    EXPECT_EQ(composer->body(), "a passage<br/><br/>http://example.org/a b");
    EXPECT_FALSE(weak.expired());
    composer->finishWithResult(SHRMessageComposeResult::Sent);
    driver.advance(1);
    // The test still holds the composer at this point, so the composer must not own the sharer
    // once it has reported.
    EXPECT_TRUE(weak.expired());
    SHRMessageComposer::installMaker(nullptr);
}

TEST_F(LocalSharersTest, AMessageComposerThatWentLetsTheNextShareShow)
{
    std::shared_ptr<SHRMessageComposer> composer;
    SHRMessageComposer::installMaker([&] { return composer = std::make_shared<SHRMessageComposer>(); });
    struct Case {
        const char* name;
        SHRMessageComposeResult result;
    };
    const Case cases[] = { { "sent", SHRMessageComposeResult::Sent },
        { "cancelled", SHRMessageComposeResult::Cancelled }, { "failed", SHRMessageComposeResult::Failed } };
    // Each way of ending must leave the presenter ready again, whether the message was sent,
    // cancelled or failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shareWith<SHRTextMessage>(SHRItem::withText("a passage"));
        ASSERT_TRUE(composer);
        EXPECT_TRUE(root->modalViewController()) << "the composer shows";
        composer->finishWithResult(c.result);
        // Drops the test's own reference before the clock moves, so the test does not keep the
        // composer alive while it is being dismissed.
        composer.reset();
        driver.advance(1);
        EXPECT_FALSE(root->modalViewController());
        EXPECT_EQ(SHR::currentHelper().currentView(), nullptr);
        EXPECT_FALSE(SHR::currentHelper().isDismissingView()) << "the presenter heard that the composer went";

        // The next share's view comes up.
        shareWith<SHRMail>(SHRItem::withText("a passage"));
        // A mail share serves as the probe: its composer can be seen here only if the presenter
        // accepts a new view after the message composer went.
        ASSERT_TRUE(shownComposer());
        // Closed again so that the next row starts with nothing presented.
        shownComposer()->cancel();
        driver.advance(1);
        EXPECT_FALSE(root->modalViewController());
    }
    SHRMessageComposer::installMaker(nullptr);
}

TEST_F(LocalSharersTest, EveryServiceButPrintSendsAtOnceWhateverTheStoredChoice)
{
    const auto picture = bluePicture(8, 8);
    const SHRItem link = SHRItem::withURL(*fnd::URL::withString("http://example.org/a"), "A");
    auto printer = std::make_shared<PrintDouble>();
    SHRPrintController::install(printer);
    std::shared_ptr<SHRMessageComposer> composer;
    SHRMessageComposer::installMaker([&] { return composer = std::make_shared<SHRMessageComposer>(); });
    const std::string loggedOut = fnd::localizedString("LOGGED_OUT");
    // completedMessage() answers an empty string when there is no label, so an empty text here
    // would let the logout row pass without any message.
    ASSERT_FALSE(loggedOut.empty());

    struct Case {
        const char* name;
        // A maker rather than a finished sharer: each one is created in its own turn of the loop,
        // after the printer and the message maker are in place.
        std::function<std::shared_ptr<SHRSharer>()> make;
        SHRItem item;
        // The expected shouldAutoShare() after the stored choice was set to false. Print alone
        // expects false.
        bool autoShares;
        // Called after the share; the lambdas capture the test's locals by reference and so see
        // their state at that moment, not when the table was built.
        std::function<bool()> sent;
    };
    const Case cases[] = {
        { "copy", [] { return std::make_shared<SHRCopy>(); }, link, true,
            [&] { return driver.pasteboardString() == "http://example.org/a"; } },
        { "browser", [] { return std::make_shared<SHRSafari>(); }, link, true,
            [&] { return driver.openedURLs() == std::vector<std::string> { "http://example.org/a" }; } },
        { "logout", [] { return std::make_shared<SHRLogout>(); }, link, true,
            [&] { return completedMessage() == loggedOut; } },
        { "album", [] { return std::make_shared<SHRPhotoAlbum>(); }, SHRItem::withImage(picture), true,
            [&] { return ui::SavedPhotosAlbum::imagePaths().size() == 1; } },
        // Print has no form for a picture either: it prints at once although it never auto-shares.
        { "print", [] { return std::make_shared<SHRPrint>(); }, SHRItem::withImage(picture), false,
            [&] { return bool(printer->completion); } },
        { "text message", [] { return std::make_shared<SHRTextMessage>(); }, link, true,
            [&] { return composer && composer->body() == "http://example.org/a"; } },
        { "mail", [] { return std::make_shared<SHRMail>(); }, link, true, [&] { return shownComposer() != nullptr; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what an earlier row left in the indicator, so the logout row can match only a
        // message shown during its own share.
        SHRActivityIndicator::currentIndicator().setSubMessage(std::nullopt);
        std::shared_ptr<SHRSharer> sharer = c.make();
        // Stores the choice that would ask for a form first, the opposite of what the services are
        // expected to do.
        sharer->setShouldAutoShare(false);
        EXPECT_EQ(sharer->shouldAutoShare(), c.autoShares);
        sharer->loadItem(c.item);
        // Shares directly instead of through the share flow, with the local pointer holding the
        // sharer until the end of the row.
        sharer->share();
        driver.advance(1);
        // The cast also gives null when there is no top controller at all, which counts as no
        // form.
        EXPECT_EQ(dynamic_cast<SHRFormController*>(sharer->topViewController()), nullptr) << "no share form";
        EXPECT_TRUE(c.sent());
        // Set by the text message row alone. Its composer has to be finished and gone before the
        // mail row, which comes next and must present its own. The mail composer stays up after
        // the last row and is left to TearDown.
        if (composer) {
            composer->finishWithResult(SHRMessageComposeResult::Sent);
            composer.reset();
            driver.advance(1);
        }
    }
    SHRPrintController::install(nullptr);
    SHRMessageComposer::installMaker(nullptr);
}

} // namespace
} // namespace lumentra
