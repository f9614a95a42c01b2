// Rotation, font changes and memory warnings rebuild the reading screen's pager and surface at the place saved
// just before; turns within a family rebuild nothing, and the screen refuses to turn while it is busy, locked or
// covered.
#include <cctype>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ReaderScreenSupport.h"
#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/pager/epubPager.h"
#include "engine/settings/SettingsManager.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "text/Font.h"
#include "ui/core/Animation.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using ui::InterfaceOrientation;

class ReaderRotationTest : public test::ReaderTest { };

// Moves the reader into the middle of its second chapter and saves that place.
void goMidChapter(ui::TestDriver& driver, EMBookViewController& reader)
{
    const auto& contents = reader.contents();
    // The second entry is used when there is one, otherwise the first. The screen takes a read
    // order, not an index into the contents, so the entry is asked for its own.
    reader.setChapter(contents.at(contents.size() > 1 ? 1 : 0)->readOrder());
    ASSERT_TRUE(test::settle(driver, reader));
    const int chapter = test::shownPlace(reader).chapter;
    // At most three turns, without leaving the chapter. In a chapter of two pages the first turn
    // reaches page two, the second crosses into the next chapter, and previousPage brings it back
    // to page two.
    for (int i = 0; i < 3; ++i) {
        if (reader.pager()->nextPage() != epubPager::StatusDone) break;
        if (test::shownPlace(reader).chapter != chapter) {
            reader.pager()->previousPage();
            break;
        }
    }
    // The turns bypassed the surface, so it is repainted. The save comes last, because a rebuild
    // starts from the saved place.
    reader.bookView()->repaint();
    reader.saveBookState();
}

// A book in a reading screen, the screen going first.
struct Shown {
    // Members are destroyed in reverse order, so the book must stay declared before the reading
    // for the screen to go while its book is still there.
    test::OpenBook book;
    test::Reading reading;
};

// Opens the book at font size 16 in a reading screen pushed on `driver`, and lets it settle.
void showAtSize16(ui::TestDriver& driver, const std::string& path, Shown& shown)
{
    shown.book = test::openBook(path);
    // A failed assertion leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE before they use the reader.
    ASSERT_TRUE(shown.book.cache);
    // Set before the screen is pushed, so the first layout is already at 16 and the later changes
    // to 24 and 12 are real ones.
    shown.book.book->setFontSize(16);
    shown.reading = test::pushReader(driver, shown.book);
    ASSERT_TRUE(test::settle(driver, *shown.reading.reader));
}

struct Profile {
    const char* name;
    ui::DeviceProfile device;
    bool singlePageLandscape;
};

// The order matters: the four-turn suite picks entries 0 and 2 by index. The names also become
// part of test names, so they must still differ once everything but letters and digits is dropped,
// as in phone and phone2x.
const Profile kProfiles[] = {
    { "phone", ui::DeviceProfile::phone(1), false },
    { "phone @2x", ui::DeviceProfile::phone(2), false },
    { "tablet, spread", ui::DeviceProfile::pad(1), false },
    { "tablet @2x, single page", ui::DeviceProfile::pad(2), true },
};

