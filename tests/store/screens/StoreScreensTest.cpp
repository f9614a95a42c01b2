// The store's screens on the test driver: the category list ("all" first, the breadcrumb for the next launch, a
// refresh while shown), a category's items with their search, the item screen's caption and what its button
// does, the proportional image view, and every screen drawn on a phone and a tablet at both scales.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "StoreScreensFixture.h"
#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/UserDefaults.h"
#include "graphics/BitmapContext.h"
#include "store/db/DatabaseTestSupport.h"
#include "store/screens/UIProportionalImageView.h"
#include "store/screens/epubShopMerchandisesCell.h"
#include "store/screens/epubShopRootController.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/ProgressView.h"
#include "ui/controls/SearchBar.h"

namespace lumentra {
namespace {

using test::StoreScreensTest;

std::vector<std::string> categoryNames(const epubShopCategoriesController& screen)
{
    std::vector<std::string> names;
    for (const auto& category : screen.categories()) names.push_back(category->name());
    return names;
}

TEST_F(StoreScreensTest, TheCategoryListShowsAllFirstThenBySortOrderAndLeavesItsBreadcrumb)
{
    start(ui::DeviceProfile::phone());
    showCategories();
    const std::string all = fnd::localizedString("STRING_ALL_BOOKS");
    EXPECT_EQ(categoryNames(*categoriesScreen), (std::vector<std::string> { all, "Poetry", "Fiction" }));
    EXPECT_EQ(categoriesScreen->title(), fnd::localizedString("STRING_CATALOG"));
    ui::TableView& table = *categoriesScreen->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 3);
    ui::TableViewCell* first = table.cellForRowAtIndexPath({ 0, 0 });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->textLabel().text(), all);
    EXPECT_EQ(first->reuseIdentifier(), "CategoryRow");
    EXPECT_EQ(first->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);

    // What the next launch reads of this run, as another program reads the stored defaults.
    const std::string crumbs = test::plistPython("d = plistlib.load(open(path, 'rb'))\n"
                                                 "print(d['lastRanBlock'])\n"
                                                 "print(type(d['crashDate']).__name__)\n",
        fnd::UserDefaults::standard().path());
    EXPECT_EQ(crumbs, "Catalog controller\ndatetime\n");

    // A row opens its category's items.
    tapRow(table, 2);
    auto list = top<epubShopMerchandisesController>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), "Fiction");
    EXPECT_EQ(shownNames(*list), (std::vector<std::string> { "Moby Dick", "Война и мир" }));
    EXPECT_FALSE(table.indexPathForSelectedRow()) << "the tapped row is deselected";
}

