// Mail from the reading screen of real books, end to end: a passage or a picture chosen with a long press, the
// share sheet's "Email", an address typed into the composer, Send; Python's `email` reads the message kept in
// the outbox and djpeg decodes its picture. Also the mail handed to a desktop mail program of the test's own.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/book/EMBook.h"
#include "engine/chapter/epubImage.h"
#include "foundation/Text.h"
#include "reader/screen/ReaderScreenSupport.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "share/book/BookSharePresenter.h"
#include "share/book/BookSharer.h"
#include "share/services/local/SHRLogout.h"
#include "share/services/local/SHRMail.h"
#include "share/services/local/SHRMailBody.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRSharerRegistry.h"
#include "share/ui/ShareSheetPresenter.h"
#include "support/MailDesktopStub.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/core/Window.h"
#include "ui/mail/MailComposeView.h"
#include "ui/mail/MailComposeViewController.h"
#include "ui/mail/MailOutbox.h"
#include "ui/textinput/TextField.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

// Drives mail from the reading screen to the outbox. The helpers follow the user's path: select
// finds a passage, mailTo starts at an open share sheet and returns the one new message file,
// readMail has Python parse that file and write its attachments beside it, and jpegSize measures
// the picture written there. The sheet, the share helper and the reachability flags are reached
// through static calls, so SetUp puts them in a known state and TearDown undoes the presenter, the
// helper and the flags.
class ShareMailFromReaderTest : public test::ReaderTest {
protected:
    void SetUp() override
    {
        test::ReaderTest::SetUp();
        SHR::initialize();
        // Done here as well as in TearDown, so that a share left unfinished elsewhere in the same
        // process cannot hold up the first one here.
        SHR::currentHelper().resetForTesting();
        SHRSharerRegistry::registerClass<SHRMail>("SHRMail");
        SHRSharerRegistry::registerClass<SHRLogout>("SHRLogout");
        BookSharePresenter::install(std::make_shared<ShareSheetPresenter>());
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
    }
    void TearDown() override
    {
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        BookSharePresenter::install(nullptr);
        SHR::currentHelper().resetForTesting();
        test::ReaderTest::TearDown();
    }

    static std::vector<std::string> outboxMessages()
    {
        std::vector<std::string> messages;
        // A missing outbox counts as empty; without this check the directory iterator would throw.
        // The order of the paths found is unspecified, so callers compare by membership or by
        // count and do not rely on the last entry being the newest.
        if (!fs::exists(ui::MailOutbox::path())) return messages;
        for (const auto& entry : fs::directory_iterator(ui::MailOutbox::path()))
            if (entry.path().extension() == ".eml") messages.push_back(entry.path().string());
        return messages;
    }

    // Long presses down the page's middle until the text menu shows over a selection.
    static bool select(ui::TestDriver& driver, EMBookViewController& reader, const std::function<bool()>& chosen)
    {
        const gfx::Rect frame = reader.bookView()->convertRectToView(reader.bookView()->bounds(), nullptr);
        // A page from 0 to 480 is pressed at 60, 83 and so on up to 405, sixteen tries at most.
        // The menu alone is not enough: the caller's condition must hold too, since the tests go
        // on to read the selected text.
        for (double y = frame.minY() + 60; y < frame.maxY() - 60; y += 23) {
            driver.longPress({ frame.midX(), y });
            driver.advance(0.3);
            if (driver.visibleMenu() && chosen()) return true;
            // A tap near the bottom edge, below the range of the presses, clears what the failed
            // press left, and the pause lets that finish before the next try.
            driver.tap({ frame.midX(), frame.maxY() - 30 });
            driver.advance(0.5);
        }
        return false;
    }

