// The mail composer: whether mail can be sent, Send writing one whole message into the outbox (read back by
// Python's `email`), a write that fails, Cancel, Send without a recipient, and the composer on screen.
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MailOracle.h"
#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/Error.h"
#include "foundation/Text.h"
#include "support/AppHomeTest.h"
#include "support/MailDesktopStub.h"
#include "ui/core/Animation.h"
#include "ui/mail/MailComposeView.h"
#include "ui/mail/MailComposeViewController.h"
#include "ui/mail/MailOutbox.h"
#include "ui/testing/TestDriver.h"
#include "ui/textinput/TextField.h"
#include "ui/core/View.h"

using namespace lumentra;
using namespace lumentra::ui;
using namespace lumentra::ui::testing;
using Strings = std::vector<std::string>;

namespace {

// Composes messages against an outbox in the test's home and checks what reaches the delegate, the
// disk and the desktop's mail program. A composer made by failureReport carries its delegate; send
// writes an .eml file and a folder of the same name for the attachments, reports one result and
// offers the message to the stub program. The delegate records results and, when told to,
// dismisses the composer as an application would. The switch that disables sending and the write
// fault are process-wide, so tests that set them put them back.
class Delegate : public MailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinishWithResult(
        MailComposeViewController& controller, MailComposeResult result, const fnd::Error* error) override
    {
        results.push_back(result);
        // The error can be null, and an empty domain then stands for no error.
        errorDomain = error ? error->domain() : "";
        // Off unless a test presents the composer and wants it closed; the dismissal comes from
        // inside the callback, so the composer has to bear being closed while it reports.
        if (dismisses) controller.dismissModalViewControllerAnimated(true);
    }
    void mailComposeControllerWentWithoutResult() override { ++wentWithoutResult; }
    std::vector<MailComposeResult> results;
    int wentWithoutResult = 0;
    std::string errorDomain;
    bool dismisses = false;
};

class MailComposerTest : public test::AppHomeTest {
protected:
    // Runs also when a failed ASSERT has left a test early, so that neither setting leaks into the
    // next test.
    void TearDown() override
    {
        MailOutbox::setSendingDisabledForTesting(false);
        fnd::setAtomicWriteFaultForTesting(0);
    }
    // Sent mail goes to a mail program of the test's own, so that no alert and no program of the machine's own
    // comes of a Send.
    test::MailDesktopStub m_desktop { "stub-mail.desktop" };
    static Strings outboxFiles()
    {
        Strings names;
        // A folder not yet made counts as empty, since the iterator would throw on it.
        if (!std::filesystem::exists(MailOutbox::path())) return names;
        // Looks at the top level alone, in no particular order: the folder of attachments counts
        // as one entry, and a caller that needs an order sorts.
        for (const auto& entry : std::filesystem::directory_iterator(MailOutbox::path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::shared_ptr<MailComposeViewController> failureReport(const std::shared_ptr<Delegate>& delegate)
    {
        auto composer = MailComposeViewController::create();
        if (!composer) return nullptr;
        composer->setMailComposeDelegate(delegate);
        // Cyrillic and two spaces in a row test that the header comes back unchanged from its
        // encoding.
        composer->setSubject("Разработчикам  Lumentra!");
        composer->setToRecipients({ "support@lumentra.example" });
        composer->setMessageBody(
            "Не могу прочитать эту книжку, помогите!\n App Version 1.0 \niOS Version 12", MailBodyType::Plain);
        // A zero byte and 255 in the data would show up a text conversion or a cut at the first
        // zero.
        composer->addAttachmentData({ 'P', 'K', 3, 4, 0, 255 }, "application/epub+zip", "Moby Dick.epub");
        return composer;
    }
};

} // namespace

TEST_F(MailComposerTest, MailCanBeSentWhileTheOutboxCanBeMade)
{
    // Asking is enough to create the folder, which the next check finds in the library.
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    EXPECT_TRUE(std::filesystem::is_directory(fnd::AppHome::libraryPath() + "/Outbox"));
    EXPECT_TRUE(MailComposeViewController::create());

    MailOutbox::setSendingDisabledForTesting(true);
    EXPECT_FALSE(MailComposeViewController::canSendMail());
    EXPECT_FALSE(MailComposeViewController::create()) << "no composer without mail";
    MailOutbox::setSendingDisabledForTesting(false);

    // An empty folder can be taken away by remove, and it is still empty here as nothing was sent;
    // the plain file then holds the name, so the folder cannot be made.
    std::filesystem::remove(MailOutbox::path());
    test::writeFile(MailOutbox::path(), "a file where the folder should be");
    EXPECT_FALSE(MailComposeViewController::canSendMail());
}

TEST_F(MailComposerTest, SendPutsOneWholeMessageIntoTheOutboxAndReportsOnce)
{
    auto delegate = std::make_shared<Delegate>();
    auto composer = failureReport(delegate);
    ASSERT_TRUE(composer);
    composer->send();
    EXPECT_EQ(delegate->results, std::vector<MailComposeResult> { MailComposeResult::Sent });
    Strings files = outboxFiles();
    // Sorted, the folder comes before its message, as its name is the beginning of the file's: "x"
    // before "x.eml".
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u) << "one message, the folder of its attachments and no temporary file";
    EXPECT_TRUE(files[1].ends_with(".eml"));
    EXPECT_EQ(files[0] + ".eml", files[1]);
    EXPECT_EQ(MailOutbox::path() + "/" + files[1], composer->sentFile());
    // The length 6 is given because a string made from the literal alone would end at its zero
    // byte.
    EXPECT_EQ(test::readFile(MailOutbox::path() + "/" + files[0] + "/Moby Dick.epub"),
        std::string("PK\x03\x04\x00\xff", 6));

    const auto pairs = readMailWithPython(composer->sentFile());
    EXPECT_EQ(valuesOf(pairs, "defects"), Strings { "0" });
    EXPECT_EQ(valuesOf(pairs, "lines-crlf"), Strings { "1" });
    EXPECT_EQ(valuesOf(pairs, "header:Subject"), Strings { "Разработчикам  Lumentra!" });
    EXPECT_EQ(valuesOf(pairs, "address:To"), Strings { "|support@lumentra.example" });
    EXPECT_EQ(valuesOf(pairs, "address:From"), Strings { "|" + MailOutbox::senderAddress() });
    EXPECT_EQ(valuesOf(pairs, "text"), Strings { composer->message().body });
    const Strings parts = valuesOf(pairs, "part");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[1].starts_with("application/epub+zip|Moby Dick.epub|")) << parts[1];