TEST_F(StoreScreensTest, TheSearchButtonOpensAllWithItsBarSlidingInAndEveryItem)
{
    start(ui::DeviceProfile::phone());
    showCategories();
    ASSERT_TRUE(driver->pressButton("Search"));
    auto list = top<epubShopMerchandisesController>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parentCategory()->categoryId(), "all");
    EXPECT_TRUE(list->searchActive());
    ui::SearchBar& bar = *list->searchBar();
    EXPECT_FALSE(bar.isHidden());
    EXPECT_TRUE(bar.isEditing()) << "the bar takes the keyboard";
    // Halfway the bar is on its way down from above the list.
    driver->advance(0.1);
    EXPECT_GT(bar.frame().y(), -44);
    EXPECT_LT(bar.frame().y(), 0);
    ASSERT_TRUE(driver->snapshot(snapshotPath("search-sliding")));
    driver->advance(1);
    EXPECT_EQ(bar.frame(), gfx::Rect(0, 0, 320, 44));
    EXPECT_EQ(list->tableView()->frame(), gfx::Rect(0, 44, 320, 416 - 44));
    EXPECT_EQ(shownNames(*list), (std::vector<std::string> { "Moby Dick", "The Waste Land", "Война и мир" }));
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(bar.placeholder(), fnd::localizedString("STRING_ENTER_AUTHOR_OR_BOOK"));
    // A second press changes nothing.
    ASSERT_TRUE(driver->pressButton("Search"));
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(StoreScreensTest, TypingKeepsTheItemsWhoseNameOrAuthorHoldsTheTextAndCancelShowsEveryItem)
{
    start(ui::DeviceProfile::phone());
    showCategories();
    ASSERT_TRUE(driver->pressButton("Search"));
    driver->advance(1);
    auto list = top<epubShopMerchandisesController>();
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> every = shownNames(*list);
    ASSERT_EQ(every, (std::vector<std::string> { "Moby Dick", "The Waste Land", "Война и мир" }));
    struct Row {
        const char* typed;
        std::vector<std::string> shown;
    };
    const Row rows[] = {
        { "MOBY", { "Moby Dick" } },
        { "eliot", { "The Waste Land" } }, // the author alone holds it
        { "ВОЙНА", { "Война и мир" } },
        { "лев", { "Война и мир" } },
        { "e", { "Moby Dick", "The Waste Land" } },
        { "zzz", {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        list->searchBar()->setText({});
        ASSERT_TRUE(driver->typeText(row.typed));
        EXPECT_EQ(shownNames(*list), row.shown);
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), int(row.shown.size()));
    }
    // The text deleted again: every item, as when the search began.
    list->searchBar()->setText("z");
    ASSERT_TRUE(driver->pressBackspace());
    EXPECT_EQ(shownNames(*list), every);
    ASSERT_TRUE(driver->typeText("zzz"));
    ASSERT_TRUE(driver->snapshot(snapshotPath("search-nothing")));

    ASSERT_TRUE(driver->pressButton("Cancel"));
    driver->advance(1);
    EXPECT_FALSE(list->searchActive());
    EXPECT_EQ(shownNames(*list), every);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_TRUE(list->searchBar()->isHidden());
    EXPECT_FALSE(list->searchBar()->isEditing());
    EXPECT_EQ(list->searchBar()->frame().y(), -44);
    EXPECT_EQ(list->tableView()->frame(), gfx::Rect(0, 0, 320, 416));
}

TEST_F(StoreScreensTest, TheItemCellShowsAuthorAndNameAndItsDescription)
{
    std::vector<test::ShopItem> items = defaultItems();
    items[1].author.clear();
    start(ui::DeviceProfile::phone(), defaultCategories(), items);
    showCategories();
    tapRow(*categoriesScreen->tableView(), 0);
    auto list = top<epubShopMerchandisesController>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->tableView()->rowHeight(), 66);
    std::vector<std::string> captions;
    for (int row = 0; row < 3; ++row) {
        auto* cell = dynamic_cast<epubShopMerchandisesCell*>(list->tableView()->cellForRowAtIndexPath({ 0, row }));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->reuseIdentifier(), "MerchandiseRow");
        EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::None);
        // No picture: no empty column, the texts run from the picture's place to the row's end.
        EXPECT_TRUE(cell->thumb->isHidden());
        for (ui::Label* label : { cell->authorAndName.get(), cell->shortDescription.get() }) {
            EXPECT_EQ(label->frame().x(), cell->thumb->frame().x());
            EXPECT_EQ(label->frame().maxX(), 312);
        }
        captions.push_back(cell->authorAndName->text() + " | " + cell->shortDescription->text());
    }
    EXPECT_EQ(captions,
        (std::vector<std::string> { "The Waste Land | April is the cruellest month.",
            "Herman Melville, Moby Dick | A whale of a tale.", "Лев Толстой, Война и мир | Роман-эпопея." }));
}

