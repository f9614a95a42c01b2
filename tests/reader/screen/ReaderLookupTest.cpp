// Translation and the dictionary from the reading screen, against the loopback service, on phone and tablet: a
// passage chosen from the text menu, the direction sheet ("Отмена" sends nothing, a choice sends the passage with
// its direction), the answer shown as footnotes are (an overlay on the phone, a popover on the tablet) and closed
// by a touch outside; the dictionary as a modal screen (phone) or a popover placed by the selection (tablet),
// closed by Done and (tablet) by a touch outside; and a passage shared from the text menu, handed to the sharer.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReaderScreenSupport.h"
#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "reader/dictionary/epubWiktionaryController.h"
#include "reader/dictionary/epubWiktionaryRequest.h"
#include "reader/dictionary/epubWiktionaryView.h"
#include "reader/footnotes/epubFootnoteController.h"
#include "reader/footnotes/epubFullscreeenFootnote.h"
#include "reader/translation/QVTranslator.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "share/book/BookShareElement.h"
#include "share/book/BookSharer.h"
#include "share/core/RecordingPresenter.h"
#include "support/TestSupport.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationBar.h"
#include "ui/presentation/PopoverController.h"
#include "ui/textinput/TextView.h"
#include "util/json/yajl/YAJL.h"

namespace lumentra {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// GoogleTest builds a new fixture object for each test, so the peer member is constructed before
// SetUp asks it for its port, and the requests one test makes are not counted in the next.
class ReaderLookupTest : public test::ReaderTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, and TearDown runs in the opposite order: this class
        // undoes its own settings before the base takes its part down.
        test::ReaderTest::SetUp();
        // The tests press buttons by literal titles such as "Done" and compare others with
        // localizedString, so the language has to be fixed whatever the machine's own is.
        fnd::Bundle::main().setLanguage("en");
        // The translator's variable holds host and port without a scheme, while the dictionary's
        // holds a URL as the peer gives it. The last argument 1 replaces a value already in the
        // environment, and setenv copies the string, so the temporary may go.
        setenv(QVTranslator::kHostEnvironment, ("127.0.0.1:" + std::to_string(peer.port())).c_str(), 1);
        setenv(epubWiktionaryRequest::kAddressEnvironment, peer.url("").c_str(), 1);
    }
    void TearDown() override
    {
        // A test may have unset these already; unsetting a missing variable succeeds and changes
        // nothing.
        unsetenv(QVTranslator::kHostEnvironment);
        unsetenv(epubWiktionaryRequest::kAddressEnvironment);
        // The translator is one shared object, so the short timeout set by the test of a stalled
        // answer would otherwise stay in force for later tests.
        QVTranslator::translator().setTimeoutInterval(QVTranslator::kDefaultTimeout);
        fnd::Bundle::main().setLanguage("");
        test::ReaderTest::TearDown();
    }

    // Asks the peer directly, waiting for the reply. A request without data gives "", the same as
    // an empty body; the tests use it both to read the peer's record and to switch its mode.
    std::string get(const std::string& path) const
    {
        fnd::Error error;
        auto data = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url(path)), nullptr, &error);
        return data ? std::string(data->begin(), data->end()) : std::string();
    }
    // The query pairs of the translation requests so far.
    std::vector<Pairs> translations() const
    {
        // Keeps the peer's order of requests and, within each, the order of the pairs. Comparing a
        // whole Pairs value therefore checks names, decoded values and their sequence at once.
        std::vector<Pairs> out;
        // Text that does not parse leaves the optional empty and the result is an empty list, so a
        // caller's check on the count fails instead of the parsing.
        const std::optional<fnd::Value> list = yajl_JSON(fnd::Value(get("/requests")));
        for (const fnd::Value& item : list ? list->asArray() : fnd::Array()) {
            // The peer records requests on other paths too; only those on the translator's path
            // are counted.
            if (item.get("path").asString() != QVTranslator::kPath) continue;
            out.emplace_back();
            for (const fnd::Value& pair : item.get("pairs").asArray())
                out.back().emplace_back(pair.at(0).asString(), pair.at(1).asString());
        }
        return out;
    }
    // The translation shown over the book (phone) or in the screen's footnote popover (tablet); "" when none.
    static std::string shownTranslation(const EMBookViewController& reader)
    {
        // An overlay may still be among the subviews after it was closed, so its isShown decides
        // and not its presence.
        for (const auto& subview : reader.bookView()->subviews())
            if (auto* overlay = dynamic_cast<epubFullscreeenFootnote*>(subview.get()); overlay && overlay->isShown())
                return overlay->textView()->text();
        // otherPopovers may hold other kinds of content; the cast passes over them and takes the
        // first one that is a footnote controller.
        for (const auto& popover : reader.otherPopovers())
            if (auto* note = dynamic_cast<epubFootnoteController*>(popover->contentViewController().get()))
                return note->textContainer()->text();
        return "";
    }
    // Finds a word by long presses down the middle of the page and opens the text menu on it.
    static bool selectAWord(ui::TestDriver& driver, EMBookViewController& reader)
    {
        // A null target view gives window coordinates, which are what the driver's touches take.
        const gfx::Rect frame = reader.bookView()->convertRectToView(reader.bookView()->bounds(), nullptr);
        // Steps of 23 move the press to another height each time, so a gap between lines or a
        // picture costs one try. With a frame from 0 to 480 the presses would fall at 120, 143,
        // 166 and so on up to 396.
        for (double y = frame.minY() + 120; y < frame.maxY() - 80; y += 23) {
            driver.longPress({ frame.midX(), y });
            driver.advance(0.3);
            // Both are needed: a menu without selected text would give the callers an empty
            // passage.
            if (driver.visibleMenu() && !reader.bookView()->selectedText().empty()) return true;
            // A tap near the foot of the page clears what the failed press may have left before
            // the next one.
            driver.tap({ frame.midX(), frame.maxY() - 30 });
            driver.advance(0.5);
        }
        // No press selected anything. Callers assert on the result, since without a selection the
        // menu items they press next are not there.
        return false;
    }

    test::HttpPeer peer { "reading_tools_peer.py" };
};

