// The feedback form as the user meets it: typed on the test driver, a book picked on the grid shelf, sent to a
// loopback server that reads the form with Python's email package, and each kind of reply.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/pager/epubPager.h"
#include "foundation/FileManager.h"
#include "library/grid/GVGridView.h"
#include "library/grid/GVGridViewCell.h"
#include "library/service/LibraryTestSupport.h"
#include "library/shelf/BookPickBar.h"
#include "library/shelf/GridController.h"
#include "library/shelf/TableBookshelfController.h"
#include "peers/HttpPeer.h"
#include "reader/screen/EMBookViewController.h"
#include "shell/feedback/FeedbackController.h"
#include "shell/launch/ShelfRoot.h"
#include "shell/screens/AppShellScreens.h"
#include "shell/settings/SettingsController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/TableView.h"
#include "ui/testing/TestDriver.h"
#include "ui/textinput/TextField.h"
#include "ui/textinput/TextView.h"
#include "util/codec/YAJL_PXBase64.h"
#include "util/json/yajl/YAJL.h"
#include "util/net/NetworkIndicator.h"

namespace lumentra {
namespace {

// The first view under `root` (itself included) that `matches`.
ui::View* findView(ui::View& root, const std::function<bool(ui::View&)>& matches)
{
    // Depth first, parents before children, and subviews in their stored order; a null result
    // means no view in the tree matched.
    if (matches(root)) return &root;
    for (const auto& subview : root.subviews())
        if (ui::View* found = findView(*subview, matches)) return found;
    return nullptr;
}

// One device to run the form on: tablet or phone, pixels per point, and the orientation it starts
// in.
struct Profile {
    bool pad;
    double scale;
    ui::InterfaceOrientation orientation = ui::InterfaceOrientation::Portrait;
};

// Puts a shelf on a simulated device, with the publisher's address pointing at a local peer that
// records what the form posts. Tests act through taps and typed text, then look at the
// controllers, the alerts and the peer's record. startShelf has to come first, since grid,
// navigation and library are empty until then.
class FeedbackFormTest : public test::LibraryTest, public ::testing::WithParamInterface<Profile> {
protected:
    void SetUp() override
    {
        test::LibraryTest::SetUp();
        setenv("LUMENTRA_PUBLISHER_ADDRESS", peer.url("").c_str(), 1);
        const Profile p = GetParam();
        driver = std::make_unique<ui::TestDriver>(
            p.pad ? ui::DeviceProfile::pad(p.scale, p.orientation) : ui::DeviceProfile::phone(p.scale, p.orientation));
        ShellScreens::install(std::make_shared<AppShellScreens>());
    }
    void TearDown() override
    {
        // An exchange still under way would answer into controllers that are being taken down, so
        // it is given up to 30 seconds to end.
        EXPECT_TRUE(driver->runUntil([] { return NetworkIndicator::count() == 0; }, 30));
        ShellScreens::install(nullptr);
        // The screens are let go before the driver that shows them. The library goes last, with
        // the fixture, because the shelves were built on a reference to it.
        driver->window().setRootViewController(nullptr);
        navigation.reset();
        grid.reset();
        root.reset();
        driver.reset();
        unsetenv("LUMENTRA_PUBLISHER_ADDRESS");
        test::LibraryTest::TearDown();
    }
    bool pad() const { return GetParam().pad; }
    std::string snapshotPath(const std::string& what) const
    {
        const bool landscape = GetParam().orientation != ui::InterfaceOrientation::Portrait;
        return test::artifactsDir() + "/shell-feedback-" + what + (pad() ? "-tablet" : "-phone")
            + (landscape ? "-landscape@" : "@") + std::to_string(int(GetParam().scale)) + ".png";
    }
    // The grid shelf over the books named, each a copy of `file`; with `underSwitch`, as the application roots it,
    // the list beside it.
    void startShelf(const std::vector<std::string>& names, const std::filesystem::path& file, bool underSwitch = false)
    {
        fnd::Value records = fnd::Value::array();
        for (size_t i = 0; i < names.size(); ++i) {
            fnd::Value record = fnd::Value::dictionary();
            record.set("id", "b" + std::to_string(i));
            record.set("name", names[i]);
            // The file is named by position, not by title, so the third book is stored as book2
            // with the extension of `file`. The copy below has to use the same name for the record
            // to find it.
            record.set("filename", "book" + std::to_string(i) + file.extension().string());
            // The extension comes with its dot, which the format must not have: \".epub\" becomes
            // \"epub\".
            record.set("format", file.extension().string().substr(1));
            record.set("broken", fnd::Value::boolean(false));
            record.set("cover_path", "");
            record.set("author", "Someone");
            records.append(record);
            copyFile(file, caches() + "/book" + std::to_string(i) + file.extension().string());
        }
        // The copies, the list and the merged mark are all in place before the manager is created,
        // so that it starts from them.
        ASSERT_TRUE(fnd::writePropertyListFile(libraryFile(), records, fnd::PropertyListFormat::XML));
        markBundleMerged();
        library = BooksManager::create();
        // ShelfRoot makes its own grid and navigation, and the fixture only shares them. In the
        // other branch `root` stays null, so only tests that pass `underSwitch` may use it.
        if (underSwitch) {
            root = std::make_unique<app::ShelfRoot>(*library);
            grid = root->gridShelf();
            navigation = root->navigation();
        } else {
            grid = std::make_shared<GridController>(*library);
            navigation = std::make_shared<ui::NavigationController>(grid);
        }
        driver->window().setRootViewController(navigation);
        driver->runPending();
        // Lets a second of the driver's time pass, so that the tests start from a settled screen.
        driver->advance(1);
    }
    // The form on top: presented over the shelf or the hub, or pushed over the hub on a tablet.
    FeedbackController* form() { return onTop<FeedbackController>(); }
    // The topmost controller of that class, along the presented screens and the navigation stacks' tops.
    template <class Controller> Controller* onTop()
    {
        Controller* found = nullptr;
        ui::ViewController* c = navigation.get();
        while (c) {
            // Overwritten by each later match, so the one nearest the top wins when the class
            // appears more than once on the way.
            if (auto* f = dynamic_cast<Controller*>(c)) found = f;
            // Looked at before the navigation stack, because a presented screen covers whatever
            // the stack shows.
            if (c->modalViewController()) {
                c = c->modalViewController().get();
            } else if (auto* nav = dynamic_cast<ui::NavigationController*>(c)) {
                c = nav->topViewController();
            } else {
                break;
            }
        }
        return found;
    }
    // Focuses the view by a tap at its centre and types into whatever then has the focus, as a
    // user would. The text is added to what the field already holds.
    void typeInto(ui::View& view, const std::string& text)
    {
        const gfx::Rect rect = view.convertRectToView(view.bounds(), nullptr);
        driver->tap({ rect.midX(), rect.midY() });
        ASSERT_TRUE(driver->typeText(text));
    }
    // Types all fields in turn and ends the editing, so that the form is at rest for the next
    // step. An empty message leaves its field untapped.
    void fill(const std::string& name, const std::string& email, const std::string& message)
    {
        FeedbackController* f = form();
        ASSERT_NE(f, nullptr);
        typeInto(f->nameText(), name);
        typeInto(f->emailText(), email);
        if (!message.empty()) typeInto(f->textText(), message);
        f->stopEditing();
        driver->advance(1);
    }
    // True means that the button was found and the network went quiet within 30 seconds, not that
    // the message was accepted; the alert and the peer's record tell that.
    bool send()
    {
        if (!driver->pressButton(fnd::localizedString("FEEDBACK_SEND"))) return false;
        return driver->runUntil([] { return NetworkIndicator::count() == 0; }, 30);
    }
    // The forms that reached the peer, oldest first, as parsed JSON. It is an empty array when
    // there is no body or it cannot be parsed.
    fnd::Value received()
    {
        std::optional<fnd::Data> body
            = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url("/received")), nullptr, nullptr);
        return body ? yajl_JSON(fnd::Value::data(*body)).value_or(fnd::Value::array()) : fnd::Value::array();
    }
    // Tells the peer how to answer the next form. It has to come before send(), and it blocks
    // until the peer has replied.
    void ask(const std::string& pathAndQuery)
    {
        fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url(pathAndQuery)), nullptr, nullptr);
    }

    test::HttpPeer peer { "shell_peer.py" };
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<BooksManager> library;
    std::shared_ptr<GridController> grid;
    std::shared_ptr<ui::NavigationController> navigation;
    std::unique_ptr<app::ShelfRoot> root;
};