// A thumbnail the catalog saves later shows in its row and on the item's screen, in the picture's proportions.
TEST_F(StoreScreensTest, AThumbnailShowsInItsRowOnceSaved)
{
    test::HttpPeer store("store_peer.py");
    std::vector<test::ShopItem> items = defaultItems();
    items[1].thumbURL = store.url("/picture/waste?size=400");
    start(ui::DeviceProfile::phone(2), defaultCategories(), items);
    showCategories();
    tapRow(*categoriesScreen->tableView(), 1); // Poetry: The Waste Land alone
    auto list = top<epubShopMerchandisesController>();
    ASSERT_NE(list, nullptr);
    auto* cell = dynamic_cast<epubShopMerchandisesCell*>(list->tableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return cell->thumb->image() != nullptr; }));
    EXPECT_EQ(cell->thumb->image()->size(), gfx::Size(2, 2));
    EXPECT_FALSE(cell->thumb->isHidden());
    EXPECT_EQ(cell->authorAndName->frame(), gfx::Rect(58, 6, 254, 20)) << "beside the picture once it is there";
    EXPECT_EQ(cell->shortDescription->frame(), gfx::Rect(58, 27, 254, 34));
    ASSERT_TRUE(driver->snapshotAfter(0.5, snapshotPath("list-thumbnail")));

    tapRow(*list->tableView(), 0);
    auto details = top<epubShopMerchandiseDetailsViewController>();
    ASSERT_NE(details, nullptr);
    ASSERT_NE(details->bookThumb->image(), nullptr);
    EXPECT_EQ(details->bookThumb->frame(), gfx::Rect(10, 10, 140, 140)) << "a square picture fills the square";
    ASSERT_TRUE(driver->snapshot(snapshotPath("details-thumbnail")));
}

// A category's picture fetched while the list shows appears in its row as it arrives, without leaving the list.
TEST_F(StoreScreensTest, ACategoryPictureShowsInItsRowAsItArrives)
{
    test::HttpPeer store("store_peer.py");
    std::vector<test::ShopCategory> categories = defaultCategories();
    categories[1].thumbURL = store.url("/picture/poetry?size=400");
    start(ui::DeviceProfile::phone(2), categories);
    showCategories();
    ui::TableView& table = *categoriesScreen->tableView();
    auto rowImage = [&] {
        ui::TableViewCell* cell = table.cellForRowAtIndexPath({ 0, 1 });
        return cell ? cell->imageView().image() : nullptr;
    };
    ASSERT_TRUE(pumpUntil([&] { return rowImage() != nullptr; }));
    EXPECT_EQ(rowImage()->size(), gfx::Size(2, 2));
    EXPECT_EQ(navigation->topViewController(), categoriesScreen.get());
    ASSERT_TRUE(driver->snapshotAfter(0.5, snapshotPath("categories-thumbnail")));
}

