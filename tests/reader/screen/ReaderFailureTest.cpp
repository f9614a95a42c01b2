// A book whose later chapter is gone after it was opened: the shown pager's critical error raises one alert;
// Cancel closes, OK mails the book to the developers (an RFC 5322 message that Python's email reads) and closes,
// a book file that cannot be read goes unattached with a word to the reader, and without mail the screen stays.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "ReaderScreenSupport.h"
#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/marks/epubBookmark.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pager/epubPager.h"
#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "support/MailDesktopStub.h"
#include "text/Font.h"
#include "ui/core/Animation.h"
#include "ui/mail/MailComposeViewController.h"
#include "ui/mail/MailOutbox.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

// Runs one scenario per table row: open a book, remove its last chapter's file, let the loader run
// into the gap, then press an alert button and follow what comes of it. The support address
// variable and the outbox's sending switch belong to the whole process, so each row sets both
// before its reader appears and TearDown resets them even when an assertion ends the test early.
// The outcome is read from the owner's count of close calls, the navigation stack, the notes'
// dirty flag and, for sent mail, the written message itself.
class ReaderFailureTest : public test::ReaderTest {
protected:
    void TearDown() override
    {
        ui::MailOutbox::setSendingDisabledForTesting(false);
        unsetenv(EMBookViewController::kSupportAddressEnvironment);
        test::ReaderTest::TearDown();
    }
    // The sent report goes to a mail program of the test's own: no alert, no program of the machine's own.
    test::MailDesktopStub m_desktop { "stub-mail.desktop" };
};

// Removes the file of the book's last chapter from its unpacked folder (kept between openings of one home).
void deleteLastChapterFile(const test::OpenBook& book)
{
    // A chapter without a file name gives an empty string here, which the next assertion stops
    // before it is compared with the folder's files.
    const std::string name = fnd::lastPathComponent(book.cache->contents().back()->fileName().value_or(""));
    ASSERT_FALSE(name.empty());
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(book.book->bookFolder()))
        if (entry.is_regular_file() && entry.path().filename() == name) files.push_back(entry.path());
    // None is a valid count: the rows that share a book also share its unpacked folder, so an
    // earlier row may have removed the file already. Two would mean that the bare name does not
    // single out the chapter. The paths are gathered first and removed afterwards, so the folder
    // does not change under the iterator.
    ASSERT_LE(files.size(), 1u);
    for (const fs::path& file : files) fs::remove(file);
}

// Names the whole scenario, not just the button: all but Cancel press OK, and they differ in what
// is prepared before it, such as disabled sending, a removed book file or a plain file at the
// outbox's path.
enum class Answer { Cancel, MailSent, MailWithoutBook, MailUnavailable, OutboxInTheWay };

// An empty book name stands for the sample book, which also steps in when the named corpus book is
// absent, so no row is skipped.
struct Row {
    const char* name;
    const char* book;
    ui::DeviceProfile device;
    Answer answer;
    // The support address set in the environment (the shipped build names none: the mail would wait for the
    // reader to name a recipient before it can be sent).
    const char* supportAddress = "";
};