// The light pixels drawn in the view's rectangle: white text on a dark bar.
int lightPixelsIn(ui::TestDriver& driver, ui::View& view)
{
    const gfx::Rect rect = view.convertRectToView(view.bounds(), nullptr);
    int light = 0;
    // Samples the middle of each point, hence the half, so the count does not grow with the
    // screen's scale: a view of 100 by 20 points gives 2000 samples. Only the first colour channel
    // is looked at, which is enough for white on dark.
    for (double y = rect.y() + 0.5; y < rect.maxY(); y += 1)
        for (double x = rect.x() + 0.5; x < rect.maxX(); x += 1) light += driver.pixelAt({ x, y })[0] > 200;
    return light;
}

TEST_P(FeedbackFormTest, ABookPickedOnTheShelfIsSentWithTheMessage)
{
    const std::vector<std::filesystem::path> books = test::corpusBooks("epub");
    if (books.empty()) GTEST_SKIP() << "the corpus of real books (../shared/corpus) is absent";
    const std::filesystem::path corpusBook = books.front();
    // Three copies of one book under different names, so the name and file name in the message
    // show which one was picked, while the attachment is the same for all.
    startShelf({ "First", "Second", "Picked" }, corpusBook);

    grid->openFeedback();
    driver->advance(1);
    ASSERT_NE(form(), nullptr);
    ASSERT_TRUE(driver->pressButton(fnd::localizedString("FEEDBACK_BOOK")));
    driver->advance(1);
    ASSERT_TRUE(grid->bookPickMode());
    GVGridViewCell* cell = grid->gridView()->cellForItemAtIndex(2);
    ASSERT_NE(cell, nullptr);
    // Cells have their own coordinates and the driver taps in the window's, so the rectangle is
    // converted first.
    const gfx::Rect cover = cell->convertRectToView(cell->bounds(), nullptr);
    driver->tap({ cover.midX(), cover.midY() });
    driver->advance(1);
    // Looked up again, because the form left the screen for the pick and came back after it.
    FeedbackController* picked = form();
    ASSERT_NE(picked, nullptr);
    ASSERT_NE(picked->book(), nullptr);
    EXPECT_EQ(picked->bookName().text(), "Picked");

    // The & and = would show up in the received text if the fields were joined and split at those
    // characters.
    fill("Ann Reader", "ann@example.org", "The second chapter & its notes = broken");
    ASSERT_TRUE(driver->snapshot(snapshotPath("book")));
    ask("/reply?kind=ok");
    ASSERT_TRUE(send());

    const fnd::Value posts = received();
    ASSERT_EQ(posts.count(), 1u);
    const fnd::Value post = posts.at(0);
    EXPECT_EQ(post.get("path").asString(), FeedbackController::kFeedbackPath);
    const fnd::Value fields = post.get("fields");
    EXPECT_EQ(fields.get("name").asString(), "Ann Reader");
    EXPECT_EQ(fields.get("email").asString(), "ann@example.org");
    // The book's line is added to the typed text after an empty line. It names the file as the
    // library stores it, book2 for the third record.
    EXPECT_EQ(fields.get("text").asString(),
        "The second chapter & its notes = broken\n\nBook name: Picked, Filename: book2.epub, Ready: 1, Broken: 0");
    EXPECT_EQ(fields.get("app_version").asString(),
        fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion").asString());
    EXPECT_EQ(fields.get("udid").asString().size(), 32u);
    EXPECT_FALSE(fields.get("device").asString().empty());
    EXPECT_FALSE(fields.get("os_version").asString().empty());
    // The peer hands the file back as base64, because its answer is JSON and cannot carry raw
    // bytes.
    const fnd::Value attach = post.get("files").get("attach");
    ASSERT_TRUE(attach.isDictionary());
    // Compared with the corpus file and not with the shelf's copy, so a fault in either the
    // copying or the sending would show.
    const std::optional<fnd::Data> original = fnd::FileManager::defaultManager().contentsAtPath(corpusBook.string());
    ASSERT_TRUE(original);
    EXPECT_EQ(YAJL_PXBase64::decodeString(attach.get("base64").asString()), original);
}

TEST_P(FeedbackFormTest, AnEmptyMessageIsRefusedAndAFormWithoutABookSendsNoFile)
{
    startShelf({ "Only" }, test::sourceDir() + "/resources/books/sample.epub");
    grid->openFeedback();
    driver->advance(1);
    fill("Ann", "ann@example.org", "");
    ASSERT_TRUE(driver->pressButton(fnd::localizedString("FEEDBACK_SEND")));
    const auto alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, fnd::localizedString("YOU_MUST_ENTER_FEEDBACK_TEXT"));
    ASSERT_TRUE(driver->pressAlertButton(fnd::localizedString("Ok")));
    // Both checks are needed: no exchange is running now, and none has reached the peer already.
    EXPECT_EQ(NetworkIndicator::count(), 0);
    EXPECT_EQ(received().count(), 0u);

    // Only the message is added; the name and address typed before the refusal are still in the
    // form.
    typeInto(form()->textText(), "No book this time");
    form()->stopEditing();
    ask("/reply?kind=ok");
    ASSERT_TRUE(send());
    const fnd::Value posts = received();
    ASSERT_EQ(posts.count(), 1u);
    EXPECT_EQ(posts.at(0).get("fields").get("text").asString(), "No book this time");
    EXPECT_EQ(posts.at(0).get("files").count(), 0u);
}

