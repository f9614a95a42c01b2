// The marks of one open book: loaded from and saved to "marks.plist", grouped by chapter, asked per page.
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "MarksTestSupport.h"
#include "engine/marks/epubBookmark.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/marks/epubMark.h"
#include "engine/marks/epubNotesManager.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PropertyList.h"
#include "foundation/UnreadableFile.h"
#include "ui/core/ApplicationNotifications.h"

namespace lumentra::test {
namespace {

using fnd::Value;
namespace fs = std::filesystem;

// Gives a test three chapters, one per contents entry, each of 120 five-character words on three
// pages of 200 characters. Location 199 is therefore the last character of a first page and 200
// the first of the second.
class NotesManagerTest : public MarksTest {
protected:
    void SetUp() override
    {
        MarksTest::SetUp();
        for (size_t i = 0; i < contents().size(); ++i)
            m_chapters.push_back(chapterWithPages(styledChapterText(numberedWords(120)),
                { { { 0, 200 } }, { { 200, 200 } }, { { 400, 200 } } }, contents()[i]));
    }
    // A bookmark in the chapter of read order `readOrder` (1 to 3).
    std::shared_ptr<epubMark> bookmark(int readOrder, size_t location) const
    {
        // Read orders start at 1 and the chapter list at 0; a read order of 0 would wrap to a huge
        // index.
        return epubBookmark::initWithChapter(*m_chapters[size_t(readOrder - 1)], location, {});
    }
    std::shared_ptr<epubMark> note(int readOrder, long location, long length) const
    {
        return epubLocalNote::initWithChapter(
            *m_chapters[size_t(readOrder - 1)], { location, length }, {}, std::nullopt, gfx::Color::redColor());
    }
    Value savedRecords() const
    {
        // With no list to read the result is a default Value, so an empty optional is not
        // dereferenced.
        std::optional<Value> records = fnd::readPropertyListFile(marksFile());
        return records ? *records : Value();
    }
    static std::vector<size_t> locations(const epubNotesManager::Marks& marks)
    {
        std::vector<size_t> out;
        for (const auto& mark : marks) out.push_back(mark->location());
        return out;
    }

