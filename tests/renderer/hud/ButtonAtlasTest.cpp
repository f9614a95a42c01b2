// The button atlas: a sprite's texture corners, the fallbacks for a state the atlas lacks and the choice of the
// "@2x" table, over small frame tables written for the test; and the atlases the bundle ships.
#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "foundation/DeviceProfile.h"
#include "graphics/GeometryStrings.h"
#include "graphics/Image.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/hud/EMEAGLButton.h"
#include "renderer/hud/EMEAGLButtonsCache.h"
#include "support/TestSupport.h"

namespace lumentra {
namespace {

// Writes a frame table as a property list: `size` is "{width, height}" and each frame "{{x, y},
// {width, height}}", both in pixels of that atlas. The strings go in unescaped, so they must hold
// no XML markup characters.
std::string table(const std::string& size, const std::vector<std::pair<std::string, std::string>>& frames)
{
    std::string text
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>";
    for (const auto& [name, frame] : frames)
        text += "<key>" + name + "</key><dict><key>frame</key><string>" + frame + "</string></dict>";
    return text + "</dict><key>metadata</key><dict><key>size</key><string>" + size
        + "</string></dict></dict></plist>\n";
}

// A bundle of its own with a 256 × 128 atlas and a 512 × 256 "@2x" twin whose frames lie elsewhere.
class ButtonAtlas : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The gaps are deliberate: "bookmark" has no "11", "search" no "10" or "11", and "lock"
        // only "00". The first digit stands for toggled, the second for inverted. Frames of
        // different sprites end at different right edges, so the start's u tells which one was
        // chosen.
        test::writeFile(m_bundle.file("EMEAGLButtons.plist"),
            table("{256, 128}",
                { { "library00.png", "{{0, 0}, {32, 16}}" }, { "bookmark00.png", "{{32, 0}, {16, 32}}" },
                    { "bookmark01.png", "{{48, 0}, {16, 32}}" }, { "bookmark10.png", "{{64, 0}, {16, 32}}" },
                    { "search00.png", "{{80, 0}, {8, 8}}" }, { "search01.png", "{{88, 0}, {8, 8}}" },
                    { "lock00.png", "{{96, 64}, {32, 64}}" } }));
        // Its one frame lies at another relative place than in the plain table, so the corners
        // reveal which table was read.
        test::writeFile(m_bundle.file("EMEAGLButtons@2x.plist"),
            table("{512, 256}", { { "library00.png", "{{64, 32}, {64, 32}}" } }));
        fnd::Bundle::setMainBundlePath(m_bundle.path());
        fnd::setDeviceProfile(fnd::DeviceProfile());
    }
    // The profile and the main bundle path outlive a test, so both are put back for the tests that
    // follow. This runs before `m_bundle` is destroyed, so the path does not stay on the temporary
    // folder.
    void TearDown() override
    {
        fnd::setDeviceProfile(fnd::DeviceProfile());
        fnd::Bundle::setMainBundlePath(test::bundleDir());
    }

    // uvStart then uvEnd.
    static std::pair<gfx::Point, gfx::Point> uv(const std::string& name, bool toggled, bool inverted)
    {
        gfx::Point start, end;
        EMEAGLButtonsCache::sharedCache().uvCoordsForButtonNamed(name, toggled, inverted, start, end);
        return { start, end };
    }

    test::TempDir m_bundle;
};

TEST_F(ButtonAtlas, StartHoldsTheRightEdgeAndTopRowEndTheLeftEdgeAndBottomRow)
{
    auto [start, end] = uv("library", false, false);
    // The frame {{0, 0}, {32, 16}} in a 256 × 128 atlas has its right edge at 32 / 256 = 0.125 and
    // its bottom at 16 / 128 = 0.125.
    EXPECT_EQ(start, gfx::Point(0.125, 0));
    EXPECT_EQ(end, gfx::Point(0, 0.125));
}

TEST_F(ButtonAtlas, AMissingStateFallsBackToTheUntoggledThenThePlainSprite)
{
    // Each row expects the right edge of the sprite that should win. For "bookmark", toggled and
    // inverted, "11" is absent and "01" spans 48 to 64, hence 64 / 256; the toggled "10" would
    // have given 80 / 256.
    struct Case {
        const char* name;
        bool toggled, inverted;
        double startU; // the frame's right edge / 256
    } cases[] = {
        { "bookmark", true, false, 80 / 256.0 }, // its own
        { "bookmark", true, true, 64 / 256.0 }, // no "11": the untoggled "01"
        { "search", true, true, 96 / 256.0 }, // no "1x": "01"
        { "search", true, false, 88 / 256.0 }, // "00"
        { "lock", true, true, 128 / 256.0 }, // only "00"
        { "missing", true, true, 0 }, // nothing at all: a zero frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.toggled ? "1" : "0") + (c.inverted ? "1" : "0"));
        EXPECT_DOUBLE_EQ(uv(c.name, c.toggled, c.inverted).first.x, c.startU);
    }
    // The other corner is zero too, so a missing sprite covers no part of the texture.
    EXPECT_EQ(uv("missing", false, false).second, gfx::Point(0, 0));
}