TEST_P(FeedbackFormTest, EachReplyShowsItsAlertAndOnlyAnAcceptedMessageIsCleared)
{
    startShelf({ "Only" }, test::sourceDir() + "/resources/books/sample.epub");
    struct Case {
        const char* name;
        std::string reply;
        int status;
        bool refused;
        std::string alertMessage;
        bool cleared;
    };
    // Send is pressed once per row on the same open form. A reply of 200 is not enough to clear
    // the message: a refused address and a body that is not JSON both leave it, the latter without
    // any alert.
    const Case cases[] = {
        { "accepted, in two pieces", "ok-split", 200, false, fnd::localizedString("Message was sent"), true },
        { "address refused", "email", 200, false, fnd::localizedString("Invalid email"), false },
        { "not JSON", "text", 200, false, "", false },
        { "server error", "ok", 500, false, fnd::localizedString("STRING_FEEDBACK_FAILED_DESC"), false },
        { "connection refused", "ok", 200, true, fnd::localizedString("STRING_FEEDBACK_FAILED_DESC"), false },
    };
    // A second form stays open meanwhile; it has nothing to do with the exchange.
    auto other = std::make_shared<FeedbackController>(nullptr, std::static_pointer_cast<BookPickingShelf>(grid));
    // Loads its view, so that it has a Send button that could be hidden by mistake.
    other->view();
    grid->openFeedback();
    driver->advance(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeedbackController* f = form();
        ASSERT_NE(f, nullptr);
        // Typing adds to the field, and only an accepted message is cleared, so a kept one would
        // otherwise run into the next.
        f->textText().setText("");
        typeInto(f->textText(), "Hello there");
        f->stopEditing();
        ask("/reply?kind=" + c.reply);
        // Sent in every round, as it also puts the status back to 200 after the server error's
        // 500.
        ask("/answer?code=" + std::to_string(c.status));
        // Points the form at a port nobody listens on, for this one send only. The peer's address
        // is put back right after it, for the next row.
        if (c.refused)
            setenv("LUMENTRA_PUBLISHER_ADDRESS",
                ("http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort())).c_str(), 1);
        ASSERT_TRUE(send());
        setenv("LUMENTRA_PUBLISHER_ADDRESS", peer.url("").c_str(), 1);
        driver->runPending();
        EXPECT_EQ(NetworkIndicator::count(), 0);
        const auto alert = driver->visibleAlert();
        if (c.alertMessage.empty()) {
            EXPECT_FALSE(alert);
        } else {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message, c.alertMessage);
            ASSERT_TRUE(driver->pressAlertButton(alert->buttonTitles.front()));
        }
        EXPECT_EQ(f->textText().text(), c.cleared ? "" : "Hello there");
        // Send must be available again after every outcome, so that the user can try once more.
        EXPECT_FALSE(f->sendFeedbackButton().isHidden());
        EXPECT_FALSE(other->sendFeedbackButton().isHidden());
    }
}

// The shipped build names no publisher address: Send cannot succeed later either, so it says that sending is not
// set up, and the message stays in the form and after closing it.
TEST_P(FeedbackFormTest, WithoutAPublisherAddressSendSaysSendingIsNotSetUpAndKeepsTheMessage)
{
    unsetenv("LUMENTRA_PUBLISHER_ADDRESS");
    // Without this the test would prove nothing if the bundle itself named an address.
    ASSERT_EQ(fnd::Bundle::main().configurationString("LumentraPublisherAddress", "LUMENTRA_PUBLISHER_ADDRESS"), "");
    startShelf({ "Only" }, test::sourceDir() + "/resources/books/sample.epub");
    grid->openFeedback();
    driver->advance(1);
    fill("Ann", "ann@example.org", "Kept for later");
    ASSERT_TRUE(driver->pressButton(fnd::localizedString("FEEDBACK_SEND")));
    driver->runPending();
    const auto alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, fnd::localizedString("STRING_FEEDBACK_NOT_SET_UP"));
    // The two texts have to differ, or the check above could not tell this case from a failed
    // exchange.
    EXPECT_NE(alert->message, fnd::localizedString("STRING_FEEDBACK_FAILED_DESC"));
    ASSERT_TRUE(driver->pressAlertButton(alert->buttonTitles.front()));
    EXPECT_EQ(NetworkIndicator::count(), 0);
    EXPECT_FALSE(form()->sendFeedbackButton().isHidden());
    EXPECT_EQ(form()->textText().text(), "Kept for later");
    form()->close();
    driver->advance(1);
    grid->openFeedback();
    driver->advance(1);
    // The form was closed and opened again, so the text has to come from outside the view that was
    // closed.
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->textText().text(), "Kept for later");
}

