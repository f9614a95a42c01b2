// Chapter switches asked back to back, through a font change and a memory warning, run one at a time in the
// order asked and each release the overlay once; a screen released while a switch runs goes at once, and the
// switch, ending on its own thread, leaves no thread behind. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include "ReaderScreenSupport.h"
#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/pager/epubPager.h"
#include "foundation/Text.h"
#include "text/Font.h"
#include "ui/core/Animation.h"

namespace lumentra {
namespace {

class ReaderSwitchThreadsTest : public test::ReaderTest { };

TEST_F(ReaderSwitchThreadsTest, ThirtySwitchesBackToBackEndAtTheLastAndAReleaseMidSwitchLeavesNothingRunning)
{
    std::string path = test::corpusBook("internallinks.epub");
    if (path.empty()) {
        std::fprintf(stderr, "the book corpus is absent: switching in the sample book\n");
        path = test::sampleBookPath();
    }
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(path);
    ASSERT_TRUE(book.cache);
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    const auto& contents = book.cache->contents();
    ASSERT_FALSE(contents.empty());

    int lastChapter = -1;
    long lastOffset = 0;
    for (int i = 0; i < 30; ++i) {
        const auto& entry = contents[size_t(i * 7) % contents.size()];
        switch ((i + 1) % 3) {
        case 0:
            reader.setChapter(entry->readOrder());
            lastChapter = entry->readOrder();
            lastOffset = 0;
            break;
        case 1:
            reader.setChapter(entry->readOrder(), 40);
            lastChapter = entry->readOrder();
            lastOffset = 40;
            break;
        default:
            // A link to the entry's file lands on the first entry of that file.
            reader.setChapterWithFilename(fnd::lastPathComponent(entry->fileName().value_or("")), std::nullopt);
            lastChapter = -1;
            break;
        }
        if (i == 10) reader.fontChangedToFont(txt::Font::create("CharterC", 20), "CharterC");
        if (i == 20) driver.simulateMemoryWarning();
        if (i % 4 == 0) driver.runPending();
    }
    ASSERT_TRUE(test::settle(driver, reader));
    EXPECT_EQ(reader.overlayViewRequestCount(), 0);
    EXPECT_TRUE(reader.overlayingView()->isHidden());
    EXPECT_FALSE(reader.setChapterActive());
    ASSERT_NE(lastChapter, -1);
    EXPECT_TRUE(test::showsCharacter(reader, { lastChapter, lastOffset }))
        << "the last switch asked for is the place shown";

    // Released while a switch runs: the switch ends, its completion finds no screen, and no thread is left.
    std::shared_ptr<epubPager::LoaderTracker> loader = reader.pager()->loaderTracker();
    std::weak_ptr<EMBookViewController> weak = reading.reader;
    reader.setChapter(contents.back()->readOrder(), 10);
    reader.setChapter(contents.front()->readOrder());
    reading.navigation->popToRootViewControllerAnimated(false);
    reading.reader.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(reading.owner->closeBookCalls, 1);
    driver.advance(1);
    EXPECT_TRUE(loader->waitUntilIdle(std::chrono::minutes(2)));
}

} // namespace
} // namespace lumentra