    // Both calls come after the report and have to do nothing: no second result and no second
    // message.
    composer->send();
    composer->cancel();
    EXPECT_EQ(delegate->results.size(), 1u) << "a composer reports once";
    EXPECT_EQ(outboxFiles().size(), 2u);
}

// A message is the user's own words: the outbox, the message and its attachments are the user's alone from the
// moment they are made, whatever the umask lets through; an outbox that is a link out of the home takes no mail.
TEST_F(MailComposerTest, SentMailIsTheOwnersAloneAndNeverLeavesTheHomeThroughALink)
{
    // This umask lets the group and others read, so the modes 0700 and 0600 below must come from
    // the code that makes the files and not from the mask. The mask belongs to the process, so the
    // old one is kept to be put back.
    const mode_t umaskBefore = ::umask(022);
    auto delegate = std::make_shared<Delegate>();
    auto composer = failureReport(delegate);
    ASSERT_TRUE(composer);
    composer->send();
    ASSERT_FALSE(composer->sentFile().empty());
    const std::string folder = fnd::deletingPathExtension(composer->sentFile());
    struct Item {
        std::string path;
        mode_t mode;
    };
    for (const Item& item : { Item { MailOutbox::path(), 0700 }, Item { composer->sentFile(), 0600 },
             Item { folder, 0700 }, Item { folder + "/Moby Dick.epub", 0600 } }) {
        struct stat info {};
        ASSERT_EQ(::stat(item.path.c_str(), &info), 0) << item.path;
        EXPECT_EQ(info.st_mode & 0777, item.mode) << item.path;
    }
    ::umask(umaskBefore);

    test::TempDir outside;
    std::filesystem::remove_all(MailOutbox::path());
    ASSERT_EQ(::symlink(outside.path().c_str(), MailOutbox::path().c_str()), 0);
    EXPECT_FALSE(MailComposeViewController::canSendMail());
    EXPECT_NE(MailOutbox::outboxProblem(), "");
    // The composer has already reported, so the outbox is called directly with its message; an
    // empty path means that nothing was sent.
    EXPECT_EQ(MailOutbox::send(composer->message()), "");
    EXPECT_TRUE(std::filesystem::is_empty(outside.path())) << "nothing was written outside the home";

    // A link that stays in the home is a folder of the home like any other.
    ASSERT_EQ(::unlink(MailOutbox::path().c_str()), 0);
    ASSERT_TRUE(std::filesystem::create_directory(fnd::AppHome::libraryPath() + "/Mail"));
    ASSERT_EQ(::symlink((fnd::AppHome::libraryPath() + "/Mail").c_str(), MailOutbox::path().c_str()), 0);
    // What decides is where the link leads, here a folder inside the library, and not that it is a
    // link.
    EXPECT_TRUE(MailComposeViewController::canSendMail());
}

