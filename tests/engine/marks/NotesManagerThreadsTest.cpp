// The pager's loader asks for the marks of each page it lays out while the reading screen adds and removes
// marks and the application's save points write them.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "MarksTestSupport.h"
#include "engine/marks/epubBookmark.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/marks/epubMark.h"
#include "engine/marks/epubNotesManager.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PropertyList.h"
#include "ui/core/ApplicationNotifications.h"

namespace lumentra::test {
namespace {

TEST_F(MarksTest, PagesAskForMarksWhileMarksChangeAndAreSaved)
{
    auto cache = openCache();
    std::shared_ptr<epubNotesManager> notes = cache->notes();
    DIZIdaChapterRef chapter = chapterWithPages(
        styledChapterText(numberedWords(120)), { { { 0, 200 } }, { { 200, 200 } }, { { 400, 200 } } }, contents()[0]);
    constexpr int kRounds = 60;

    std::thread loader([&] {
        for (int round = 0; round < kRounds; ++round)
            for (const DIZIdaPageRef& page : chapter->pages()) notes->markPage(*page);
    });
    std::thread saver([&] {
        for (int round = 0; round < kRounds; ++round) {
            notes->marksArrangedByPositionInBookUsingContents(contents());
            fnd::NotificationCenter::defaultCenter().post(ui::UIApplicationWillResignActiveNotification);
        }
    });
    // The reading screen: each round adds a bookmark and a note, and takes the note away again.
    for (int round = 0; round < kRounds; ++round) {
        notes->addMark(epubBookmark::initWithChapter(*chapter, size_t(round * 4), {}));
        auto note = epubLocalNote::initWithChapter(*chapter, { round * 4, 30 }, {}, "n", gfx::Color::redColor());
        notes->addMark(note);
        notes->removeMark(note);
    }
    loader.join();
    saver.join();

    EXPECT_EQ(notes->allMarks().size(), size_t(kRounds));
    EXPECT_EQ(notes->marksForChapter(*contents()[0])->size(), size_t(kRounds));
    ASSERT_TRUE(notes->saveMarks());
    std::optional<fnd::Value> saved = fnd::readPropertyListFile(marksFile());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->count(), size_t(kRounds));
}

} // namespace
} // namespace lumentra::test