const ui::DeviceProfile kProfiles[] = { ui::DeviceProfile::phone(1), ui::DeviceProfile::pad(1) };

TEST_F(ReaderLookupTest, APassageFromTheTextMenuIsTranslatedInTheChosenDirection)
{
    // The driver, book and reader are made anew for each device, but the peer is the fixture's and
    // serves both turns.
    for (const ui::DeviceProfile& profile : kProfiles) {
        const bool pad = profile.idiom == ui::UserInterfaceIdiom::Pad;
        SCOPED_TRACE(pad ? "tablet" : "phone");
        ui::TestDriver driver(profile);
        test::OpenBook book = test::openBook(test::sampleBookPath());
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        // The peer's record goes on growing over the loop, so the tablet's turn starts with the
        // phone's request already in it. Counts are compared with this number and not with zero.
        const size_t before = translations().size();

        ASSERT_TRUE(selectAWord(driver, reader));
        // Read before the menu item is pressed, so that the expected text does not depend on the
        // selection outliving the menu.
        const std::string passage = fnd::toUtf8(reader.bookView()->selectedText());
        ASSERT_TRUE(driver.pressMenuItem(fnd::localizedString("TRANSLATE")));
        const auto sheet = driver.visibleActionSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title, fnd::localizedString("Translate"));
        // The cancel title is a literal, the same Russian word although the language is "en"; the
        // two directions are localized. The order counts as well, as the whole vectors are
        // compared.
        EXPECT_EQ(sheet->buttonTitles,
            (std::vector<std::string> { "Отмена", fnd::localizedString("RU_EN"), fnd::localizedString("EN_RU") }));
        // The waiting passage is static state of the class, not of this reader. It must be there
        // while the sheet is up and gone after a choice or a cancel, or it would carry over into
        // another screen.
        EXPECT_TRUE(EMBookViewController::hasPassageToTranslate());
        EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/translate-sheet-" + (pad ? "pad" : "phone") + ".png"));

        ASSERT_TRUE(driver.pressActionSheetButton(fnd::localizedString("RU_EN")));
        driver.advance(1);
        EXPECT_FALSE(driver.visibleActionSheet());
        EXPECT_FALSE(EMBookViewController::hasPassageToTranslate());
        const std::vector<Pairs> sent = translations();
        // Asserted, because back() on the next comparison needs at least one element; the exact
        // count also shows that the choice sent a single request.
        ASSERT_EQ(sent.size(), before + 1);
        const Pairs expected { { "appId", QVTranslator::kAppId }, { "text", passage }, { "from", "ru" },
            { "to", "en" } };
        EXPECT_EQ(sent.back(), expected);
        // The peer's answer starts with the direction it was asked for, so this checks that the
        // text shown came from the reply and not from the passage itself.
        EXPECT_EQ(shownTranslation(reader), "[ru>en] " + passage);
        if (pad) {
            // front() is used right below, so an empty list has to stop the test here.
            ASSERT_EQ(reader.otherPopovers().size(), 1u);
            const ui::PopoverController& popover = *reader.otherPopovers().front();
            EXPECT_TRUE(popover.isPopoverVisible());
            // Anchored below the root view, the popover stands over its bottom edge pointing down.
            EXPECT_EQ(popover.popoverArrowDirection(), uint32_t(ui::PopoverArrowDirectionDown));
            EXPECT_EQ(popover.popoverContentSize(),
                static_cast<epubFootnoteController*>(popover.contentViewController().get())->contentSize());
        }
        EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/translate-answer-" + (pad ? "pad" : "phone") + ".png"));

        // A touch outside closes the answer.
        driver.tap({ 6, 30 });
        // The popover leaves the reader's list only after its closing has run, hence the wait
        // before both checks.
        driver.advance(1);
        EXPECT_EQ(shownTranslation(reader), "");
        EXPECT_TRUE(reader.otherPopovers().empty());
    }
}