// "Attach a book" leaves the form for the shelf, which shows a bar that says to tap a cover until one is tapped.
TEST_P(FeedbackFormTest, AttachingABookTellsToTapACoverOnTheShelf)
{
    startShelf({ "Only", "Other" }, test::sourceDir() + "/resources/books/sample.epub");
    grid->openFeedback();
    driver->advance(1);
    EXPECT_EQ(grid->pickBar(), nullptr);
    ASSERT_TRUE(driver->pressButton(fnd::localizedString("FEEDBACK_BOOK")));
    driver->advance(1);
    ASSERT_TRUE(grid->bookPickMode());
    ASSERT_NE(grid->pickBar(), nullptr);
    // Counts drawn pixels because a caption can exist and have its text while nothing of it is
    // visible.
    EXPECT_GT(lightPixelsIn(*driver, grid->pickBar()->caption()), 40) << "the caption is drawn";
    ASSERT_NE(driver->findButton(fnd::localizedString("Cancel")), nullptr);
    ASSERT_TRUE(driver->snapshot(snapshotPath("picking")));
    GVGridViewCell* cell = grid->gridView()->cellForItemAtIndex(1);
    ASSERT_NE(cell, nullptr);
    const gfx::Rect cover = cell->convertRectToView(cell->bounds(), nullptr);
    driver->tap({ cover.midX(), cover.midY() });
    driver->advance(1);
    // One tap on a cover ends the pick: the form returns with the book's name and the bar is gone
    // from the shelf.
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->bookName().text(), "Other");
    EXPECT_EQ(grid->pickBar(), nullptr);
    // The clean button is as large as its image, and drops the book.
    ui::Button& clean = form()->cleanButton();
    EXPECT_FALSE(clean.isHidden());
    EXPECT_EQ(clean.frame().size, gfx::Size(25, 25));
    ASSERT_TRUE(driver->snapshot(snapshotPath("attached")));
    const gfx::Rect cleanRect = clean.convertRectToView(clean.bounds(), nullptr);
    // Tapped at its place in the window instead of being called directly, so the button must also
    // be reachable where it is drawn.
    driver->tap({ cleanRect.midX(), cleanRect.midY() });
    driver->advance(0.5);
    EXPECT_EQ(form()->book(), nullptr);
}