TEST_F(MailComposerTest, AFailedWriteReportsFailedAndLeavesNothing)
{
    // Whichever fault is set, the message and the folder of its attachments have to be gone
    // afterwards, so a send that stops part way clears up what it had made.
    for (int call = 1; call <= 3; ++call) {
        SCOPED_TRACE(call);
        auto delegate = std::make_shared<Delegate>();
        auto composer = failureReport(delegate);
        ASSERT_TRUE(composer);
        fnd::setAtomicWriteFaultForTesting(call);
        composer->send();
        // Cleared before the checks, so that the fault touches this one send.
        fnd::setAtomicWriteFaultForTesting(0);
        EXPECT_EQ(delegate->results, std::vector<MailComposeResult> { MailComposeResult::Failed });
        EXPECT_EQ(delegate->errorDomain, "MFMailComposeErrorDomain");
        EXPECT_TRUE(composer->sentFile().empty());
        EXPECT_EQ(outboxFiles(), Strings {});
    }
}

TEST_F(MailComposerTest, CancelAndSendWithoutARecipient)
{
    TestDriver driver(DeviceProfile::phone(1));
    auto delegate = std::make_shared<Delegate>();
    auto composer = failureReport(delegate);
    ASSERT_TRUE(composer);
    composer->setToRecipients({ "not an address" });
    auto root = std::make_shared<ViewController>();
    driver.window().setRootViewController(root);
    root->presentModalViewController(composer, false);
    EXPECT_FALSE(driver.pressButton("Send")) << "Send waits for a recipient";
    // Calling send past the refused button must change nothing either: no result, not even a
    // failure, and the composer stays open for Cancel.
    composer->send();
    EXPECT_TRUE(delegate->results.empty());
    EXPECT_TRUE(driver.pressButton("Cancel"));
    EXPECT_EQ(delegate->results, std::vector<MailComposeResult> { MailComposeResult::Cancelled });
    EXPECT_EQ(outboxFiles(), Strings {});
}

TEST_F(MailComposerTest, TheComposerOnScreen)
{
    struct Row {
        const char* name;
        DeviceProfile profile;
    };
    for (const Row& row : { Row { "phone-1x", DeviceProfile::phone(1) }, Row { "phone-2x", DeviceProfile::phone(2) },
             Row { "pad-1x", DeviceProfile::pad(1) }, Row { "pad-2x", DeviceProfile::pad(2) } }) {
        SCOPED_TRACE(row.name);
        TestDriver driver(row.profile);
        auto root = std::make_shared<ViewController>();
        root->view().setBackgroundColor(gfx::Color::whiteColor());
        driver.window().setRootViewController(root);
        auto delegate = std::make_shared<Delegate>();
        delegate->dismisses = true;
        auto composer = failureReport(delegate);
        ASSERT_TRUE(composer);
        composer->setCcRecipients({ "Ann <ann@example.com>" });
        composer->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        root->presentModalViewController(composer, true);
        driver.advance(1);
        ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/ui-mail-composer-" + row.name + ".png"));
        EXPECT_TRUE(driver.findButton("Cancel"));
        EXPECT_TRUE(driver.pressButton("Send"));
        EXPECT_EQ(delegate->results, std::vector<MailComposeResult> { MailComposeResult::Sent });
        // Sending made the delegate dismiss the composer, and the animated dismissal needs this
        // time before the view has left its superview.
        driver.advance(1);
        EXPECT_EQ(root->modalViewController(), nullptr) << "the delegate dismissed it";
        EXPECT_EQ(composer->view().superview(), nullptr);
    }
}

TEST_F(MailComposerTest, AddressesTypedIntoToAreTheRecipients)
{
    TestDriver driver(DeviceProfile::phone(1));
    auto root = std::make_shared<ViewController>();
    driver.window().setRootViewController(root);
    auto delegate = std::make_shared<Delegate>();
    auto composer = MailComposeViewController::create();
    ASSERT_TRUE(composer);
    composer->setMailComposeDelegate(delegate);
    composer->setSubject("A passage");
    composer->setMessageBody("Text", MailBodyType::Plain);
    root->presentModalViewController(composer, false);
    driver.runPending();
    EXPECT_FALSE(driver.pressButton("Send")) << "no recipient yet";

    auto* form = dynamic_cast<MailComposeView*>(&composer->topViewController()->view());
    ASSERT_TRUE(form);
    TextField& to = form->toField();
    // The driver's tap takes window coordinates, hence the conversion from the field's own; 10 in
    // and half way down lands inside it.
    driver.tap(to.convertPointToView({ 10, to.bounds().height() / 2 }, nullptr));
    ASSERT_TRUE(to.isEditing());
    // Holds a double space, an item of blanks and a word that is no address. Items are split at
    // commas and trimmed, and blank ones dropped, which gives three recipients; "nobody" stays in
    // the composer's list but is left out of the written To header, where two remain.
    ASSERT_TRUE(driver.typeText("ann@example.com,  bob@example.org , ,nobody"));
    EXPECT_EQ(composer->message().toRecipients, (Strings { "ann@example.com", "bob@example.org", "nobody" }));
    ASSERT_TRUE(driver.pressButton("Send"));
    EXPECT_EQ(delegate->results, std::vector<MailComposeResult> { MailComposeResult::Sent });
    EXPECT_EQ(valuesOf(readMailWithPython(composer->sentFile()), "address:To"),
        (Strings { "|ann@example.com", "|bob@example.org" }));

    // Addresses given are shown in the field, separated by commas.
    auto given = MailComposeViewController::create();
    given->setToRecipients({ "ann@example.com", "Bob <bob@example.org>" });
    auto* givenForm = dynamic_cast<MailComposeView*>(&given->topViewController()->view());
    ASSERT_TRUE(givenForm);
    EXPECT_EQ(givenForm->toField().text(), "ann@example.com, Bob <bob@example.org>");
}