    // The composer on top of the window's controllers (presented over the screen on top of the navigation).
    static ui::MailComposeView* shownComposer(ui::Window& window)
    {
        // The walk uses plain pointers that own nothing, so the view returned is good only while
        // the window keeps its controllers. Look it up again after a composer has closed.
        ui::ViewController* controller = window.rootViewController().get();
        while (controller) {
            if (auto* composer = dynamic_cast<ui::MailComposeViewController*>(controller))
                return composer->topViewController()
                    ? dynamic_cast<ui::MailComposeView*>(&composer->topViewController()->view())
                    : nullptr;
            // A presented controller is followed before a navigation stack, because the composer
            // lies over the screen and is not pushed on it. Taking the stack first would go down
            // to the reading screen and miss the composer. A controller with neither ends the
            // walk, and the result is null.
            if (controller->modalViewController())
                controller = controller->modalViewController().get();
            else if (auto* navigation = dynamic_cast<ui::NavigationController*>(controller))
                controller = navigation->topViewController();
            else
                controller = nullptr;
        }
        return nullptr;
    }

    // Email from the sheet, an address typed, Send: the file kept.
    static std::string mailTo(ui::TestDriver& driver, const std::string& address, const std::string& snapshot = "")
    {
        // Taken before anything is pressed, so the new message can be told from older ones by its
        // path. In the second round of the passage test this holds one file, the outbox then holds
        // two, and the difference is the one to return.
        const std::vector<std::string> before = outboxMessages();
        if (!driver.pressActionSheetButton("Email")) return failed("no Email button");
        driver.advance(1);
        ui::MailComposeView* composer = shownComposer(driver.window());
        if (!composer) return failed("no composer shown");
        // Before the keyboard covers the attachment row.
        if (!snapshot.empty()) driver.snapshot(test::artifactsDir() + "/" + snapshot);
        ui::TextField& to = composer->toField();
        // Touches the field 12 points from its left edge at half its height, turned into the
        // coordinates the driver taps in. The tap has to come before typing, as it is what puts
        // the cursor in the address field.
        driver.tap(to.convertPointToView({ 12, to.bounds().height() / 2 }, nullptr));
        if (!driver.typeText(address)) return failed("the address could not be typed");
        if (!driver.pressButton("Send")) return failed("no Send");
        driver.advance(1);
        std::vector<std::string> kept;
        for (const std::string& message : outboxMessages())
            if (std::find(before.begin(), before.end(), message) == before.end()) kept.push_back(message);
        // No new file and more than one are both failures, so a message sent twice does not pass
        // unseen.
        return kept.size() == 1 ? kept.front() : failed("not one message kept");
    }
    static std::string failed(const std::string& why)
    {
        // ADD_FAILURE records the failure and carries on, and the fatal ASSERT macros cannot be
        // used in a function that returns a string. Callers therefore have to check for the empty
        // result and stop there themselves.
        ADD_FAILURE() << why;
        return "";
    }

    // Subject, the HTML part, then each attachment's name and type; the picture written beside the message.
    static std::string readMail(const std::string& file)
    {
        // The printed lines form one text that the tests compare whole, ending with the number of
        // defects the parser found. The HTML stands between marks so that stray spaces or line
        // breaks at its ends show up. An attachment of a.eml named Image.jpg is written to
        // a.eml.Image.jpg; its extension is .jpg, so outboxMessages does not count it as a
        // message.
        return test::plistPython(
            "import email, email.policy\n"
            "m = email.message_from_bytes(open(path, 'rb').read(), policy=email.policy.default)\n"
            "print(m['Subject'])\n"
            "print('HTML:' + m.get_body(('html',)).get_content() + ':END')\n"
            "for a in m.iter_attachments():\n"
            "    print(a.get_filename(), a.get_content_type())\n"
            "    open(path + '.' + a.get_filename(), 'wb').write(a.get_content())\n"
            "print(len(m.defects))",
            file);
    }