TEST_F(ReaderLookupTest, APassageSharedFromTheTextMenuReachesTheSharerWithTheBook)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    // The recorder takes the place of the real presenter and keeps each element and view handed to
    // it. It must be set before the menu item is pressed; the shared pointer keeps it readable
    // afterwards.
    auto recording = std::make_shared<test::RecordingPresenter>();
    reader.sharer().setPresenter(recording);

    ASSERT_TRUE(selectAWord(driver, reader));
    const std::u16string passage = reader.bookView()->selectedText();
    ASSERT_TRUE(driver.pressMenuItem(fnd::localizedString("STRING_SHARE")));
    ASSERT_EQ(recording->elements.size(), 1u);
    // The sharer gets the UTF-16 text as selected, so it is compared without the conversion to
    // UTF-8 that the translation tests make.
    EXPECT_EQ(recording->elements[0]->selectedText(), passage);
    EXPECT_EQ(recording->elements[0]->selectedBook(), book.book);
    // The presenter is given the book view as the view to present from.
    EXPECT_EQ(recording->views[0], reader.bookView().get());
}

TEST_F(ReaderLookupTest, CancelOrATouchOutsideTheSheetSendsNothing)
{
    for (const ui::DeviceProfile& profile : kProfiles) {
        const bool pad = profile.idiom == ui::UserInterfaceIdiom::Pad;
        SCOPED_TRACE(pad ? "tablet" : "phone");
        ui::TestDriver driver(profile);
        test::OpenBook book = test::openBook(test::sampleBookPath());
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        const size_t before = translations().size();

        // The characters are those with a meaning in a query string: "&" parts pairs, "#" starts a
        // fragment, "+" reads as a space and "%" opens an escape, while "да" takes several bytes
        // in UTF-8. Calling translateString directly skips the selection, so the text can be
        // chosen freely.
        reader.translateString(u"AT&T #1 + 100% да");
        ASSERT_TRUE(driver.pressActionSheetButton("Отмена"));
        EXPECT_FALSE(EMBookViewController::hasPassageToTranslate());
        if (pad) {
            // On the tablet the sheet also closes by a touch outside it, choosing nothing.
            reader.translateString(u"again");
            driver.tap({ 20, 60 });
            EXPECT_FALSE(driver.visibleActionSheet());
            EXPECT_FALSE(EMBookViewController::hasPassageToTranslate());
        }
        // Time passes before the count is taken, so that a request sent late would still be seen.
        driver.advance(1);
        EXPECT_EQ(translations().size(), before);
        EXPECT_EQ(shownTranslation(reader), "");

        // The passage arrives whole through urllib.parse, in the other direction too.
        reader.translateString(u"AT&T #1 + 100% да");
        ASSERT_TRUE(driver.pressActionSheetButton(fnd::localizedString("EN_RU")));
        driver.advance(1);
        ASSERT_EQ(translations().size(), before + 1);
        // EN_RU must swap both "from" and "to" compared with the first test.
        const Pairs expected { { "appId", QVTranslator::kAppId }, { "text", "AT&T #1 + 100% да" }, { "from", "en" },
            { "to", "ru" } };
        EXPECT_EQ(translations().back(), expected);
        driver.tap({ 6, 30 });
        driver.advance(1);
        EXPECT_EQ(shownTranslation(reader), "");
    }
}

