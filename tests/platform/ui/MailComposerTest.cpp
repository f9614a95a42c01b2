// The mail composer: whether mail can be sent, Send writing one whole message into the outbox (read back by
// Python's `email`), a write that fails, Cancel, Send without a recipient, and the composer on screen.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MailOracle.h"
#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/Error.h"
#include "support/AppHomeTest.h"
#include "ui/core/Animation.h"
#include "ui/mail/MailComposeViewController.h"
#include "ui/mail/MailOutbox.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/View.h"

using namespace lumentra;
using namespace lumentra::ui;
using namespace lumentra::ui::testing;
using Strings = std::vector<std::string>;

namespace {

class Delegate : public MailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinishWithResult(
        MailComposeViewController& controller, MailComposeResult result, const fnd::Error* error) override
    {
        results.push_back(result);
        errorDomain = error ? error->domain() : "";
        if (dismisses) controller.dismissModalViewControllerAnimated(true);
    }
    std::vector<MailComposeResult> results;
    std::string errorDomain;
    bool dismisses = false;
};

class MailComposerTest : public test::AppHomeTest {
protected:
    void TearDown() override
    {
        MailOutbox::setSendingDisabledForTesting(false);
        fnd::setAtomicWriteFaultForTesting(0);
    }
    static Strings outboxFiles()
    {
        Strings names;
        if (!std::filesystem::exists(MailOutbox::path())) return names;
        for (const auto& entry : std::filesystem::directory_iterator(MailOutbox::path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::shared_ptr<MailComposeViewController> failureReport(const std::shared_ptr<Delegate>& delegate)
    {
        auto composer = MailComposeViewController::create();
        if (!composer) return nullptr;
        composer->setMailComposeDelegate(delegate);
        composer->setSubject("Разработчикам  Lumentra!");
        composer->setToRecipients({ "support@lumentra.example" });
        composer->setMessageBody(
            "Не могу прочитать эту книжку, помогите!\n App Version 1.0 \niOS Version 12", MailBodyType::Plain);
        composer->addAttachmentData({ 'P', 'K', 3, 4, 0, 255 }, "application/epub+zip", "Moby Dick.epub");
        return composer;
    }
};

} // namespace

TEST_F(MailComposerTest, MailCanBeSentWhileTheOutboxCanBeMade)
{
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    EXPECT_TRUE(std::filesystem::is_directory(fnd::AppHome::libraryPath() + "/Outbox"));
    EXPECT_TRUE(MailComposeViewController::create());

    MailOutbox::setSendingDisabledForTesting(true);
    EXPECT_FALSE(MailComposeViewController::canSendMail());
    EXPECT_FALSE(MailComposeViewController::create()) << "no composer without mail";
    MailOutbox::setSendingDisabledForTesting(false);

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
    const Strings files = outboxFiles();
    ASSERT_EQ(files.size(), 1u) << "one message and no temporary file";
    EXPECT_TRUE(files[0].ends_with(".eml"));
    EXPECT_EQ(MailOutbox::path() + "/" + files[0], composer->sentFile());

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

    composer->send();
    composer->cancel();
    EXPECT_EQ(delegate->results.size(), 1u) << "a composer reports once";
    EXPECT_EQ(outboxFiles().size(), 1u);
}

TEST_F(MailComposerTest, AFailedWriteReportsFailedAndLeavesNothing)
{
    for (int call = 1; call <= 3; ++call) {
        SCOPED_TRACE(call);
        auto delegate = std::make_shared<Delegate>();
        auto composer = failureReport(delegate);
        ASSERT_TRUE(composer);
        fnd::setAtomicWriteFaultForTesting(call);
        composer->send();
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
        driver.advance(1);
        EXPECT_EQ(root->modalViewController(), nullptr) << "the delegate dismissed it";
        EXPECT_EQ(composer->view().superview(), nullptr);
    }
}