// From the page to the form, through "Attach a book", to the shelf and the list and back: the pick shows on both
// shelves, and once a book came back in the form a cover tap opens its book again and the page turns.
TEST_P(FeedbackFormTest, AfterAttachingABookFromThePageTheShelfOpensBooksAndThePageTurns)
{
    startShelf({ "First", "Second" }, test::sourceDir() + "/resources/books/sample.epub", true);
    // A cell that is not there gives an empty rectangle and so the point 0, 0; the checks after
    // the tap then fail instead of a null pointer being followed.
    auto coverCentre = [&](int index) {
        GVGridViewCell* cell = grid->gridView()->cellForItemAtIndex(index);
        const gfx::Rect cover = cell ? cell->convertRectToView(cell->bounds(), nullptr) : gfx::Rect();
        return gfx::Point { cover.midX(), cover.midY() };
    };
    // Gives the topmost controller only if it is a reader whose pager has finished loading and has
    // no page switch outstanding. Otherwise it is null, at once for another controller or after
    // 120 seconds for one that does not finish.
    auto openedReader = [&]() -> std::shared_ptr<EMBookViewController> {
        auto reader = std::dynamic_pointer_cast<EMBookViewController>(navigation->viewControllers().back());
        if (!reader) return nullptr;
        const bool loaded = driver->runUntil(
            [&] { return reader->pager() && reader->pager()->loadingComplete() && reader->switchesOutstanding() == 0; },
            120);
        return loaded ? reader : nullptr;
    };
    driver->tap(coverCentre(0));
    driver->advance(1);
    ASSERT_NE(openedReader(), nullptr) << "a page of the first book";

    // The shell's road to the form leaves the page for the grid at its root.
    root->openFeedback();
    driver->advance(1);
    ASSERT_NE(form(), nullptr);
    ASSERT_TRUE(driver->pressButton(fnd::localizedString("FEEDBACK_BOOK")));
    driver->advance(1);
    ASSERT_NE(grid->pickBar(), nullptr);
    EXPECT_GT(lightPixelsIn(*driver, grid->pickBar()->caption()), 40);
    // Changes to the list in the middle of the pick, which belongs to both shelves.
    root->selectSegment(1);
    driver->advance(1);
    TableBookshelfController& list = *root->tableShelf();
    ASSERT_NE(list.pickBar(), nullptr) << "the pick goes on on the list";
    EXPECT_GT(lightPixelsIn(*driver, list.pickBar()->caption()), 40);
    ASSERT_TRUE(driver->snapshot(snapshotPath("picking-list")));
    // Row 1 is the second book, which the form's name field has to show afterwards.
    const gfx::Rect row = list.tableView().rectForRowAtIndexPath({ 0, 1 });
    driver->tap(list.tableView().convertPointToView({ row.midX() + 60, row.midY() }, nullptr));
    driver->advance(1);
    ASSERT_NE(form(), nullptr) << "the form comes back over the list";
    EXPECT_EQ(form()->bookName().text(), "Second");
    form()->close();
    driver->advance(1);
    ASSERT_EQ(form(), nullptr);

    root->selectSegment(0);
    driver->advance(1);
    // The book was picked on the list, so the grid's own pick mode and bar must have been ended
    // from there. If they stayed, the next cover tap would pick a book instead of opening it.
    EXPECT_FALSE(grid->bookPickMode());
    EXPECT_EQ(grid->pickBar(), nullptr);
    driver->tap(coverCentre(0));
    driver->advance(1);
    // The shelf and the reader above it.
    ASSERT_EQ(navigation->viewControllers().size(), 2u) << "the cover opens its book";
    std::shared_ptr<EMBookViewController> reader = openedReader();
    ASSERT_NE(reader, nullptr);
    const int page = reader->pager()->currentPageInBook();
    const gfx::Rect shown = reader->view().convertRectToView(reader->view().bounds(), nullptr);
    // Close to the right edge, where a tap turns the page forward: at a width of 320 points it
    // lands 304 points in. The page number is read before it, so the test does not depend on where
    // the book opened.
    driver->tap({ shown.x() + shown.width() * 0.95, shown.midY() });
    driver->advance(1);
    EXPECT_EQ(reader->pager()->currentPageInBook(), page + 1) << "the page turns";
    ASSERT_TRUE(driver->snapshot(snapshotPath("turned")));
    reader->close();
    driver->advance(1);
}

