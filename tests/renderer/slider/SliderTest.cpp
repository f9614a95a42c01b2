// The position slider: its thumb at the ends of the track, drags that keep their touch offset and pin at the
// ends, the actions of each control event, when it redraws, and the loading bar as drawn.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/DeviceProfile.h"
#include "gl/Context.h"
#include "gl/FramebufferObject.h"
#include "renderer/slider/EMEAGLSlider.h"
#include "support/AppHomeTest.h"

namespace lumentra {
namespace {

// Drives an EMEAGLSlider directly, with a container that only counts redraw requests in place of a
// reading surface. The fixture makes a GL context current before a test builds its slider through
// makeSlider, which also sets the device profile. The tests then call the setters and touch
// methods and look at progress, thumb position, reported events or the redraw count; the loading
// bar is judged from pixels that trackRow reads back. Each test releases the slider's GL objects
// before it ends, while the context is still current.
struct Container : EMEAGLSlider::Container {
    int needsDisplay = 0;
    void setNeedsDisplay() override { ++needsDisplay; }
};

class SliderTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        m_context = gles::Context::create();
        ASSERT_TRUE(m_context) << gles::Context::creationError();
        ASSERT_TRUE(gles::Context::setCurrentContext(m_context.get()));
    }
    void TearDown() override
    {
        // The device profile is shared beyond this fixture, so the default goes back in; otherwise
        // the next test would inherit the scale set by makeSlider.
        fnd::setDeviceProfile(fnd::DeviceProfile());
        // The context is released as current before it is destroyed, and the base class's teardown
        // comes last, mirroring SetUp.
        gles::Context::setCurrentContext(nullptr);
        m_context.reset();
        AppHomeTest::TearDown();
    }
    // A slider as the surface places it on a phone: centred at (160, 33) points, 270 points wide.
    std::unique_ptr<EMEAGLSlider> makeSlider(double s)
    {
        // The profile has to be in force before the slider is constructed, so that it is built for
        // scale s. Centre and width are given in pixels, hence the factor.
        fnd::setDeviceProfile(fnd::DeviceProfile::phone(s));
        auto slider = std::make_unique<EMEAGLSlider>(container);
        slider->setCenter({ 160 * s, 33 * s });
        slider->setWidth(270 * s);
        return slider;
    }
    // Takes the pointer by reference so that the caller's slider is gone afterwards. The GL
    // objects go first, which needs the context current.
    static void clean(std::unique_ptr<EMEAGLSlider>& slider)
    {
        slider->cleanGLContext();
        slider.reset();
    }

    std::unique_ptr<gles::Context> m_context;
    Container container;
};

TEST_F(SliderTest, TheThumbSitsOnTheTrackEndsAtZeroAndOneAtEitherScale)
{
    for (double s : { 1.0, 2.0 }) {
        SCOPED_TRACE(s);
        auto slider = makeSlider(s);
        // The thumb's centre travels the width less one thumb, 270 - 25 = 245 points, or 122.5 to
        // either side of the centre. At scale 1 it runs from 37.5 to 282.5, and the thumb's outer
        // edges just reach the slider's own ends.
        EXPECT_EQ(slider->maxTrackWidth(), 245 * s);
        for (auto [progress, centreX] : { std::pair(0.0f, (160 - 122.5) * s), std::pair(1.0f, (160 + 122.5) * s) }) {
            slider->setAppearance(EMEAGLSlider::Slider);
            slider->setProgress(progress);
            const gfx::Rect thumb = slider->thumbRect();
            EXPECT_DOUBLE_EQ(thumb.midX(), centreX);
            EXPECT_DOUBLE_EQ(thumb.midY(), 33 * s);
            EXPECT_EQ(thumb.size, gfx::Size(25 * s, 25 * s));
        }
        clean(slider);
    }
}

TEST_F(SliderTest, ADragKeepsItsTouchOffsetPinsAtTheEndsAndReportsEachEvent)
{
    auto slider = makeSlider(2);
    slider->setAppearance(EMEAGLSlider::Slider);
    slider->setProgress(0.5f);
    std::vector<std::string> events;
    // Two handlers are added for the same event; both must run, in the order they were added.
    slider->addTarget([&](EMEAGLSlider& s) { events.push_back("changed " + std::to_string(s.progress())); },
        EMEAGLSlider::ValueChanged);
    slider->addTarget([&](EMEAGLSlider&) { events.push_back("also changed"); }, EMEAGLSlider::ValueChanged);
    slider->addTarget([&](EMEAGLSlider&) { events.push_back("up"); }, EMEAGLSlider::TouchUpInside);
    slider->addTarget([&](EMEAGLSlider&) { events.push_back("cancel"); }, EMEAGLSlider::TouchCancel);

    // Down 6 points right of the thumb's centre (at 160 points): no jump.
    slider->touchesBegan({ 166, 500 });
    EXPECT_TRUE(slider->active());
    EXPECT_TRUE(events.empty());
    slider->touchesMoved({ 166 + 24.5, 500 }); // 49 px of the 490-px track
    // Touches come in points and the track is in pixels: 24.5 points are 49 pixels at scale 2, and
    // 49 / 490 adds 0.1 to the starting 0.5.
    EXPECT_FLOAT_EQ(slider->progress(), 0.6f);
    EXPECT_EQ(events, (std::vector<std::string> { "changed " + std::to_string(0.6f), "also changed" }));
    slider->touchesMoved({ 1000, 500 });
    EXPECT_FLOAT_EQ(slider->progress(), 1);
    slider->touchesMoved({ -50, 500 });
    EXPECT_FLOAT_EQ(slider->progress(), 0);
    events.clear();
    // The offset of 6 points outlasts the pinning at both ends: 166 - 6 = 160 is the track's
    // centre, so the value returns to 0.5. Although the release moves the value, it reports "up"
    // alone.
    slider->touchesEnded({ 166, 500 });
    EXPECT_FLOAT_EQ(slider->progress(), 0.5f);
    EXPECT_FALSE(slider->active());
    EXPECT_EQ(events, std::vector<std::string> { "up" });

    slider->touchesBegan({ 160, 500 });
    slider->touchesMoved({ 160 + 49, 500 });
    events.clear();
    slider->touchesCancelled();
    // The new drag starts on the thumb's centre and moves 98 of 490 pixels, from 0.5 to 0.7.
    // Cancelling keeps that value instead of restoring the one before the drag.
    EXPECT_FLOAT_EQ(slider->progress(), 0.7f);
    EXPECT_EQ(events, std::vector<std::string> { "cancel" });
    clean(slider);
}