TEST_F(MailComposerTest, SentMailGoesToTheDesktopsMailProgramOrAnAlertSaysWhereItWasKept)
{
    TestDriver driver(DeviceProfile::phone(1));
    auto delegate = std::make_shared<Delegate>();

    // No program named: no call, and the alert names the kept file.
    m_desktop.setMailProgram("");
    auto kept = failureReport(delegate);
    ASSERT_TRUE(kept);
    // The result is Sent even with no program to open: the message is in the outbox, and the alert
    // is what tells the user where.
    kept->send();
    EXPECT_EQ(delegate->results, std::vector<MailComposeResult> { MailComposeResult::Sent });
    auto alert = driver.visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "No Mail Program");
    EXPECT_NE(alert->message.find(kept->sentFile()), std::string::npos) << alert->message;
    // Has to be closed here, as the check after the second send expects no alert on screen.
    ASSERT_TRUE(driver.pressAlertButton("OK"));

    // A program named: xdg-email gets the message as the composer shows it, the attachment as the outbox's file.
    m_desktop.setMailProgram("stub-mail.desktop");
    auto composer = MailComposeViewController::create();
    ASSERT_TRUE(composer);
    composer->setMailComposeDelegate(delegate);
    composer->setSubject("Война и мир");
    composer->setToRecipients({ "Ann <ann@example.com>", "not an address" });
    composer->setCcRecipients({ "cc@example.com" });
    // HTML goes out as plain text: the entities become their characters and the break a new line.
    composer->setMessageBody("a &lt;b&gt; &amp; c<br/>next line", MailBodyType::Html);
    composer->addAttachmentData({ 0xff, 0xd8, 0xff, 0xd9 }, "image/jpeg", "Image.jpg");
    composer->send();
    EXPECT_FALSE(driver.visibleAlert());
    const auto arguments = m_desktop.nextEmailArguments();
    ASSERT_TRUE(arguments) << "xdg-email was not started";
    // The first call is this one: the message kept above never reached it.
    EXPECT_EQ(test::MailDesktopStub::valueOf(*arguments, "--subject"), "Война и мир");
    EXPECT_EQ(arguments->front(), "--utf8");
    EXPECT_EQ(test::MailDesktopStub::valueOf(*arguments, "--body"), "a <b> & c\nnext line");
    EXPECT_EQ(test::MailDesktopStub::valueOf(*arguments, "--cc"), "cc@example.com");
    EXPECT_EQ(arguments->back(), "ann@example.com");
    const std::string attached = test::MailDesktopStub::valueOf(*arguments, "--attach");
    EXPECT_EQ(fnd::lastPathComponent(attached), "Image.jpg");
    // The program is given the file kept in the outbox and no temporary copy, so the file has to
    // remain there after the send.
    EXPECT_TRUE(attached.starts_with(MailOutbox::path() + "/"));
    EXPECT_EQ(test::readFile(attached), std::string("\xff\xd8\xff\xd9", 4));
}

TEST_F(MailComposerTest, AComposerGoneWithoutReportingSaysSo)
{
    auto delegate = std::make_shared<Delegate>();
    // Dropping the returned pointer ends the composer before it has reported; the delegate hears
    // of that through its other call, and no result is recorded.
    failureReport(delegate).reset();
    EXPECT_EQ(delegate->wentWithoutResult, 1);
    EXPECT_TRUE(delegate->results.empty());

    auto reported = failureReport(delegate);
    // Cancel reports, so the end of this composer adds nothing and the count stays at the 1 from
    // the first.
    reported->cancel();
    reported.reset();
    EXPECT_EQ(delegate->wentWithoutResult, 1) << "a composer that reported says nothing more";
}