// The message's caption and its placeholder start the message when tapped, as its field does.
TEST_P(FeedbackFormTest, TheMessagesCaptionAndPlaceholderStartTheMessage)
{
    startShelf({ "Only" }, test::sourceDir() + "/resources/books/sample.epub");
    grid->openFeedback();
    driver->advance(1);
    FeedbackController* f = form();
    ASSERT_NE(f, nullptr);
    const std::string caption = fnd::localizedString("FEEDBACK_MESSAGE");
    const std::string placeholder = fnd::localizedString("FEEDBACK_MESSAGE_PLACEHOLDER");
    // Both views are found by their text, so they may sit anywhere in the form's tree.
    ui::View* label = findView(f->view(), [&](ui::View& v) {
        auto* l = dynamic_cast<ui::Label*>(&v);
        return l && l->text() == caption;
    });
    ui::View* hint = findView(f->view(), [&](ui::View& v) {
        auto* t = dynamic_cast<ui::TextField*>(&v);
        return t && t->placeholder() == placeholder;
    });
    for (ui::View* target : { label, hint }) {
        ASSERT_NE(target, nullptr);
        SCOPED_TRACE(target == label ? "caption" : "placeholder");
        EXPECT_FALSE(f->textText().isEditing());
        const gfx::Rect rect = target->convertRectToView(target->bounds(), nullptr);
        driver->tap({ rect.midX(), rect.midY() });
        driver->advance(1);
        EXPECT_TRUE(f->textText().isEditing());
        // Ends the editing so that the second target starts from the same state; otherwise its tap
        // would seem to work without doing anything.
        f->stopEditing();
        driver->advance(1);
    }
}