TEST_F(StoreScreensTest, TheItemScreensButtonOffersToDownloadForFreePricedOrNotOrToRead)
{
    std::vector<test::ShopItem> items = defaultItems();
    items.push_back(
        { "held", "Held Book", "Anon", "On the shelf already.", peer("/status?code=404"), 3, { "poetry" } });
    start(ui::DeviceProfile::phone(), defaultCategories(), items);
    // The library holds a book whose id is the last item's.
    library->createBookWithURL(peer("/book/h/held.epub?" + fileQuery(sample())), std::string("held"));
    ASSERT_TRUE(waitForDownloads());
    ASSERT_TRUE(pumpUntil([&] { return library->bookWithId("held") && library->bookWithId("held")->ready(); }));
    showCategories();
    struct Row {
        const char* id;
        const char* caption;
    };
    const Row rows[] = {
        { "m1", "STRING_DOWNLOAD_FOR_FREE" },
        // Priced, but nothing is ever charged: the button says what a tap does.
        { "m2", "STRING_DOWNLOAD_FOR_FREE" },
        { "held", "STRING_READ" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto details = std::make_shared<epubShopMerchandiseDetailsViewController>(*library);
        details->setMerchandise(catalog->merchandises().at(row.id));
        navigation->pushViewController(details, false);
        driver->advance(0.5);
        EXPECT_EQ(details->title(), catalog->merchandises().at(row.id)->name());
        EXPECT_EQ(details->bookName->text(), details->title());
        EXPECT_FALSE(details->buyButton->isHidden());
        EXPECT_TRUE(details->progressView->isHidden());
        EXPECT_EQ(details->buyButton->titleForState(ui::ControlStateNormal), fnd::localizedString(row.caption));
        ASSERT_NE(driver->findButton(fnd::localizedString(row.caption)), nullptr);
        navigation->popViewControllerAnimated(false);
        driver->runPending();
    }
}

// A book the library holds opens from its item screen only where a main catalog controller takes it; the screen
// returns to the bottom of its stack either way.
TEST_F(StoreScreensTest, ReadingAHeldBookReturnsToTheRootAndHandsTheBookToTheMainCatalogController)
{
    std::vector<test::ShopItem> items = defaultItems();
    items.push_back({ "held", "Held Book", "Anon", "", peer("/status?code=404"), 0, { "poetry" } });
    start(ui::DeviceProfile::phone(), defaultCategories(), items);
    library->createBookWithURL(peer("/book/h/held.epub?" + fileQuery(sample())), std::string("held"));
    ASSERT_TRUE(waitForDownloads());
    ASSERT_TRUE(pumpUntil([&] { return library->bookWithId("held") && library->bookWithId("held")->ready(); }));
    auto opener = std::make_shared<test::RecordingOpener>();
    for (bool withOpener : { false, true }) {
        SCOPED_TRACE(withOpener ? "a main catalog controller" : "none");
        library->setMainCatalogController(withOpener ? std::weak_ptr<BookOpener>(opener) : std::weak_ptr<BookOpener>());
        showCategories();
        tapRow(*categoriesScreen->tableView(), 1); // Poetry
        auto list = top<epubShopMerchandisesController>();
        ASSERT_NE(list, nullptr);
        tapRow(*list->tableView(), 0); // Held Book, by Anon, before T. S. Eliot
        auto details = top<epubShopMerchandiseDetailsViewController>();
        ASSERT_NE(details, nullptr);
        ASSERT_TRUE(driver->pressButton(fnd::localizedString("STRING_READ")));
        driver->advance(1);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        EXPECT_EQ(opener->opened.size(), withOpener ? 1u : 0u);
    }
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], library->bookWithId("held"));
}

TEST_F(StoreScreensTest, ATabletShowsTheItemScreenInAFlippedFormSheetThatItsDoneButtonCloses)
{
    start(ui::DeviceProfile::pad());
    showCategories();
    tapRow(*categoriesScreen->tableView(), 0);
    auto list = top<epubShopMerchandisesController>();
    ASSERT_NE(list, nullptr);
    tapRow(*list->tableView(), 0);
    auto sheet = std::dynamic_pointer_cast<ui::NavigationController>(list->modalViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(sheet->modalTransitionStyle(), ui::ModalTransitionStyle::FlipHorizontal);
    EXPECT_EQ(sheet->navigationBar().barStyle(), ui::BarStyle::Black);
    auto details = std::dynamic_pointer_cast<epubShopMerchandiseDetailsViewController>(
        sheet->topViewController()->shared_from_this());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->rootController(), list);
    ASSERT_TRUE(driver->pressButton("Done"));
    driver->advance(1);
    EXPECT_EQ(list->modalViewController(), nullptr);
}