    // djpeg's size of the picture ("" when it does not decode).
    static std::string jpegSize(const std::string& file)
    {
        std::string pnm;
        if (test::run("djpeg -pnm " + test::shellQuote(file) + " | head -c 40", &pnm) != 0) return "";
        const auto lines = fnd::split(pnm, "\n");
        // The PNM header starts with a line such as P6, followed by one with width and height,
        // such as 600 800, so the second line is the size. Forty bytes are enough for both. Output
        // with fewer than two lines means there was no picture.
        return lines.size() >= 2 ? lines[1] : "";
    }
};

TEST_F(ShareMailFromReaderTest, APassageIsMailedWithTheCoverAsImageJpg)
{
    const std::string path = test::corpusBook("war-and-peace-1.epub");
    if (path.empty()) GTEST_SKIP() << "../shared/corpus/epub/war-and-peace-1.epub is absent";
    test::MailDesktopStub desktop("");
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    test::OpenBook book = test::openBook(path);
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));

    // The second round shows that a finished share leaves the screen and the share helper ready
    // for another. Snapshots are taken in the first round only, so the second does not write over
    // them.
    for (int share = 1; share <= 2; ++share) {
        SCOPED_TRACE(share);
        ASSERT_TRUE(select(driver, reader, [&] { return !reader.bookView()->selectedText().empty(); }));
        // Read while the selection still stands, before the menu command and the composer take
        // over the screen. The expected body is built from this copy.
        const std::string passage = fnd::toUtf8(reader.bookView()->selectedText());
        ASSERT_TRUE(driver.pressMenuItem(fnd::localizedString("STRING_SHARE")));
        const auto sheet = driver.visibleActionSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title, "Share");
        ASSERT_GE(sheet->buttonTitles.size(), 2u);
        EXPECT_EQ(sheet->buttonTitles.front(), "Email");
        EXPECT_EQ(sheet->buttonTitles.back(), "Cancel");
        if (share == 1) driver.snapshot(test::artifactsDir() + "/share-sheet-reader-phone-2x.png");

        const std::string file
            = mailTo(driver, "reader@example.org", share == 1 ? "share-mail-composer-phone-2x.png" : "");
        ASSERT_FALSE(file.empty());
        EXPECT_FALSE(SHRActivityIndicator::currentIndicator().window()) << "mail is quiet";
        const auto alert = driver.visibleAlert();
        ASSERT_TRUE(alert) << "no mail program is named";
        EXPECT_NE(alert->message.find(file), std::string::npos);
        // The alert has to go before the next long press, or it would still cover the page in the
        // second round.
        ASSERT_TRUE(driver.pressAlertButton("OK"));

        // Compared whole, so an extra part, a second attachment or a parser defect fails as surely
        // as a missing word. The passage is escaped because it goes into HTML; the product address
        // follows after a space, and the publisher's site after two breaks.
        const std::string expected = book.book->bookName() + "\nHTML:" + SHRHTMLEscape(passage) + " "
            + BookSharer::productPageAddress() + "<br/><br/>" + BookSharer::publisherSiteRoot()
            + ":END\nImage.jpg image/jpeg\n0\n";
        EXPECT_EQ(readMail(file), expected);
        const auto cover = book.book->cover();
        ASSERT_TRUE(cover);
        // The attachment is JPEG again after encoding, so its bytes are not compared with the
        // cover's. Equal pixel sizes show that the cover was not scaled on the way.
        EXPECT_EQ(jpegSize(file + ".Image.jpg"),
            std::to_string(cover->pixelWidth()) + " " + std::to_string(cover->pixelHeight()));
    }

    // Cancel writes nothing and starts nothing.
    ASSERT_TRUE(select(driver, reader, [&] { return !reader.bookView()->selectedText().empty(); }));
    ASSERT_TRUE(driver.pressMenuItem(fnd::localizedString("STRING_SHARE")));
    ASSERT_TRUE(driver.pressActionSheetButton("Cancel"));
    driver.advance(1);
    // Two messages from the two rounds above and none from the cancelled share. The count also
    // relies on the outbox being empty when the test starts.
    EXPECT_EQ(outboxMessages().size(), 2u);
    EXPECT_FALSE(shownComposer(driver.window()));
}