TEST_F(ReaderLookupTest, TheAnswerShowsWithoutItsTagsAndSilenceShowsTheErrorText)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));

    get("/mode?translate=tagged");
    reader.translateString(u"hello");
    ASSERT_TRUE(driver.pressActionSheetButton(fnd::localizedString("EN_RU")));
    driver.advance(1);
    // The tags are gone, but the entity "&amp;" stays as it was received: tags are stripped and
    // entities are not decoded.
    EXPECT_EQ(shownTranslation(reader), "Привет, мир &amp; всё");
    EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/translate-tagged-answer@2x.png"));
    driver.tap({ 6, 30 });
    driver.advance(1);

    get("/mode?translate=stall");
    // Shorter than the one second advanced below, so the request has given up by the time the text
    // is read.
    QVTranslator::translator().setTimeoutInterval(0.3);
    reader.translateString(u"hello");
    ASSERT_TRUE(driver.pressActionSheetButton(fnd::localizedString("EN_RU")));
    driver.advance(1);
    EXPECT_EQ(shownTranslation(reader), fnd::localizedString("TRANSLATE_ERROR"));
    driver.tap({ 6, 30 });
    // Read straight after the tap without advancing: on the phone the overlay must count as not
    // shown at once.
    EXPECT_EQ(shownTranslation(reader), "");
}

// The shipped build names neither service: Translate says at once that translation is not set up, without a
// direction sheet, and the dictionary says the same of itself; neither sends anything.
TEST_F(ReaderLookupTest, WithoutServicesTranslateAndTheDictionarySayTheyAreNotSetUp)
{
    for (const ui::DeviceProfile& profile : kProfiles) {
        const bool pad = profile.idiom == ui::UserInterfaceIdiom::Pad;
        SCOPED_TRACE(pad ? "tablet" : "phone");
        // SetUp has set both variables, and this test needs them absent. They are read after this
        // point, so the order before opening the book matters.
        unsetenv(QVTranslator::kHostEnvironment);
        unsetenv(epubWiktionaryRequest::kAddressEnvironment);
        ui::TestDriver driver(profile);
        test::OpenBook book = test::openBook(test::sampleBookPath());
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        // The raw text of the list is kept instead of a count, so a request on any path, the
        // dictionary's included, would make the final comparison fail.
        const std::string before = get("/requests");

        ASSERT_TRUE(selectAWord(driver, reader));
        ASSERT_TRUE(driver.pressMenuItem(fnd::localizedString("TRANSLATE")));
        // No direction is chosen here: the message has to appear from the menu item alone.
        driver.advance(1);
        EXPECT_FALSE(driver.visibleActionSheet());
        EXPECT_FALSE(EMBookViewController::hasPassageToTranslate());
        EXPECT_EQ(shownTranslation(reader), fnd::localizedString("TRANSLATE_NOT_SET_UP"));
        EXPECT_TRUE(
            driver.snapshot(test::artifactsDir() + "/translate-not-set-up-" + (pad ? "pad" : "phone") + ".png"));
        driver.tap({ 6, 30 });
        driver.advance(1);
        EXPECT_EQ(shownTranslation(reader), "");

        reader.searchDictionaryForText(u"three", { 300, 500, 80, 20 }, { 300, 520, 80, 20 });
        driver.advance(1);
        // The same navigation controller sits in a popover on the tablet and is modal on the
        // phone. A missing popover gives null, which the cast passes on, so the assertion below
        // fails cleanly.
        ui::ViewController* shown = pad
            ? (reader.dictionaryPopover() ? reader.dictionaryPopover()->contentViewController().get() : nullptr)
            : reader.modalViewController().get();
        auto* navigation = dynamic_cast<ui::NavigationController*>(shown);
        ASSERT_TRUE(navigation);
        auto* dictionary = dynamic_cast<epubWiktionaryController*>(navigation->topViewController());
        ASSERT_TRUE(dictionary);
        // Without an address the request must still reach its complete state, or the view would
        // wait for an answer that is not coming.
        ASSERT_TRUE(dictionary->request() && dictionary->request()->requestComplete());
        EXPECT_EQ(dictionary->wiktionaryView()->message().text(), fnd::localizedString("STRING_DICTIONARY_NOT_SET_UP"));
        EXPECT_TRUE(
            driver.snapshot(test::artifactsDir() + "/dictionary-not-set-up-" + (pad ? "pad" : "phone") + ".png"));
        EXPECT_EQ(get("/requests"), before) << "nothing is sent without a configured service";
    }
}