// The screen's list may be gone by the time the screen closes: it then ends its own presentation.
TEST_F(StoreScreensTest, QuitWithoutItsListEndsTheScreensOwnPresentation)
{
    start(ui::DeviceProfile::pad());
    showCategories();
    auto details = std::make_shared<epubShopMerchandiseDetailsViewController>(*library);
    details->setMerchandise(catalog->merchandises().at("m1"));
    {
        auto gone = std::make_shared<epubShopMerchandisesController>(nullptr, *library);
        details->setRootController(gone);
    }
    auto sheet = std::make_shared<ui::NavigationController>(details);
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    categoriesScreen->presentModalViewController(sheet, false);
    driver->advance(0.5);
    EXPECT_EQ(details->rootController(), nullptr);
    details->quit();
    driver->advance(1);
    EXPECT_EQ(categoriesScreen->modalViewController(), nullptr);
}

// Library notifications may come on another thread: the screen fills its view on the main thread, and one that has
// gone by then is not touched.
TEST_F(StoreScreensTest, UpdateViewFromAnotherThreadRunsOnTheMainThreadAndOnlyWhileTheScreenLives)
{
    start(ui::DeviceProfile::phone());
    showCategories();
    auto details = std::make_shared<epubShopMerchandiseDetailsViewController>(*library);
    details->setMerchandise(catalog->merchandises().at("m2"));
    navigation->pushViewController(details, false);
    driver->advance(0.5);
    details->buyButton->setTitle("stale");
    std::thread([&] { details->updateView(); }).join();
    EXPECT_EQ(details->buyButton->titleForState(ui::ControlStateNormal), "stale") << "not filled on that thread";
    driver->runPending();
    EXPECT_EQ(
        details->buyButton->titleForState(ui::ControlStateNormal), fnd::localizedString("STRING_DOWNLOAD_FOR_FREE"));

    navigation->popViewControllerAnimated(false);
    driver->runPending();
    std::thread([&] { details->updateView(); }).join();
    std::weak_ptr<epubShopMerchandiseDetailsViewController> weak = details;
    details.reset();
    EXPECT_TRUE(weak.expired());
    driver->runPending();
}

TEST_F(StoreScreensTest, ARefreshWhileTheListShowsReloadsIt)
{
    test::HttpPeer store("store_peer.py");
    start(ui::DeviceProfile::phone(), defaultCategories(), defaultItems(), store.url(""));
    // The first refresh finds no reply and changes nothing.
    ASSERT_TRUE(pumpUntil([&] { return !catalog->isRefreshing(); }));
    showCategories();
    const std::string all = fnd::localizedString("STRING_ALL_BOOKS");
    EXPECT_EQ(categoryNames(*categoriesScreen), (std::vector<std::string> { all, "Poetry", "Fiction" }));

    const std::string reply = R"({"categories": [{"id": "new", "name": "New 'quoted' books", "sort_order": 50,
        "thumb_url": ""}, {"id": "fiction", "name": "Fiction", "sort_order": 10, "thumb_url": ""}],
        "merchandises": [{"id": "n1", "name": "Fresh", "description": "", "link": "", "author": "A", "thumb_url": "",
        "purchased": false, "price": 0, "categories": ["new"]}]})";
    fnd::URLRequest post(store.url("/catalog?format=binary"));
    post.setHTTPMethod("POST");
    post.setHTTPBody(fnd::Data(reply.begin(), reply.end()));
    ASSERT_TRUE(fnd::URLConnection::sendSynchronousRequest(post, nullptr, nullptr));
    catalog->beginUpdate();
    ASSERT_TRUE(pumpUntil([&] { return !catalog->isRefreshing(); }));
    driver->runPending();
    EXPECT_EQ(categoryNames(*categoriesScreen), (std::vector<std::string> { all, "New 'quoted' books", "Fiction" }));
    ASSERT_EQ(categoriesScreen->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(categoriesScreen->tableView()->cellForRowAtIndexPath({ 0, 1 })->textLabel().text(), "New 'quoted' books");

    // Away from the list a refresh is not followed; coming back shows the catalog as it is.
    tapRow(*categoriesScreen->tableView(), 1);
    catalog->reloadCacheWithFile(writeReply(R"({"categories": [{"id": "later", "name": "Later", "sort_order": 1}],
        "merchandises": [{"id": "l1", "name": "L", "categories": ["later"]}]})"));
    navigation->popViewControllerAnimated(false);
    driver->advance(1);
    EXPECT_EQ(categoryNames(*categoriesScreen), (std::vector<std::string> { all, "Later" }));
}