// GoogleTest accepts only letters, digits and underscores in parameter names, so
// war-and-peace-1.epub becomes warandpeace1epub. The cast is needed because isalnum is undefined
// for a negative char.
std::string alphanumeric(const char* text)
{
    std::string name;
    for (const char* c = text; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

// The sample book, or a book of the corpus by name.
std::string bookPath(const char* corpusName)
{
    return *corpusName ? test::corpusBook(corpusName) : test::sampleBookPath();
}

// One device profile and one book a test, so that the program's entries share them out (cmake PARTS).
class ReaderRotationProfileTest : public test::ReaderTest,
                                  public ::testing::WithParamInterface<std::tuple<Profile, const char*>> { };

// Runs for each pairing of the four profiles with the three books, twelve in all. Each step
// compares with the place taken just before it, so a drift is reported at the turn or font change
// that caused it.
TEST_P(ReaderRotationProfileTest, EveryTurnAndFontChangeKeepsTheCharacterShown)
{
    const auto& [profile, book] = GetParam();
    const std::string path = bookPath(book);
    if (path.empty()) GTEST_SKIP() << book << " of the real-book corpus is absent";
    SCOPED_TRACE(path + ", " + profile.name);
    // Set before the screen exists, since it decides the landscape geometry; the fixture's
    // TearDown puts the shared setting back.
    SettingsManager::manager().setSinglePageLandscape(profile.singlePageLandscape);
    ui::TestDriver driver(profile.device);
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(showAtSize16(driver, path, shown));
    EMBookViewController& reader = *shown.reading.reader;
    goMidChapter(driver, reader);
    // The HUD is shown before the first turn so that each new surface has something to carry over.
    reader.bookView()->setHUDHidden(false);

    // The second turn goes from landscape to portrait and must replace pager and surface. The
    // third goes from upside-down portrait to portrait, within one family, and must keep both
    // objects.
    const InterfaceOrientation turns[] = { InterfaceOrientation::LandscapeLeft,
        InterfaceOrientation::PortraitUpsideDown, InterfaceOrientation::Portrait };
    for (InterfaceOrientation to : turns) {
        SCOPED_TRACE(int(to));
        const test::Place before = test::shownPlace(reader);
        // Worked out before the rotation, because the reader's orientation is the new one
        // afterwards.
        const bool sameFamily = ui::isLandscape(to) == ui::isLandscape(reader.interfaceOrientation());
        // The old pager and surface are held through the turn, so a new object cannot take the old
        // address and pass for it.
        const std::shared_ptr<epubPager> pager = reader.pager();
        const std::shared_ptr<EMEAGLBookView> view = reader.bookView();
        ASSERT_TRUE(driver.rotate(to));
        ASSERT_TRUE(test::settle(driver, reader));
        EXPECT_TRUE(test::showsCharacter(reader, before));
        // The check works both ways: within a family the pager must be the same one, across
        // families it must be another.
        EXPECT_EQ(reader.pager() == pager, sameFamily);
        EXPECT_EQ(reader.bookView() == view, sameFamily);
        EXPECT_EQ(ui::isLandscape(to) ? reader.portraitPager() : reader.landscapePager(), nullptr)
            << "the other family's pager is gone";
        const PageGeometry geometry = reader.geometryFor(to);
        // The geometry is in points and the pager's frame in pixels, so each side is multiplied by
        // the device scale: a width of 300 points at scale 2 would have to be 600.
        EXPECT_EQ(reader.pager()->targetFrame().size,
            gfx::Size(geometry.pagerFrame.size.width * profile.device.scale,
                geometry.pagerFrame.size.height * profile.device.scale));
        EXPECT_EQ(reader.bookView()->mode(), geometry.mode);
        EXPECT_FALSE(reader.bookView()->hudHidden()) << "the HUD carries over";
        if (to == InterfaceOrientation::LandscapeLeft)
            driver.snapshot(test::artifact(fs::path(path).stem().string() + "-"
                + std::to_string(int(profile.device.idiom)) + "-" + std::to_string(int(profile.device.scale))));
    }

    for (double size : { 24.0, 12.0 }) {
        SCOPED_TRACE(size);
        const test::Place before = test::shownPlace(reader);
        const std::shared_ptr<epubPager> old = reader.pager();
        // Locked before the font change so that the rebuilt surface must take the lock over; it is
        // unlocked after the checks, and the next size sets it afresh.
        reader.bookView()->setInterfaceOrientationLocked(true);
        reader.fontChangedToFont(txt::Font::create("CharterC", size), "CharterC");
        // Asked before the loop turns: the old pager must be aborted within the call itself, not
        // when the new layout is done.
        EXPECT_TRUE(old->aborted());
        ASSERT_TRUE(test::settle(driver, reader));
        EXPECT_TRUE(test::showsCharacter(reader, before));
        EXPECT_EQ(shown.book.book->fontSize(), size);
        EXPECT_TRUE(reader.bookView()->interfaceOrientationLocked()) << "the lock carries over";
        reader.bookView()->setInterfaceOrientationLocked(false);
    }
}

// The first character of the page shown, in its chapter.
test::Place shownPageStart(const EMBookViewController& reader)
{
    // The page's own range is read here, while shownPlace reports the place the pager keeps. After
    // a rotation the two may differ, as the kept character can fall in the middle of a page. With
    // no page the offset is -1.
    const DIZIdaPageRef page = reader.pager() ? reader.pager()->getCurrentPage() : nullptr;
    return { test::shownPlace(reader).chapter, page ? long(page->rangeInChapter().location) : -1 };
}

INSTANTIATE_TEST_SUITE_P(Devices, ReaderRotationProfileTest,
    ::testing::Combine(
        ::testing::ValuesIn(kProfiles), ::testing::Values("", "war-and-peace-1.epub", "israelsailing.epub")),
    [](const ::testing::TestParamInfo<std::tuple<Profile, const char*>>& info) {
        // An empty book name stands for the sample book, giving names such as phone_sample.
        const char* book = std::get<1>(info.param);
        return alphanumeric(std::get<0>(info.param).name) + "_" + (*book ? alphanumeric(book) : "sample");
    });

// A page turned to (its start is the place) comes back whole after any number of turns of the device, however
// the other family's pages cut the text.
class ReaderFourTurnsTest : public test::ReaderTest, public ::testing::WithParamInterface<Profile> { };

TEST_P(ReaderFourTurnsTest, FourTurnsComeBackToThePageThatStartsWithTheSameCharacter)
{
    // The sample book is always there, so the test still checks something without the corpus.
    std::vector<std::string> books { test::sampleBookPath() };
    if (std::string path = test::corpusBook("moby-dick-epub2.epub"); !path.empty())
        books.push_back(path);
    else
        std::fprintf(stderr, "the book corpus is absent: the sample book only\n");

    const Profile& profile = GetParam();
    for (const std::string& path : books) {
        SCOPED_TRACE(path + ", " + profile.name);
        ui::TestDriver driver(profile.device);
        Shown shown;
        ASSERT_NO_FATAL_FAILURE(showAtSize16(driver, path, shown));
        EMBookViewController& reader = *shown.reading.reader;
        const auto& contents = reader.contents();
        reader.setChapter(contents.at(contents.size() / 2)->readOrder());
        ASSERT_TRUE(test::settle(driver, reader));
        // A few pages in, by turns, as a reader gets there.
        for (int i = 0; i < 3; ++i) reader.pager()->nextPage();
        reader.bookView()->repaint();
        // The page's first character is the reference: only that can show that the same page, and
        // not merely one holding the same character, came back.
        const test::Place start = shownPageStart(reader);

        // Each landscape turn is followed by a return to portrait. Landscape pages cut the text
        // elsewhere, so there the character need only be on the page; back in portrait the page
        // must start with it exactly.
        const InterfaceOrientation turns[] = { InterfaceOrientation::LandscapeLeft, InterfaceOrientation::Portrait,
            InterfaceOrientation::LandscapeRight, InterfaceOrientation::Portrait };
        for (InterfaceOrientation to : turns) {
            SCOPED_TRACE(int(to));
            ASSERT_TRUE(driver.rotate(to));
            ASSERT_TRUE(test::settle(driver, reader));
            EXPECT_TRUE(test::showsCharacter(reader, start));
            if (!ui::isLandscape(to)) {
                const test::Place now = shownPageStart(reader);
                EXPECT_EQ(now.chapter, start.chapter);
                EXPECT_EQ(now.offset, start.offset) << "the page shown starts where it did";
            }
        }
        // Turning a page after that moves the place with it.
        ASSERT_EQ(reader.pager()->previousPage(), epubPager::StatusDone);
        // After a real page turn the kept place must equal the start of the new page; a place
        // still held from the rotations would differ.
        EXPECT_EQ(test::shownPlace(reader).offset, shownPageStart(reader).offset);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ReaderFourTurnsTest, ::testing::Values(kProfiles[0], kProfiles[2]),
    [](const ::testing::TestParamInfo<Profile>& info) { return alphanumeric(info.param.name); });

TEST_F(ReaderRotationTest, TheScreenRefusesToTurnWhileSwitchingLockedOrCovered)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));

    // Each row puts the screen into one state that forbids turning and then takes it out again, so
    // the closing check of one row is also the clean start of the next.
    struct Row {
        const char* name;
        std::function<void()> cover;
        std::function<void()> uncover;
    };
    // setChapter leaves a switch outstanding until the loop turns, so the switching row must be
    // checked straight after its cover step, with no settling in between.
    const Row rows[] = {
        { "switching", [&] { reader.setChapter(0); }, [&] { ASSERT_TRUE(test::settle(driver, reader)); } },
        { "locked", [&] { reader.bookView()->setInterfaceOrientationLocked(true); },
            [&] { reader.bookView()->setInterfaceOrientationLocked(false); } },
        { "covered",
            [&] {
                reading.navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
                driver.runPending();
            },
            [&] {
                reading.navigation->popViewControllerAnimated(false);
                driver.runPending();
            } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.cover();
        EXPECT_FALSE(reader.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
        // Only a change is refused: the orientation the screen is already in stays allowed
        // throughout.
        EXPECT_TRUE(reader.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
        row.uncover();
        EXPECT_TRUE(reader.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    }
    reader.bookView()->setInterfaceOrientationLocked(true);
    // The same refusal seen through the device: rotate reports false and the reader's orientation
    // does not move.
    EXPECT_FALSE(driver.rotate(InterfaceOrientation::LandscapeRight));
    EXPECT_EQ(reader.interfaceOrientation(), InterfaceOrientation::Portrait);
    EXPECT_EQ(reading.owner->closeBookCalls, 0) << "being covered is not leaving";
}

TEST_F(ReaderRotationTest, AfterAMemoryWarningOnePagerIsLeftAndTurningBuildsTheOther)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    // Held by the test because the screen lets go of this pager on the turn, and it is asked
    // afterwards whether it was aborted.
    const std::shared_ptr<epubPager> portrait = reader.portraitPager();
    driver.simulateMemoryWarning();
    EXPECT_TRUE(reader.memoryWarning());
    EXPECT_TRUE(portrait->memoryWarning());
    EXPECT_EQ(reader.landscapePager(), nullptr);
    // The warning must leave the visible screen in place: its view stays loaded and its surface
    // stays up.
    EXPECT_TRUE(reader.isViewLoaded());
    EXPECT_TRUE(reader.bookView());

    ASSERT_TRUE(driver.rotate(InterfaceOrientation::LandscapeRight));
    ASSERT_TRUE(test::settle(driver, reader));
    ASSERT_TRUE(reader.landscapePager());
    EXPECT_TRUE(reader.landscapePager()->memoryWarning()) << "a phone pager built after the warning hears of it";
    EXPECT_EQ(reader.portraitPager(), nullptr);
    EXPECT_TRUE(portrait->aborted());
}

TEST_F(ReaderRotationTest, ATabletInLandscapeWithItsPagerStillGoesBackToThePlaceAndShowsANewSurface)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1, InterfaceOrientation::LandscapeLeft));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    goMidChapter(driver, reader);
    const test::Place place = test::shownPlace(reader);
    const std::shared_ptr<epubPager> pager = reader.landscapePager();
    ASSERT_TRUE(pager);
    // The rotation's steps are called one by one with no real turn. The first announces portrait
    // and takes the surface down, the next corrects the view for landscape, so the rotation ends
    // where it began with the landscape pager still there.
    reader.willRotateToInterfaceOrientation(InterfaceOrientation::Portrait, 0);
    EXPECT_EQ(reader.bookView(), nullptr);
    reader.correctViewForInterfaceOrientation(InterfaceOrientation::LandscapeLeft);
    // settle waits for the overlay's request count to reach zero; as the steps are driven by hand,
    // the overlay is released by hand too.
    reader.releaseOverlayView();
    EXPECT_EQ(reader.landscapePager(), pager) << "the pager there is kept";
    ASSERT_TRUE(reader.bookView()) << "a surface is shown again";
    EXPECT_EQ(reader.bookView()->mode(), 1);
    ASSERT_TRUE(test::settle(driver, reader));
    EXPECT_TRUE(test::showsCharacter(reader, place));
}

} // namespace
} // namespace lumentra