TEST_F(ReaderFailureTest, APagerFailureRaisesOneAlertAndItsAnswerIsCarriedOut)
{
    const Row rows[] = {
        { "cancel", "", ui::DeviceProfile::phone(1), Answer::Cancel },
        { "mail on a phone", "", ui::DeviceProfile::phone(2), Answer::MailSent, "help@lumentra.example" },
        { "mail on a tablet", "israelsailing.epub", ui::DeviceProfile::pad(1), Answer::MailSent,
            "help@lumentra.example" },
        { "mail without the book", "", ui::DeviceProfile::phone(1), Answer::MailWithoutBook, "help@lumentra.example" },
        { "no mail", "", ui::DeviceProfile::pad(2), Answer::MailUnavailable },
        { "a file in the outbox's place", "", ui::DeviceProfile::phone(1), Answer::OutboxInTheWay },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string path = *row.book ? test::corpusBook(row.book) : "";
        if (path.empty()) path = test::sampleBookPath();
        ui::TestDriver driver(row.device);
        test::OpenBook book = test::openBook(path);
        ASSERT_TRUE(book.cache);
        deleteLastChapterFile(book);
        // Written for every row, not just the one that needs it, so that a true left by one row
        // cannot reach the next.
        ui::MailOutbox::setSendingDisabledForTesting(row.answer == Answer::MailUnavailable);
        setenv(EMBookViewController::kSupportAddressEnvironment, row.supportAddress, 1);
        // Whatever earlier rows left at the outbox's path is cleared first, directory or not;
        // otherwise the plain file could not be written there.
        if (row.answer == Answer::OutboxInTheWay) {
            fs::remove_all(ui::MailOutbox::path());
            test::writeFile(ui::MailOutbox::path(), "the user's own file");
        }

        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        // The loader meets the missing file on its own thread.
        ASSERT_TRUE(driver.runUntil([&] { return driver.visibleAlert().has_value(); }, 300));
        // The alert can come up while pages are still being laid out. Settling here gives the
        // later steps a current chapter to put a mark on.
        ASSERT_TRUE(test::settle(driver, reader));
        std::string tag = row.name;
        std::replace(tag.begin(), tag.end(), ' ', '-');
        driver.snapshot(test::artifact("alert-" + tag));
        std::optional<ui::VisibleAlert> alert = driver.visibleAlert();
        EXPECT_EQ(alert->title, fnd::localizedString("STRING_ERROR"));
        EXPECT_EQ(alert->message, fnd::localizedString("STRING_ABRUPT_PARSING_TERMINATION"));
        EXPECT_EQ(alert->buttonTitles, (std::vector<std::string> { fnd::localizedString("STRING_CANCELL"), "OK" }));

        // A second failure of the shown pager, and one of a pager the screen let go, raise nothing more.
        fnd::NotificationCenter::defaultCenter().post(PagerNotification::CriticalError, reader.pager().get());
        // This pager was never shown by the reader and is aborted before the notification is
        // posted in its name, so it stands in for a late failure of a replaced pager. The shared
        // pointer keeps it alive while the notification is handled.
        std::shared_ptr<epubPager> aborted = epubPager::initWithBook(
            book.book, book.cache->contents(), txt::Font::create("CharterC", 16), { 0, 0, 100, 100 });
        aborted->abort();
        fnd::NotificationCenter::defaultCenter().post(PagerNotification::CriticalError, aborted.get());
        driver.runPending();

        const DIZIdaChapterRef shown = reader.pager()->currentChapter();
        ASSERT_TRUE(shown);
        // A fresh mark makes the notes dirty, which gives the Cancel case something to lose: the
        // flag still being set after closing shows that nothing was saved.
        reader.addMark(epubBookmark::initWithChapter(*shown, 0, fnd::Date::now()));
        ASSERT_TRUE(book.cache->notes()->dirty());

        switch (row.answer) {
        case Answer::Cancel:
            ASSERT_TRUE(driver.pressAlertButton(fnd::localizedString("STRING_CANCELL")));
            driver.advance(1);
            EXPECT_EQ(reading.owner->closeBookCalls, 1);
            EXPECT_TRUE(book.cache->notes()->dirty()) << "Cancel closes without saving the marks";
            break;
        // With sending disabled, OK neither closes the book nor presents a composer; the reader
        // stays on top of the navigation stack.
        case Answer::MailUnavailable:
            ASSERT_TRUE(driver.pressAlertButton("OK"));
            driver.advance(1);
            EXPECT_EQ(reading.owner->closeBookCalls, 0);
            EXPECT_EQ(reader.modalViewController(), nullptr);
            EXPECT_EQ(reading.navigation->topViewController(), &reader);
            break;
        case Answer::OutboxInTheWay: {
            ASSERT_TRUE(driver.pressAlertButton("OK"));
            driver.advance(1);
            const std::optional<ui::VisibleAlert> told = driver.visibleAlert();
            ASSERT_TRUE(told) << "the reader is told that the mail cannot be written";
            // The wording of the alert is left open, but it must name the path, so that the user
            // can find the file that is in the way.
            EXPECT_NE(told->message.find(ui::MailOutbox::path()), std::string::npos) << told->message;
            driver.snapshot(test::artifact("alert-" + tag + "-told"));
            ASSERT_TRUE(driver.pressAlertButton("OK"));
            driver.advance(1);
            EXPECT_EQ(reading.owner->closeBookCalls, 0);
            EXPECT_EQ(reading.navigation->topViewController(), &reader);
            // The user's file must come through the failed attempt unchanged. It is removed
            // afterwards, so that later tests find the path free.
            EXPECT_EQ(test::readFile(ui::MailOutbox::path()), "the user's own file");
            fs::remove(ui::MailOutbox::path());
            break;
        }
        case Answer::MailSent:
        case Answer::MailWithoutBook: {
            const bool withoutBook = row.answer == Answer::MailWithoutBook;
            if (withoutBook) {
                // The file goes after the reader has opened the book and before OK is pressed, so
                // it is missing just when the mail is put together.
                ASSERT_TRUE(fs::remove(book.book->filePath()));
            }
            ASSERT_TRUE(driver.pressAlertButton("OK"));
            driver.advance(1);
            // Holding a share of the composer keeps it alive after sending has closed the reader;
            // sentFile() is read from it later.
            auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(reader.modalViewController());
            ASSERT_TRUE(composer);
            if (withoutBook) {
                const std::optional<ui::VisibleAlert> told = driver.visibleAlert();
                ASSERT_TRUE(told) << "the reader is told that the mail goes without the book";
                EXPECT_EQ(told->message, fnd::localizedString("STRING_MAIL_WITHOUT_BOOK"));
                driver.snapshot(test::artifact("alert-" + tag + "-told"));
                ASSERT_TRUE(driver.pressAlertButton("OK"));
                driver.advance(1);
                // Dismissing the notice must not take the composer with it: the same object has to
                // be presented still, ready for Send.
                EXPECT_EQ(reader.modalViewController(), composer) << "the mail stays to be sent";
            }
            driver.snapshot(test::artifact("composer-" + tag));
            EXPECT_FALSE(driver.visibleAlert()) << "one alert only";
            ASSERT_TRUE(driver.pressButton("Send"));
            driver.advance(1);
            EXPECT_EQ(reading.owner->closeBookCalls, 1);
            // One controller left means the reader has been popped and the root alone remains.
            EXPECT_EQ(reading.navigation->viewControllers().size(), 1u);
            ASSERT_FALSE(composer->sentFile().empty());
            // Python's own parser reads the message, so the check does not lean on the code that
            // wrote it. The script prints the subject, the recipient, three body tests on one
            // line, one line per attachment and last the number of parsing defects.
            const std::string parsed = test::plistPython(
                "import email, email.policy\n"
                "m = email.message_from_bytes(open(path, 'rb').read(), policy=email.policy.default)\n"
                "print(m['Subject']); print(m['To'])\n"
                "body = m.get_body(('plain',)).get_content()\n"
                "print('App Version 1' in body, 'iOS Version' in body, body.startswith('Не могу прочитать'))\n"
                "for a in m.iter_attachments(): print(a.get_content_type(), len(a.get_content()))\n"
                "print(len(m.defects))",
                composer->sentFile());
            // For a book of 12345 bytes the line is "application/epub+zip 12345", so a cut or
            // wrongly encoded attachment shows as another length. The size is asked for in the
            // second branch alone, because file_size throws for a file that does not exist.
            const std::string attachment
                = withoutBook ? "" : "application/epub+zip " + std::to_string(fs::file_size(path)) + "\n";
            // Compared as a whole: the double space in the subject counts, an extra attachment
            // would add a line, and the closing 0 demands a message without defects.
            const std::string expected = std::string("Разработчикам  Lumentra!\n") + row.supportAddress + "\n"
                + "True True True\n" + attachment + "0\n";
            EXPECT_EQ(parsed, expected);
            break;
        }
        }
        // Reached by all rows, so an alert queued by the two extra notifications would come to
        // light here once the first had been answered.
        EXPECT_FALSE(driver.visibleAlert()) << "one alert only";
    }
}

// Covers three states of the variable: unset, set to an address, and set but empty, which gives
// the same empty answer as unset. It is cleared at the start because the surrounding shell may
// have set it.
TEST_F(ReaderFailureTest, TheSupportAddressComesFromTheEnvironmentAndTheBuildShipsNone)
{
    unsetenv(EMBookViewController::kSupportAddressEnvironment);
    EXPECT_EQ(EMBookViewController::supportAddress(), "");
    setenv(EMBookViewController::kSupportAddressEnvironment, "help@example.org", 1);
    EXPECT_EQ(EMBookViewController::supportAddress(), "help@example.org");
    setenv(EMBookViewController::kSupportAddressEnvironment, "", 1);
    EXPECT_EQ(EMBookViewController::supportAddress(), "");
    unsetenv(EMBookViewController::kSupportAddressEnvironment);
}

} // namespace
} // namespace lumentra
