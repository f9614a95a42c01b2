/*
 * Puts a book on a reading screen and tells a test when that screen is at rest and what it shows.
 * pushReader builds the navigation stack, settle must then run before the place is read, and
 * shownPlace and showsCharacter take their answers from the current pager. The fixture switches
 * animations off for the whole process, so its TearDown has to switch them on again.
 */
#include "ReaderScreenSupport.h"

#include <filesystem>

#include "engine/book/epubContentsElement.h"
#include "engine/pager/epubPager.h"
#include "engine/settings/SettingsManager.h"
#include "ui/core/Animation.h"

namespace lumentra::test {

void ReaderTest::SetUp()
{
    RendererTest::SetUp();
    ui::Animation::setAnimationsEnabled(false);
}

void ReaderTest::TearDown()
{
    ui::Animation::setAnimationsEnabled(true);
    SettingsManager::manager().setSinglePageLandscape(false);
    RendererTest::TearDown();
}

Reading pushReader(ui::TestDriver& driver, const OpenBook& book)
{
    Reading reading;
    auto placeholder = std::make_shared<ui::ViewController>();
    reading.navigation = std::make_shared<ui::NavigationController>(placeholder);
    driver.window().setRootViewController(reading.navigation);
    driver.runPending();
    reading.reader = EMBookViewController::initWithCache(book.cache);
    reading.owner = std::make_shared<RecordingOwner>();
    reading.reader->setOwner(reading.owner);
    reading.navigation->pushViewController(reading.reader, false);
    return reading;
}

bool settle(ui::TestDriver& driver, const EMBookViewController& reader)
{
    // Waits for both counts, since a finished switch may still have the overlay up. False means
    // the limit of 300 was reached.
    const bool done = driver.runUntil(
        [&] { return reader.switchesOutstanding() == 0 && reader.overlayViewRequestCount() == 0; }, 300);
    driver.runPending();
    return done;
}

Place shownPlace(const EMBookViewController& reader)
{
    Place place;
    std::shared_ptr<epubContentsElement> entry;
    long offset = 0;
    // Without a pager or a chapter entry the place stays at -1, -1.
    if (reader.pager() && reader.pager()->getCurrentChapterDescription(entry, offset) && entry)
        place = { entry->readOrder(), offset };
    return place;
}

bool showsCharacter(const EMBookViewController& reader, const Place& place)
{
    if (!reader.pager()) return false;
    const DIZIdaPageRef page = reader.pager()->getCurrentPage();
    const Place shown = shownPlace(reader);
    if (!page || shown.chapter != place.chapter) return false;
    const txt::Range range = page->rangeInChapter();
    // The end is exclusive, and an empty page counts as one character long: at location 100 with
    // length 0 it holds offset 100 only.
    return range.location <= place.offset && place.offset < long(range.location + std::max<long>(range.length, 1));
}

std::string corpusBook(const std::string& name)
{
    if (corpusDir().empty()) return "";
    const std::string path = corpusDir() + "/epub/" + name;
    return std::filesystem::exists(path) ? path : "";
}

} // namespace lumentra::test