TEST_P(FeedbackFormTest, TypedTextsSurviveClosingTheForm)
{
    startShelf({ "Only" }, test::sourceDir() + "/resources/books/sample.epub");
    grid->openFeedback();
    driver->advance(1);
    fill("Ann", "ann@example.org", "Half a thought");
    // On phones the form is also caught in the middle of editing: the count of editing forms goes
    // to 1 and back to 0, and the extra words must survive along with the rest.
    if (!pad()) {
        typeInto(form()->textText(), " more");
        EXPECT_EQ(FeedbackController::editingCount(), 1);
        ASSERT_TRUE(driver->snapshot(snapshotPath("editing")));
        form()->stopEditing();
        EXPECT_EQ(FeedbackController::editingCount(), 0);
    }
    driver->advance(1);
    ASSERT_TRUE(driver->snapshot(snapshotPath("form")));
    form()->close();
    driver->advance(1);
    grid->openFeedback();
    driver->advance(1);
    // Fetched anew, because the pointer to the closed form must not be used after the shelf has
    // opened the form again.
    FeedbackController* reopened = form();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->nameText().text(), "Ann");
    EXPECT_EQ(reopened->emailText().text(), "ann@example.org");
    EXPECT_EQ(reopened->textText().text(), pad() ? "Half a thought" : "Half a thought more");
}

// Where the form stands: on a tablet the sheet (narrower than the screen) its navigation shows it in, on a phone the
// screen. The panel lies inside it and the two buttons are centred in it, however the form was reached.
class FeedbackLayoutTest : public FeedbackFormTest {
protected:
    static gfx::Rect inWindow(ui::View& view) { return view.convertRectToView(view.bounds(), nullptr); }
    // Measures everything in window coordinates against the view of the navigation controller that
    // holds the form. That view is the sheet on a tablet, so the same checks serve both devices.
    // Centres may differ by half a point, which leaves room for rounding.
    void expectInsideItsSheet(const std::string& what)
    {
        SCOPED_TRACE(what);
        FeedbackController* f = form();
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->navigationController(), nullptr);
        const gfx::Rect area = inWindow(f->navigationController()->view());
        if (pad()) {
            EXPECT_LT(area.width(), driver->window().bounds().width());
        }
        const gfx::Rect panel = inWindow(f->roundedContainer());
        EXPECT_TRUE(area.contains(panel)) << panel.description() << " in " << area.description();
        EXPECT_NEAR(panel.midX(), area.midX(), 0.5);
        for (ui::Button* button : { &f->pickFileButton(), &f->sendFeedbackButton() }) {
            ASSERT_FALSE(button->isHidden());
            const gfx::Rect rect = inWindow(*button);
            EXPECT_TRUE(area.contains(rect)) << rect.description() << " in " << area.description();
            EXPECT_NEAR(rect.midX(), area.midX(), 0.5);
        }
        ASSERT_TRUE(driver->snapshot(snapshotPath(what)));
    }
    // Walks from the root towards the top and dismisses at the first controller that presents
    // something, which takes down all that was stacked above it. The pop then clears what was
    // pushed instead, and the last check makes sure the next way in starts without a form.
    void closeAll()
    {
        for (ui::ViewController* c = navigation.get(); c;) {
            if (c->modalViewController()) {
                c->dismissModalViewControllerAnimated(false);
                break;
            }
            auto* nav = dynamic_cast<ui::NavigationController*>(c);
            c = nav ? nav->topViewController() : nullptr;
        }
        navigation->popToRootViewControllerAnimated(false);
        driver->advance(1);
        ASSERT_EQ(form(), nullptr);
    }
};