// The split view for a tablet: upright the item list carries the category list's button; sideways both show.
TEST_F(StoreScreensTest, TheSplitViewPutsTheCategoryListsButtonOnTheItemListUpright)
{
    start(ui::DeviceProfile::pad());
    auto root = epubShopRootController::create(*catalog, *library);
    driver->window().setRootViewController(root);
    driver->advance(1);
    const std::shared_ptr<epubShopMerchandisesController>& list = root->merchandisesController();
    EXPECT_EQ(list->parentCategory(), catalog->categories().begin()->second);
    ASSERT_NE(list->navigationItem().leftBarButtonItem(), nullptr);
    EXPECT_EQ(list->navigationItem().leftBarButtonItem()->title(), fnd::localizedString("STRING_CATALOG"));
    EXPECT_FALSE(root->isMasterShown());

    ASSERT_TRUE(driver->rotate(ui::InterfaceOrientation::LandscapeLeft));
    driver->advance(1);
    EXPECT_TRUE(root->isMasterShown());
    EXPECT_EQ(list->navigationItem().leftBarButtonItem(), nullptr);
    EXPECT_TRUE(root->categoriesController()->isAppeared());
    ASSERT_TRUE(driver->snapshot(snapshotPath("split-landscape")));

    root->setMerchandisesControllerCategory(catalog->categories().at("poetry"));
    EXPECT_EQ(list->title(), "Poetry");
    EXPECT_EQ(shownNames(*list), (std::vector<std::string> { "The Waste Land" }));
    driver->window().setRootViewController(nullptr);
}

// The store the application installs reads the process's catalog, made here at its first use from the bundle's seed.
TEST_F(StoreScreensTest, TheInstalledStoreNamesTheItemsOfTheProcesssCatalog)
{
    ShopCatalog store;
    EXPECT_EQ(store.nameOfItem("no-such-item"), std::nullopt);
    ASSERT_TRUE(pumpUntil([] { return epubShopManager::sharedInstance().isLoaded(); }));
    EXPECT_EQ(store.nameOfItem("lumentra-sample-ru"), std::optional<std::string>("Ночной паром"));
    EXPECT_EQ(store.nameOfItem("no-such-item"), std::nullopt);
}

// A refresh killed while it wrote the store's reply left the file; the store installed at launch removes it.
TEST_F(StoreScreensTest, TheInstalledStoreRemovesTheReplyAKilledRefreshLeft)
{
    const std::string reply = fnd::AppHome::cachesPath() + "/.shop.plist";
    test::writeFile(reply, std::string(1 << 20, '<'));
    ShopCatalog store;
    EXPECT_FALSE(fnd::FileManager::defaultManager().fileExistsAtPath(reply));
}