TEST_F(ShareMailFromReaderTest, MailGoesToTheDesktopsMailProgramWhenOneIsNamed)
{
    const std::string path = test::corpusBook("war-and-peace-1.epub");
    if (path.empty()) GTEST_SKIP() << "../shared/corpus/epub/war-and-peace-1.epub is absent";
    test::MailDesktopStub desktop("stub-mail.desktop");
    ui::TestDriver driver(ui::DeviceProfile::pad(1));
    test::OpenBook book = test::openBook(path);
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    ASSERT_TRUE(select(driver, reader, [&] { return !reader.bookView()->selectedText().empty(); }));
    const std::string passage = fnd::toUtf8(reader.bookView()->selectedText());
    ASSERT_TRUE(driver.pressMenuItem(fnd::localizedString("STRING_SHARE")));
    // The message must be kept in the outbox here too, since mailTo fails without a new file.
    // Handing it to the mail program comes in addition to keeping it.
    ASSERT_FALSE(mailTo(driver, "reader@example.org").empty());
    EXPECT_FALSE(driver.visibleAlert());
    const auto arguments = desktop.nextEmailArguments();
    ASSERT_TRUE(arguments);
    EXPECT_EQ(test::MailDesktopStub::valueOf(*arguments, "--subject"), book.book->bookName());
    // The mail program gets plain text: the same parts as the HTML body, but with the passage
    // unescaped and two newlines in place of the two breaks.
    EXPECT_EQ(test::MailDesktopStub::valueOf(*arguments, "--body"),
        passage + " " + BookSharer::productPageAddress() + "\n\n" + BookSharer::publisherSiteRoot());
    EXPECT_EQ(arguments->back(), "reader@example.org");
    const std::string attached = test::MailDesktopStub::valueOf(*arguments, "--attach");
    EXPECT_EQ(fnd::lastPathComponent(attached), "Image.jpg");
    EXPECT_FALSE(jpegSize(attached).empty());
}

TEST_F(ShareMailFromReaderTest, APictureIsMailedAtItsSize)
{
    const std::string path = test::corpusBook("israelsailing.epub");
    if (path.empty()) GTEST_SKIP() << "../shared/corpus/epub/israelsailing.epub is absent";
    test::MailDesktopStub desktop("stub-mail.desktop");
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    test::OpenBook book = test::openBook(path);
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));

    // Without a picture selected the picture command does nothing.
    reader.bookView()->menu().imageShare();
    EXPECT_FALSE(driver.visibleActionSheet());
    EXPECT_FALSE(driver.visibleAlert());

    // A picture of the book, as the picture menu hands it over.
    std::string picturePath;
    // The order of the files is unspecified, so the picture may differ between machines. What is
    // expected later is therefore measured from the file found, not written down as numbers.
    // Extensions are compared in lower case, so .JPG counts too.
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
    // Goes in where the picture menu would, past the long press and the text menu. The share sheet
    // is open afterwards, which is the state mailTo starts from.
    reader.shareImage(epubImage::imageWithSrc(picturePath, 1), book.book, *reader.bookView());
    const std::string file = mailTo(driver, "reader@example.org");
    ASSERT_FALSE(file.empty());
    // A picture comes without a passage, so the HTML begins with the space that would have
    // followed it, and the publisher's site is left out. The attachment is Image.jpg as JPEG even
    // when the file found is a PNG.
    EXPECT_EQ(readMail(file),
        book.book->bookName() + "\nHTML: " + BookSharer::productPageAddress() + ":END\nImage.jpg image/jpeg\n0\n");
    EXPECT_EQ(jpegSize(file + ".Image.jpg"),
        std::to_string(picture->pixelWidth()) + " " + std::to_string(picture->pixelHeight()));
}

} // namespace
} // namespace lumentra