    std::vector<DIZIdaChapterRef> m_chapters;
};

TEST_F(NotesManagerTest, AnAddedAndRemovedMarkLeavesTheBookChangedAndIsNotSaved)
{
    // The cache needs a name here: the line below keeps only a reference to its manager, not a
    // share in it.
    auto cache = openCache();
    epubNotesManager& notes = *cache->notes();
    EXPECT_FALSE(notes.dirty());
    auto kept = bookmark(1, 10);
    auto dropped = bookmark(1, 20);
    notes.addMark(kept);
    notes.addMark(dropped);
    ASSERT_TRUE(notes.saveMarks());
    notes.removeMark(dropped);
    // Taking away a mark that is already on file has to count as a change, or the next save would
    // be skipped and the bookmark would return with the file.
    EXPECT_TRUE(notes.dirty());
    ASSERT_TRUE(notes.saveMarks());
    EXPECT_FALSE(notes.dirty());
    Value records = savedRecords();
    // One record, where the first save wrote two, shows that a save replaces the list instead of
    // adding to it.
    ASSERT_EQ(records.count(), 1u);
    EXPECT_EQ(records.at(0).get("location").asInt(), 10);
}

TEST_F(NotesManagerTest, RemovingTheOnlyMarkOfAChapterLeavesItWithout)
{
    // The cache is a temporary and ends with this line. The shared pointer keeps the manager,
    // which goes on taking and saving marks without it.
    auto notes = openCache()->notes();
    auto mark = note(2, 5, 10);
    notes->addMark(mark);
    ASSERT_TRUE(notes->marksForChapter(*contents()[1]));
    notes->removeMark(mark);
    // A chapter that lost its last mark gives no list at all, not an empty one, so the result
    // itself can be tested.
    EXPECT_FALSE(notes->marksForChapter(*contents()[1]));
    EXPECT_TRUE(notes->allMarks().empty());
}

TEST_F(NotesManagerTest, RemovesThatVeryMarkAndNoOtherAtTheSamePlace)
{
    auto notes = openCache()->notes();
    auto mark = bookmark(1, 10);
    notes->addMark(mark);
    // Saving clears the changed state, so the check below speaks of the two removals alone.
    ASSERT_TRUE(notes->saveMarks());

    // A mark never added (or already removed), even of the same chapter and place, changes nothing.
    notes->removeMark(bookmark(1, 10));
    notes->removeMark(nullptr);
    EXPECT_FALSE(notes->dirty());
    ASSERT_TRUE(notes->marksForChapter(*contents()[0]));
    EXPECT_EQ(notes->marksForChapter(*contents()[0])->front(), mark);

    auto twin = bookmark(1, 10);
    // Chapter and location are the same for both bookmarks, so only the pointer tells them apart.
    // The comparisons below are by pointer too, for the whole list and for the chapter's, which
    // have to stay in step.
    notes->addMark(twin);
    notes->removeMark(mark);
    EXPECT_EQ(notes->allMarks(), epubNotesManager::Marks { twin });
    EXPECT_EQ(notes->marksForChapter(*contents()[0]), epubNotesManager::Marks { twin });
}

TEST_F(NotesManagerTest, ListsMarksInContentsOrderThenByLocation)
{
    auto notes = openCache()->notes();
    for (auto [readOrder, location] : { std::pair { 3, 50 }, { 1, 400 }, { 3, 10 }, { 1, 5 }, { 1, 90 } })
        notes->addMark(bookmark(readOrder, size_t(location)));
    notes->addMark(note(1, 90, 3)); // same location as a bookmark: added later, listed later

    epubNotesManager::Marks arranged = notes->marksArrangedByPositionInBookUsingContents(contents());
    // Chapter 1 gives 5, 90, 90, 400 and chapter 3 then gives 10, 50. Sorting by location alone
    // would put 10 second.
    EXPECT_EQ(locations(arranged), (std::vector<size_t> { 5, 90, 90, 400, 10, 50 }));
    // The type is what tells the two marks at 90 apart, and so shows that a tie keeps the order of
    // adding.
    EXPECT_EQ(arranged[1]->type(), epubMark::kBookmarkType);
    EXPECT_EQ(arranged[2]->type(), epubMark::kNoteType);

    // Chapters follow the list passed in, not their read orders: reversed, chapter 3 comes first,
    // while locations still rise within it.
    ContentsList reversed(contents().rbegin(), contents().rend());
    EXPECT_EQ(locations(notes->marksArrangedByPositionInBookUsingContents(reversed)),
        (std::vector<size_t> { 10, 50, 5, 90, 90, 400 }));
    // The stored order stays as added.
    EXPECT_EQ(locations(notes->allMarks()), (std::vector<size_t> { 50, 400, 10, 5, 90, 90 }));
    EXPECT_EQ(locations(*notes->marksForChapter(*contents()[0])), (std::vector<size_t> { 400, 5, 90, 90 }));
}

TEST_F(NotesManagerTest, APageShowsTheMarksOfItsChapterThatPassTheirOwnTest)
{
    auto notes = openCache()->notes();
    auto onFirst = bookmark(1, 199);
    auto acrossFirstTwo = note(1, 150, 100);
    auto onSecond = bookmark(1, 200);
    notes->addMark(onSecond);
    notes->addMark(onFirst);
    notes->addMark(acrossFirstTwo);
    notes->addMark(bookmark(2, 10)); // same place, another chapter

    const auto& pages = m_chapters[0]->pages();
    // The note covers 150 up to 250 and so belongs to the first two pages. The bookmarks at 199
    // and 200 stand on either side of the page break, one on each page.
    EXPECT_EQ(notes->marksForPage(*pages[0]), (epubNotesManager::Marks { onFirst, acrossFirstTwo }));
    EXPECT_EQ(notes->marksForPage(*pages[1]), (epubNotesManager::Marks { onSecond, acrossFirstTwo }));
    // The third page starts at 400, past the end of the note.
    EXPECT_TRUE(notes->marksForPage(*pages[2]).empty());
}

TEST_F(NotesManagerTest, SavesOnlyWhenChanged)
{
    auto notes = openCache()->notes();
    // Having nothing to write counts as success, so false is left to mean a failed write.
    EXPECT_TRUE(notes->saveMarks());
    EXPECT_FALSE(fs::exists(marksFile())); // nothing changed, nothing written

    notes->addMark(bookmark(1, 10));
    ASSERT_TRUE(notes->saveMarks());
    ASSERT_TRUE(fs::exists(marksFile()));
    // With the file gone, a needless second write would show itself by bringing it back.
    fs::remove(marksFile());
    EXPECT_TRUE(notes->saveMarks());
    EXPECT_FALSE(fs::exists(marksFile())); // the second save had nothing to write
}

// A note holds what the reader wrote: the marks file is the reader's alone from the moment it is made, whatever the
// umask lets through, in a book folder of the reader's alone.
TEST_F(NotesManagerTest, TheMarksFileIsTheReadersAlone)
{
    // This umask takes away only the write bits of group and others: a file created with 0666
    // would end up as 0644. The 0600 expected below therefore has to come from the code that
    // writes the file.
    const mode_t umaskBefore = ::umask(022);
    auto notes = openCache()->notes();
    notes->addMark(note(1, 10, 5));
    ASSERT_TRUE(notes->saveMarks());
    ::umask(umaskBefore);
    struct stat info {};
    ASSERT_EQ(::stat(marksFile().c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type, which st_mode holds as well.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(m_book->bookFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(NotesManagerTest, AFailedWriteLeavesTheChangesToTheNextSave)
{
    auto notes = openCache()->notes();
    notes->addMark(bookmark(1, 10));
    // A folder where the file should be: the write cannot replace it.
    fs::create_directories(marksFile() + "/in-the-way");
    // The folder has a child, so neither opening the path for writing nor renaming a file over it
    // can succeed.
    EXPECT_FALSE(notes->saveMarks());
    // If a failed save cleared the changed state, the bookmark would live in memory only and the
    // next save would pass it over.
    EXPECT_TRUE(notes->dirty());

    fs::remove_all(marksFile());
    EXPECT_TRUE(notes->saveMarks());
    EXPECT_FALSE(notes->dirty());
    EXPECT_EQ(savedRecords().count(), 1u);
}

TEST_F(NotesManagerTest, SavesWhenTheApplicationLeavesAndWhenReleased)
{
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    for (const char* name :
        { ui::UIApplicationWillResignActiveNotification, ui::UIApplicationWillTerminateNotification }) {
        SCOPED_TRACE(name);
        auto cache = openCache();
        cache->notes()->addMark(bookmark(1, 10));
        center.post(name);
        // Nothing waits between the post and this check, so the save must be complete when post
        // returns.
        EXPECT_FALSE(cache->notes()->dirty());
        EXPECT_EQ(savedRecords().count(), 1u);
        // A file left here would be loaded by the next round's cache and make its count 2. The
        // cache of this round has no changes left, so its release does not write the file again.
        fs::remove(marksFile());
    }

    {
        auto cache = openCache();
        cache->notes()->addMark(bookmark(2, 30));
    }
    // No save was asked for: the bookmark reached the file when the block's end released the cache
    // and its manager.
    EXPECT_EQ(savedRecords().count(), 1u);
    // A released manager no longer listens.
    fs::remove(marksFile());
    center.post(ui::UIApplicationWillTerminateNotification);
    EXPECT_FALSE(fs::exists(marksFile()));
}

TEST_F(NotesManagerTest, ANewCacheReadsTheMarksBackInStoredOrder)
{
    {
        // The three marks are saved by the manager's release at the end of this block.
        auto notes = openCache()->notes();
        notes->addMark(bookmark(3, 50));
        notes->addMark(note(1, 150, 100));
        notes->addMark(bookmark(1, 10));
    }
    auto cache = openCache();
    auto notes = cache->notes();
    // Filling the list from the file is not a change; otherwise merely opening a book would
    // rewrite its marks.
    EXPECT_FALSE(notes->dirty());
    EXPECT_EQ(locations(notes->allMarks()), (std::vector<size_t> { 50, 150, 10 }));
    EXPECT_EQ(locations(*notes->marksForChapter(*contents()[0])), (std::vector<size_t> { 150, 10 }));
    EXPECT_FALSE(notes->marksForChapter(*contents()[1]));
    // The loaded mark points to the very entry the cache was given, found again from the chapter
    // number in its record.
    EXPECT_EQ(notes->allMarks()[1]->chapter(), contents()[0]);
    // Of chapter 1's marks only the note, 150 up to 250, reaches the second page, which covers 200
    // up to 400.
    EXPECT_EQ(notes->marksForPage(*m_chapters[0]->pages()[1]).size(), 1u);
}

TEST_F(NotesManagerTest, LoadingTheBookAgainKeepsMarksNotYetSaved)
{
    auto cache = openCache();
    // Holding the old manager keeps load from releasing it, so the bookmark cannot reach the new
    // one through the save made on release.
    std::shared_ptr<epubNotesManager> first = cache->notes();
    first->addMark(bookmark(2, 35));
    cache->load();
    ASSERT_NE(cache->notes(), first);
    EXPECT_EQ(locations(cache->notes()->allMarks()), (std::vector<size_t> { 35 }));
    // Whoever still holds the old manager holds no link to a cache it no longer belongs to.
    EXPECT_EQ(first->cache(), nullptr);
    std::shared_ptr<epubNotesManager> last = cache->notes();
    // The manager outlives its cache here, and its link must turn null instead of pointing at a
    // destroyed object.
    cache.reset();
    EXPECT_EQ(last->cache(), nullptr);
}

TEST_F(NotesManagerTest, AMarkOfAChapterNotInTheContentsIsKeptListedNowhereAndSavedWithItsNumber)
{
    {
        auto notes = openCache()->notes();
        notes->addMark(bookmark(3, 50));
        notes->addMark(bookmark(1, 10));
    }
    // The book comes back without its third chapter.
    m_contents.pop_back();
    auto notes = openCache()->notes();
    ASSERT_EQ(notes->allMarks().size(), 2u);
    // No entry has read order 3 any more, so the mark has no chapter, yet it keeps its place in
    // the stored list.
    EXPECT_FALSE(notes->allMarks()[0]->chapter());
    EXPECT_EQ(locations(notes->marksArrangedByPositionInBookUsingContents(contents())), (std::vector<size_t> { 10 }));

    // The added bookmark makes the save below a real one. Without a change the file would stay as
    // it was and prove nothing about the mark without a chapter.
    notes->addMark(bookmark(2, 70));
    ASSERT_TRUE(notes->saveMarks());
    Value records = savedRecords();
    ASSERT_EQ(records.count(), 3u);
    // There is no entry to take the number from, so the mark itself has to carry it from load to
    // save.
    EXPECT_EQ(records.at(0).get("chapter").asInt(), 3);
    EXPECT_EQ(records.at(0).get("location").asInt(), 50);
}

TEST_F(NotesManagerTest, AFileThatCannotBeReadLoadsAsNoMarks)
{
    // The rows fail at different depths: some are no complete property list, one has a dictionary
    // where the list of records should be, and one is a list whose items are not records.
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        { "empty", "" },
        { "not a property list", "\x89PNG\r\n\x1a\n garbage" },
        { "a dictionary", "<plist version=\"1.0\"><dict><key>a</key><integer>1</integer></dict></plist>" },
        { "records that are no dictionaries",
            "<plist version=\"1.0\"><array><string>x</string><integer>4</integer>"
            "<array/><true/></array></plist>" },
        { "a truncated list", "<plist version=\"1.0\"><array><dict><key>type</key><integer>1</integer>" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(marksFile(), row.bytes);
        auto notes = openCache()->notes();
        EXPECT_TRUE(notes->allMarks().empty());
        // Were the manager changed by a failed load, its release would write an empty list over
        // the file.
        EXPECT_FALSE(notes->dirty());
    }
    fs::remove(marksFile());
    EXPECT_TRUE(openCache()->notes()->allMarks().empty());
}

// A marks file cut short would lose every mark at the next save: it is kept aside, whole, and told of.
TEST_F(NotesManagerTest, AMarksFileCutShortIsKeptAsideAndTheNextSaveLeavesIt)
{
    {
        auto notes = openCache()->notes();
        for (int i = 0; i < 6; ++i) notes->addMark(note(1 + i % 3, 10 * i, 5));
    }
    const std::string whole = readFile(marksFile());
    // More than 400 bytes keeps the subtraction below from wrapping and leaves over 200 bytes in
    // the shortened file.
    ASSERT_GT(whole.size(), 400u);
    const std::string cut = whole.substr(0, whole.size() - 200);
    writeFile(marksFile(), cut);
    // Called for its effect alone: it empties the list of files set aside, so that the count below
    // is not raised by earlier tests.
    fnd::takeFilesSetAside();

    auto notes = openCache()->notes();
    EXPECT_TRUE(notes->allMarks().empty());
    notes->addMark(bookmark(2, 70));
    ASSERT_TRUE(notes->saveMarks());
    // The new file holds just the bookmark added after the load, with nothing salvaged from the
    // shortened one.
    EXPECT_EQ(savedRecords().count(), 1u);
    const std::vector<std::string> aside = fnd::takeFilesSetAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(aside[0].starts_with(marksFile() + ".unreadable-")) << aside[0];
    // The copy set aside matches byte for byte, so whatever was still in the file remains there.
    EXPECT_EQ(readFile(aside[0]), cut);
}

} // namespace
} // namespace lumentra::test