TEST_F(ButtonAtlas, TheTwinTableServesExactlyScaleTwo)
{
    // 1.5 shows that a fractional scale above 1 still reads the plain table instead of rounding up
    // to the twin.
    for (double scale : { 1.0, 1.5, 2.0 }) {
        SCOPED_TRACE(scale);
        fnd::setDeviceProfile(fnd::DeviceProfile::phone(scale));
        // In the twin, "library00.png" spans x 64 to 128 and starts at y 32, so its start is (128
        // / 512, 32 / 256) = (0.25, 0.125), against (0.125, 0) in the plain table.
        const gfx::Point expected = scale == 2 ? gfx::Point(128 / 512.0, 32 / 256.0) : gfx::Point(0.125, 0);
        EXPECT_EQ(uv("library", false, false).first, expected);
        EXPECT_EQ(
            TextureAtlas::read("EMEAGLButtons", scale).size(), scale == 2 ? gfx::Size(512, 256) : gfx::Size(256, 128));
    }
}

TEST_F(ButtonAtlas, AButtonKeepsTheCornersOfEachOfItsFourStates)
{
    EMEAGLButton button({ 1, 2, 3, 4 }, "bookmark");
    struct Case {
        bool toggled, inverted;
        // Right edges in pixels, divided by 256 below. The last state has no sprite of its own and
        // shares 64 with the inverted one.
        double startU;
    } cases[] = { { false, false, 48 }, { false, true, 64 }, { true, false, 80 }, { true, true, 64 } };
    // One button goes through all the states, so its corners have to follow each setter. From the
    // second row to the third it passes through toggled and inverted together before it settles on
    // "10".
    for (const Case& c : cases) {
        button.setToggled(c.toggled);
        button.setInverted(c.inverted);
        EXPECT_DOUBLE_EQ(button.uvStart().x, c.startU / 256);
    }
}

// The atlases the build draws into the bundle.
TEST(BundledAtlases, HoldEverySpriteInsidePowerOfTwoImagesTheirTwinsTwiceAsLarge)
{
    // This test has no fixture, so it picks the built bundle itself.
    fnd::Bundle::setMainBundlePath(test::bundleDir());
    // Sprites that must exist by name, because a lookup through the button cache would hide a
    // missing one behind its fallback. Only "bookmark" and "lock" are required in all four states.
    const std::vector<std::string> buttons { "library00.png", "library01.png", "contents00.png", "contents01.png",
        "brightness00.png", "brightness01.png", "search00.png", "search01.png", "font00.png", "font01.png",
        "bookmark00.png", "bookmark01.png", "bookmark10.png", "bookmark11.png", "lock00.png", "lock01.png",
        "lock10.png", "lock11.png", "marker00.png" };
    // Four parts in two sets make eight names, such as "track_dark.png" and
    // "thumb_active_light.png".
    std::vector<std::string> slider;
    for (const char* part : { "track", "arrow", "thumb", "thumb_active" })
        for (const char* set : { "_dark.png", "_light.png" }) slider.push_back(std::string(part) + set);

    for (const auto& [name, frames] :
        { std::pair(std::string("EMEAGLButtons"), buttons), std::pair(std::string("slider"), slider) }) {
        const TextureAtlas plain = TextureAtlas::read(name, 1), twin = TextureAtlas::read(name, 2);
        for (const TextureAtlas* atlas : { &plain, &twin }) {
            SCOPED_TRACE(atlas->path());
            const gfx::Size size = atlas->size();
            for (double side : { size.width, size.height }) {
                EXPECT_GT(side, 0);
                // Clearing the lowest set bit of a power of two leaves nothing: 256 & 255 is 0,
                // while 96 & 95 is 64. Zero would pass as well, which is why the side is first
                // checked to be positive.
                EXPECT_EQ(int(side) & (int(side) - 1), 0) << side << " is no power of two";
            }
            std::string png = atlas->path();
            // Swaps the six characters of ".plist" for ".png", so each table is compared with the
            // image beside it that has the same base name.
            png.replace(png.size() - 6, 6, ".png");
            gfx::ImageRef image = gfx::Image::contentsOfFile(png);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->pixelWidth(), size.width);
            EXPECT_EQ(image->pixelHeight(), size.height);
            // Starts empty for each atlas, as the plain and twin frames use different pixel
            // spaces. Each frame is held against those placed before it, so every pair is compared
            // once.
            std::vector<gfx::Rect> placed;
            for (const std::string& frame : frames) {
                std::optional<gfx::Rect> r = atlas->frame(frame);
                // A missing frame ends the whole test here, so the loop over both atlases below
                // can dereference each frame without checking.
                ASSERT_TRUE(r) << frame;
                EXPECT_FALSE(r->isEmpty()) << frame;
                EXPECT_TRUE(gfx::Rect(0, 0, size.width, size.height).contains(*r)) << frame;
                for (const gfx::Rect& other : placed) EXPECT_FALSE(r->intersects(other)) << frame;
                placed.push_back(*r);
            }
        }
        // Only the sizes must double. The twin may pack its sprites in other places, so the
        // origins are not compared.
        for (const std::string& frame : frames) {
            EXPECT_EQ(twin.frame(frame)->width(), 2 * plain.frame(frame)->width()) << frame;
            EXPECT_EQ(twin.frame(frame)->height(), 2 * plain.frame(frame)->height()) << frame;
        }
    }
}

} // namespace
} // namespace lumentra
