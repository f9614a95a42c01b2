#pragma once
// Shared by the store screen tests: a catalog seeded from a database that the sqlite3 shell writes, over a
// library of the test's own with the loopback book peer, a store server for the catalog's refresh, a test driver
// of the profile asked for, and helpers that tap rows and read what the screens show.
#include <memory>
#include <string>
#include <vector>

#include "library/download/DownloadTestSupport.h"
#include "store/catalog/epubShopCategory.h"
#include "store/catalog/epubShopManager.h"
#include "store/catalog/epubShopMerchandise.h"
#include "store/screens/ShopCatalog.h"
#include "store/screens/epubShopCategoriesController.h"
#include "store/screens/epubShopMerchandiseDetailsViewController.h"
#include "store/screens/epubShopMerchandisesController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Button.h"
#include "ui/controls/TableView.h"
#include "ui/testing/TestDriver.h"

namespace lumentra::test {

struct ShopItem {
    std::string id;
    std::string name;
    std::string author;
    std::string description;
    std::string link;
    int price = 0;
    std::vector<std::string> categories;
    std::string thumbURL;
};

struct ShopCategory {
    std::string id;
    std::string name;
    int sortOrder = 0;
    std::string thumbURL;
};

class StoreScreensTest : public DownloadTest {
protected:
    static std::string sample() { return sourceDir() + "/resources/books/sample.epub"; }

    // Three items in two categories; the first two link to the sample book on the peer.
    static std::vector<ShopCategory> defaultCategories()
    {
        return { { "fiction", "Fiction", 10 }, { "poetry", "Poetry", 20 } };
    }
    static std::vector<ShopItem> defaultItems()
    {
        return {
            { "m1", "Moby Dick", "Herman Melville", "A whale of a tale.",
                peer("/book/m/moby.epub?" + fileQuery(sample())), 0, { "fiction" } },
            { "m2", "The Waste Land", "T. S. Eliot", "April is the cruellest month.",
                peer("/book/w/waste.epub?" + fileQuery(sample())), 5, { "poetry" } },
            { "m3", "Война и мир", "Лев Толстой", "Роман-эпопея.", peer("/status?code=404"), 0, { "fiction" } },
        };
    }

    // The seed database, as the sqlite3 shell writes it.
    std::string writeSeed(const std::vector<ShopCategory>& categories, const std::vector<ShopItem>& items)
    {
        auto q = [](const std::string& s) {
            std::string out = "'";
            for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
            return out + "'";
        };
        std::string sql = "CREATE TABLE categories (id TEXT, name TEXT, sort_order INTEGER, thumb_url TEXT);\n"
                          "CREATE TABLE merchandises (id TEXT, name TEXT, description TEXT, link TEXT, type INTEGER,"
                          " author TEXT, purchased INTEGER, price INTEGER, thumb_url TEXT);\n"
                          "CREATE TABLE categories_merchandises (category_id TEXT, merchandise_id TEXT);\n";
        for (const ShopCategory& c : categories)
            sql += "INSERT INTO categories VALUES (" + q(c.id) + ", " + q(c.name) + ", " + std::to_string(c.sortOrder)
                + ", " + q(c.thumbURL) + ");\n";
        for (const ShopItem& m : items) {
            sql += "INSERT INTO merchandises VALUES (" + q(m.id) + ", " + q(m.name) + ", " + q(m.description) + ", "
                + q(m.link) + ", 0, " + q(m.author) + ", 0, " + std::to_string(m.price) + ", " + q(m.thumbURL) + ");\n";
            for (const std::string& c : m.categories)
                sql += "INSERT INTO categories_merchandises VALUES (" + q(c) + ", " + q(m.id) + ");\n";
        }
        const std::string folder = m_seedFolder.path();
        const std::string seed = folder + "/catalog.sqlite";
        writeFile(folder + "/seed.sql", sql);
        EXPECT_EQ(run("sqlite3 " + shellQuote(seed) + " < " + shellQuote(folder + "/seed.sql")), 0);
        return seed;
    }

    // The driver first (it makes this thread the main one), then the catalog over a seed of `items`, read.
    void start(const ui::DeviceProfile& profile, const std::vector<ShopCategory>& categories = defaultCategories(),
        const std::vector<ShopItem>& items = defaultItems(), const std::string& storeAddress = "")
    {
        start(profile, epubShopManager::Configuration { storeAddress, writeSeed(categories, items) });
    }
    void start(const ui::DeviceProfile& profile, const epubShopManager::Configuration& configuration)
    {
        startLoading(profile, configuration);
        ASSERT_TRUE(pumpUntil([&] { return catalog->isLoaded(); }));
    }
    // The same, the catalog still being read when it returns.
    void startLoading(const ui::DeviceProfile& profile, const epubShopManager::Configuration& configuration)
    {
        driver = std::make_unique<ui::TestDriver>(profile);
        library = BooksManager::create();
        catalog = std::make_unique<epubShopManager>(configuration);
        StoreCatalog::install(std::make_shared<ShopCatalog>(*catalog, *library));
    }
    // The category list at the bottom of a navigation stack in the window.
    void showCategories()
    {
        categoriesScreen = std::make_shared<epubShopCategoriesController>(*catalog, *library);
        navigation = std::make_shared<ui::NavigationController>(categoriesScreen);
        driver->window().setRootViewController(navigation);
        driver->advance(1);
    }
    void TearDown() override
    {
        if (driver) driver->window().setRootViewController(nullptr);
        navigation.reset();
        categoriesScreen.reset();
        if (driver) driver->runPending();
        DownloadTest::TearDown();
        catalog.reset();
        library.reset();
        driver.reset();
    }

    // Taps the row (after scrolling it into view) through the window's touch road.
    void tapRow(ui::TableView& table, int row)
    {
        table.scrollRectToVisible(table.rectForRowAtIndexPath({ 0, row }), false);
        driver->runPending();
        const gfx::Rect rect = table.convertRectToView(table.rectForRowAtIndexPath({ 0, row }), nullptr);
        driver->tap({ rect.midX(), rect.midY() });
        driver->advance(1);
    }
    template <class Screen> std::shared_ptr<Screen> top() const
    {
        ui::ViewController* shown = navigation ? navigation->visibleViewController() : nullptr;
        if (auto* wrapper = dynamic_cast<ui::NavigationController*>(shown)) shown = wrapper->topViewController();
        return shown ? std::dynamic_pointer_cast<Screen>(shown->shared_from_this()) : nullptr;
    }
    // The names of the items a list shows, in row order.
    static std::vector<std::string> shownNames(const epubShopMerchandisesController& list)
    {
        std::vector<std::string> names;
        for (const auto& item : list.shownMerchandises()) names.push_back(item->name());
        return names;
    }
    // A reply file that plistlib writes from the JSON text.
    std::string writeReply(const std::string& json)
    {
        const std::string path = m_seedFolder.file("reply.plist");
        writeFile(path + ".json", json);
        plistPython("import json\nplistlib.dump(json.load(open(path + '.json')), open(path, 'wb'))\n", path);
        return path;
    }
    std::string snapshotPath(const std::string& name) const { return artifactsDir() + "/store-" + name + ".png"; }

    TempDir m_seedFolder;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<BooksManager> library;
    std::unique_ptr<epubShopManager> catalog;
    std::shared_ptr<epubShopCategoriesController> categoriesScreen;
    std::shared_ptr<ui::NavigationController> navigation;
};

} // namespace lumentra::test