TEST_P(FeedbackLayoutTest, TheFormIsLaidOutInsideTheViewItIsGiven)
{
    startShelf({ "Only" }, test::sourceDir() + "/resources/books/sample.epub");

    // From the hub's row.
    grid->optionsButtonTapped();
    driver->advance(1);
    SettingsController* hub = onTop<SettingsController>();
    ASSERT_NE(hub, nullptr);
    // The row is found by its constant, so the test follows it if the hub's rows are reordered.
    ui::TableViewCell* row
        = hub->container().cellForRowAtIndexPath(ui::IndexPath::forRow(SettingsController::FeedbackRow, 0));
    ASSERT_NE(row, nullptr);
    const gfx::Rect rowRect = inWindow(*row);
    driver->tap({ rowRect.midX(), rowRect.midY() });
    driver->advance(1);
    expectInsideItsSheet("layout-hub-row");
    // Turned with the form open.
    if (pad()) {
        // Turns to the orientation the profile did not start in, checks there, and turns back so
        // that the second half runs in the one its snapshots are named after.
        const bool landscape = GetParam().orientation != ui::InterfaceOrientation::Portrait;
        ASSERT_TRUE(
            driver->rotate(landscape ? ui::InterfaceOrientation::Portrait : ui::InterfaceOrientation::LandscapeLeft));
        driver->advance(1);
        expectInsideItsSheet("layout-turned");
        ASSERT_TRUE(driver->rotate(GetParam().orientation));
        driver->advance(1);
    }
    closeAll();

    // From the shelf's feedback entry, which a "feedback" push reaches.
    grid->openFeedback();
    driver->advance(1);
    expectInsideItsSheet("layout-push");
    closeAll();
}

TEST_P(FeedbackLayoutTest, AFormWithoutShelfShowsNoBackButtonOnATablet)
{
    startShelf({ "Only" }, test::sourceDir() + "/resources/books/sample.epub");
    grid->optionsButtonTapped();
    driver->advance(1);
    SettingsController* hub = onTop<SettingsController>();
    ASSERT_NE(hub, nullptr);
    ASSERT_NE(hub->navigationController(), nullptr);
    // Built without a book or a shelf, so its link to the shelf is expired from the start, unlike
    // the forms opened through the grid.
    auto bare = std::make_shared<FeedbackController>();
    EXPECT_EQ(bare->book(), nullptr);
    EXPECT_TRUE(bare->springBoard().expired());
    hub->navigationController()->pushViewController(bare, false);
    driver->advance(1);
    // Makes sure that the pushed form is the one on top, since the bar's left button is read for
    // it next.
    ASSERT_EQ(form(), bare.get());
    ui::Button* left = hub->navigationController()->navigationBar().leftButton();
    if (pad()) {
        // Only a form on a shelf leads back to the hub.
        EXPECT_EQ(left, nullptr);
    } else {
        // A phone's form closes itself.
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->currentTitle(), fnd::localizedString("STRING_CLOSE"));
    }
    expectInsideItsSheet("layout-bare");
}

INSTANTIATE_TEST_SUITE_P(Devices, FeedbackLayoutTest,
    ::testing::Values(Profile { false, 1 }, Profile { false, 2 }, Profile { true, 1 }, Profile { true, 2 },
        Profile { true, 1, ui::InterfaceOrientation::LandscapeLeft },
        Profile { true, 2, ui::InterfaceOrientation::LandscapeLeft }),
    [](const ::testing::TestParamInfo<Profile>& info) {
        // Names come out as \"PhoneScale1\" or \"TabletLandscapeScale2\". The orientation has to
        // be part of them, as a tablet appears here at the same scale both upright and turned, and
        // test names must be unique.
        const bool landscape = info.param.orientation != ui::InterfaceOrientation::Portrait;
        return std::string(info.param.pad ? "Tablet" : "Phone") + (landscape ? "Landscape" : "") + "Scale"
            + std::to_string(int(info.param.scale));
    });

INSTANTIATE_TEST_SUITE_P(Devices, FeedbackFormTest,
    ::testing::Values(Profile { false, 1 }, Profile { false, 2 }, Profile { true, 1 }, Profile { true, 2 }),
    [](const ::testing::TestParamInfo<Profile>& info) {
        // Leaves the orientation out, since every profile above is upright. A turned one added
        // here would get the same name as its upright twin.
        return std::string(info.param.pad ? "Tablet" : "Phone") + "Scale" + std::to_string(int(info.param.scale));
    });

} // namespace
} // namespace lumentra