TEST_F(ReaderLookupTest, ThePhoneDictionaryIsAModalScreenThatDoneCloses)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));

    reader.searchDictionaryForText(u"Three", { 10, 100, 50, 20 }, { 10, 120, 50, 20 });
    driver.advance(1);
    auto* navigation = dynamic_cast<ui::NavigationController*>(reader.modalViewController().get());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->navigationBar().barStyle(), ui::BarStyle::Black);
    auto* dictionary = dynamic_cast<epubWiktionaryController*>(navigation->topViewController());
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->title(), fnd::localizedString("STRING_DICTIONARY"));
    // The condition tests the request pointer first because the controller may not have made its
    // request yet.
    ASSERT_TRUE(driver.runUntil([&] { return dictionary->request() && dictionary->request()->requestComplete(); }));
    driver.advance(0.5);
    EXPECT_TRUE(dictionary->pagesSwitch());
    EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/dictionary-phone-modal.png"));
    ASSERT_TRUE(driver.pressButton("Done"));
    driver.advance(1);
    EXPECT_EQ(reader.modalViewController(), nullptr);
}

TEST_F(ReaderLookupTest, TheTabletDictionaryIsAPopoverPlacedByTheSelection)
{
    // The first and last rectangles of a selection, with the arrow expected for them. An arrow
    // pointing down means the popover stands above the selection.
    struct Row {
        const char* name;
        gfx::Rect top, bottom;
        uint32_t arrow;
    };
    // The popover is 320 high. A selection from 500 leaves room above it; one from 100 to 140 has
    // room only below. One from 200 to 920 has room on neither side, and there the arrow is still
    // expected to point up.
    const Row rows[] = {
        { "room above", { 300, 500, 80, 20 }, { 300, 520, 80, 20 }, ui::PopoverArrowDirectionDown },
        { "room below", { 300, 100, 80, 20 }, { 300, 120, 80, 20 }, ui::PopoverArrowDirectionUp },
        { "no room either way", { 300, 200, 80, 20 }, { 300, 900, 80, 20 }, ui::PopoverArrowDirectionUp },
    };
    ui::TestDriver driver(ui::DeviceProfile::pad(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reader.searchDictionaryForText(u"three", row.top, row.bottom);
        driver.advance(1);
        ASSERT_TRUE(reader.dictionaryPopover());
        // A weak pointer, so that the test itself does not keep the popover alive and the last
        // check can tell whether the reader let it go.
        std::weak_ptr<ui::PopoverController> shown = reader.dictionaryPopover();
        // Valid only until the popover is closed further down; after that only the weak pointer
        // may be asked.
        ui::PopoverController& popover = *reader.dictionaryPopover();
        EXPECT_TRUE(popover.isPopoverVisible());
        EXPECT_EQ(popover.popoverContentSize(), gfx::Size(320, 320));
        EXPECT_EQ(popover.popoverArrowDirection(), row.arrow);
        EXPECT_EQ(reader.modalViewController(), nullptr);
        auto* navigation = dynamic_cast<ui::NavigationController*>(popover.contentViewController().get());
        ASSERT_TRUE(navigation);
        auto* dictionary = dynamic_cast<epubWiktionaryController*>(navigation->topViewController());
        ASSERT_TRUE(dictionary);
        ASSERT_TRUE(driver.runUntil([&] { return dictionary->request() && dictionary->request()->requestComplete(); }));
        driver.advance(0.5);
        if (row.arrow == ui::PopoverArrowDirectionDown) {
            EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/dictionary-pad-popover.png"));
        }
        // Of the two rows with the arrow up, only "room below" has its bottom under 500 (120
        // against 900), so that row is closed with Done. The other two are closed by a touch
        // outside.
        if (row.arrow == ui::PopoverArrowDirectionUp && row.bottom.y() < 500) {
            // Done hides it.
            ASSERT_TRUE(driver.pressButton("Done"));
        } else {
            // So does a touch outside.
            driver.tap({ 20, 1000 });
        }
        driver.advance(1);
        EXPECT_EQ(reader.dictionaryPopover(), nullptr);
        // Released once gone.
        EXPECT_TRUE(shown.expired());
    }
}

} // namespace
} // namespace lumentra