// The Store press shows the category list at once, waiting under a spinning indicator while the catalog is read on
// its own thread (held there by the test), and fills it when the catalog comes.
TEST_F(StoreScreensTest, TheCategoryListWaitsForTheCatalogAndFillsWhenItIsRead)
{
    test::RowGate rows(test::RowGate::Holds::Yes);
    startLoading(ui::DeviceProfile::phone(2), { "", writeSeed(defaultCategories(), defaultItems()) });
    ASSERT_TRUE(rows.waitUntilHeld());
    showCategories();
    ASSERT_FALSE(catalog->isLoaded());
    EXPECT_EQ(categoriesScreen->tableView()->numberOfRowsInSection(0), 0);
    ui::ActivityIndicatorView* waiting = categoriesScreen->waitingIndicator();
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waiting->isAnimating());
    EXPECT_FALSE(waiting->isHidden());
    const gfx::Rect spot = waiting->convertRectToView(waiting->bounds(), nullptr);
    EXPECT_NEAR(spot.midX(), 160, 1);
    ASSERT_TRUE(driver->snapshot(snapshotPath("categories-waiting")));
    // The search has no "all" to open yet.
    ASSERT_TRUE(driver->pressButton("Search"));
    driver->advance(1);
    EXPECT_EQ(navigation->topViewController(), categoriesScreen.get());
    EXPECT_EQ(rows.onMain(), 0);

    rows.open();
    ASSERT_TRUE(pumpUntil([&] { return catalog->isLoaded(); }));
    driver->runPending();
    EXPECT_EQ(categoriesScreen->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_FALSE(waiting->isAnimating());
    EXPECT_TRUE(waiting->isHidden());
    EXPECT_EQ(rows.onMain(), 0);
    ASSERT_TRUE(driver->snapshot(snapshotPath("categories-filled")));
}

// The item screen's name, author and button stand beside the picture; without one they take its place, and a
// picture that arrives while the screen shows moves them back beside it.
TEST_F(StoreScreensTest, TheItemScreenGivesTheColumnThePicturesPlaceUntilAPictureComes)
{
    test::HttpPeer store("store_peer.py");
    std::vector<test::ShopItem> items = defaultItems();
    items[1].thumbURL = store.url("/picture/waste?size=400");
    start(ui::DeviceProfile::phone(2), defaultCategories(), items);
    showCategories();
    auto details = std::make_shared<epubShopMerchandiseDetailsViewController>(*library);
    details->setMerchandise(catalog->merchandises().at("m2"));
    navigation->pushViewController(details, false);
    // Filled as the view loads, before the picture is fetched (its load comes back through the main loop).
    details->view();
    const double width = details->view().bounds().width();
    EXPECT_TRUE(details->bookThumb->isHidden());
    for (ui::View* column : std::initializer_list<ui::View*> {
             details->bookName.get(), details->author.get(), details->buyButton.get(), details->progressView.get() }) {
        EXPECT_EQ(column->frame().minX(), 10);
        EXPECT_EQ(column->frame().maxX(), width - 10);
    }
    ASSERT_TRUE(pumpUntil([&] { return details->bookThumb->image() != nullptr; }));
    driver->runPending();
    EXPECT_FALSE(details->bookThumb->isHidden());
    for (ui::View* column : std::initializer_list<ui::View*> {
             details->bookName.get(), details->author.get(), details->buyButton.get(), details->progressView.get() }) {
        EXPECT_EQ(column->frame().minX(), 160);
        EXPECT_EQ(column->frame().maxX(), width - 10);
    }
    ASSERT_TRUE(driver->snapshot(snapshotPath("details-picture-came")));
}

TEST(UIProportionalImageView, TheLongerSideOfThePictureSpansTheLargerSideOfTheViewAboutItsCentre)
{
    struct Row {
        const char* name;
        int width, height;
        gfx::Rect frame;
    };
    // A view of 100 × 140 centred on (60, 80): the side is 140.
    const Row rows[] = {
        { "portrait", 50, 100, { 25, 10, 70, 140 } },
        { "landscape", 100, 50, { -10, 45, 140, 70 } },
        { "square", 30, 30, { -10, 10, 140, 140 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UIProportionalImageView view(gfx::Rect(10, 10, 100, 140));
        auto bitmap = gfx::BitmapContext::create(row.width, row.height);
        view.setImage(gfx::Image::withContext(*bitmap));
        EXPECT_EQ(view.frame(), row.frame);
        EXPECT_NE(view.image(), nullptr);
        // A second picture of the same shape keeps the frame.
        view.setImage(gfx::Image::withContext(*bitmap));
        EXPECT_EQ(view.frame(), row.frame);
    }
}

} // namespace
} // namespace lumentra