TEST_F(SliderTest, EveryChangeAsksForTheNextFrameInEitherLook)
{
    auto slider = makeSlider(1);
    // Assigning a fresh value zeroes the count in place, so requests made while the slider was
    // built and placed are left out, and the slider keeps the same container.
    container = {};
    slider->setProgress(0.3f);
    EXPECT_EQ(container.needsDisplay, 1) << "in the loading look";
    slider->setProgress(0.3f);
    slider->setAppearance(EMEAGLSlider::LoadingBar);
    EXPECT_EQ(container.needsDisplay, 1) << "unchanged values ask for nothing";
    slider->setAppearance(EMEAGLSlider::Slider);
    EXPECT_EQ(container.needsDisplay, 2);
    slider->setProgress(0.4f);
    EXPECT_EQ(container.needsDisplay, 3) << "as a slider";
    slider->setHidden(true);
    slider->setHidden(true);
    slider->setDark(false);
    // Only the first setHidden(true) adds to the count: the second repeats it, and the slider is
    // already not dark.
    EXPECT_EQ(container.needsDisplay, 4);
    EXPECT_FLOAT_EQ(slider->progress(), 0.4f) << "hiding keeps the value";
    clean(slider);
}

// Draws the slider alone into a 320 × 66 framebuffer set up as the surface sets up its own; answers the red of
// each column of the row through the track's centre.
std::vector<uint8_t> trackRow(EMEAGLSlider& slider)
{
    const int w = 320, h = 66;
    GLuint framebuffer = 0, colour = 0;
    gles::glGenFramebuffersOES(1, &framebuffer);
    gles::glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gles::glGenRenderbuffersOES(1, &colour);
    gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, colour);
    gles::glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, w, h);
    gles::glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, colour);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel with the origin at the bottom left, so the slider's pixel coordinates
    // are also the columns and rows read back.
    glOrthof(0, w, 0, h, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // On white, a column that nothing was drawn on reads 255, which lets the tests tell the dark
    // bar from the background.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    slider.draw();
    std::vector<uint8_t> pixels(size_t(w) * 4);
    // Row 33 matches the centre height given by makeSlider at scale 1; the pixels must be copied
    // out before the buffers are deleted.
    glReadPixels(0, 33, w, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gles::glDeleteRenderbuffersOES(1, &colour);
    gles::glDeleteFramebuffersOES(1, &framebuffer);
    std::vector<uint8_t> reds;
    for (int x = 0; x < w; ++x) reds.push_back(pixels[size_t(x) * 4]);
    return reds;
}

TEST_F(SliderTest, TheLoadingBarGrowsFromTheCentreToTheWholeTrack)
{
    auto slider = makeSlider(1);
    slider->setDark(true);
    // The bar reaches half the track times the progress to each side: 122.5 * 0.5 = 61.25, written
    // as 61, with one column of tolerance below. At 0 no column may be dark.
    struct Case {
        float progress;
        int from, to; // the columns drawn
    } cases[] = { { 0, 0, 0 }, { 0.5f, 160 - 61, 160 + 61 }, { 1, 160 - 122, 160 + 122 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        slider->setProgress(c.progress);
        const std::vector<uint8_t> reds = trackRow(*slider);
        int first = -1, last = -1;
        for (int x = 0; x < int(reds.size()); ++x)
            if (reds[size_t(x)] < 200) {
                if (first < 0) first = x;
                last = x;
            }
        if (c.progress == 0) {
            EXPECT_EQ(first, -1);
        } else {
            EXPECT_NEAR(first, c.from, 1);
            EXPECT_NEAR(last, c.to, 1);
        }
    }
    // Progress is still 1 here, so the white row comes from hiding and not from an empty bar.
    slider->setHidden(true);
    for (uint8_t red : trackRow(*slider)) EXPECT_EQ(red, 255);
    clean(slider);
}

TEST_F(SliderTest, CleaningDeletesTheAtlasTexture)
{
    auto slider = makeSlider(2);
    // The name is kept because it is needed after the cleaning, when GL is asked whether it still
    // denotes a texture.
    const GLuint texture = slider->texture();
    EXPECT_TRUE(glIsTexture(texture));
    slider->cleanGLContext();
    EXPECT_FALSE(glIsTexture(texture));
    slider.reset();
}

} // namespace
} // namespace lumentra
