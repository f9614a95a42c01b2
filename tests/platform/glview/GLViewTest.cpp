// A GL-backed view: its context takes the renderbuffer's storage from the view's layer at the view's pixel size,
// and what it presents becomes the layer the window composites, opaque and upright.
#include <array>
#include <memory>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "gl/Context.h"
#include "foundation/PixelPasses.h"
#include "gl/FramebufferObject.h"
#include "glview/GLView.h"
#include "support/Colours.h"
#include "support/TestSupport.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

using namespace lumentra::test::colours;

// Renders a red band `band` points high along its top over a white clear of alpha 0, as the reading surface
// clears; GL names are deleted by clean() while the context is current. With `topRowFirst` the view draws its
// top at GL's row 0 and says so to its layer.
class BandView : public ui::GLView {
public:
    BandView(const gfx::Rect& frame, double band, bool topRowFirst = false)
        : GLView(frame)
        , m_band(band)
        , m_topRowFirst(topRowFirst)
        , m_context(gles::Context::create())
    {
        glLayer()->setTopRowFirst(topRowFirst);
    }
    ~BandView() override { EXPECT_EQ(m_framebuffer, 0u) << "clean() first"; }

    bool hasContext() const { return m_context != nullptr; }
    int presents = 0;
    // When set, the next frame clears these areas (GL's rows, from row 0) to blue and presents them alone.
    std::vector<gles::PixelArea> changed;
    GLint storageWidth = 0;
    GLint storageHeight = 0;

    void layoutSubviews() override
    {
        gles::Context::setCurrentContext(m_context.get());
        if (!m_framebuffer) {
            gles::glGenFramebuffersOES(1, &m_framebuffer);
            gles::glGenRenderbuffersOES(1, &m_renderbuffer);
        }
        gles::glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_framebuffer);
        gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_renderbuffer);
        EXPECT_TRUE(m_context->renderbufferStorage(GL_RENDERBUFFER_OES, glLayer()));
        gles::glFramebufferRenderbufferOES(
            GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, m_renderbuffer);
        gles::glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &storageWidth);
        gles::glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &storageHeight);
        setNeedsDisplay();
    }

    void displayLayer(ui::Layer&) override
    {
        gles::Context::setCurrentContext(m_context.get());
        if (!changed.empty()) {
            glEnable(GL_SCISSOR_TEST);
            glClearColor(0, 0, 1, 1);
            for (const gles::PixelArea& area : changed) {
                glScissor(area.x, area.y, area.width, area.height);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            glDisable(GL_SCISSOR_TEST);
            gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_renderbuffer);
            if (m_context->presentRenderbuffer(GL_RENDERBUFFER_OES, std::span<const gles::PixelArea>(changed)))
                ++presents;
            changed.clear();
            return;
        }
        const double scale = contentScaleFactor();
        glViewport(0, 0, storageWidth, storageHeight);
        glClearColor(1, 1, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        const GLint band = GLint(m_band * scale);
        glScissor(0, m_topRowFirst ? 0 : storageHeight - band, storageWidth, band);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_renderbuffer);
        if (m_context->presentRenderbuffer(GL_RENDERBUFFER_OES)) ++presents;
    }

    void clean()
    {
        gles::Context::setCurrentContext(m_context.get());
        gles::glDeleteFramebuffersOES(1, &m_framebuffer);
        gles::glDeleteRenderbuffersOES(1, &m_renderbuffer);
        m_framebuffer = m_renderbuffer = 0;
        gles::Context::setCurrentContext(nullptr);
    }

private:
    double m_band;
    bool m_topRowFirst;
    std::unique_ptr<gles::Context> m_context;
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffer = 0;
};

} // namespace

TEST(GLView, PresentedPixelsAreTheLayerTheWindowComposites)
{
    const struct {
        const char* name;
        ui::DeviceProfile profile;
        bool topRowFirst;
    } profiles[] = { { "phone-1x", ui::DeviceProfile::phone(1), false }, { "pad-2x", ui::DeviceProfile::pad(2), false },
        { "pad-2x-top-row-first", ui::DeviceProfile::pad(2), true } };
    for (const auto& p : profiles) {
        SCOPED_TRACE(p.name);
        ui::TestDriver driver(p.profile);
        auto view = std::make_shared<BandView>(gfx::Rect { 20, 40, 100, 60 }, 10, p.topRowFirst);
        ASSERT_TRUE(view->hasContext()) << gles::Context::creationError();
        driver.window().addSubview(view);
        driver.runPending();
        const double s = p.profile.scale;
        EXPECT_EQ(view->storageWidth, int(100 * s));
        EXPECT_EQ(view->storageHeight, int(60 * s));
        EXPECT_EQ(view->presents, 1) << "laid out and displayed once in the turn";
        EXPECT_EQ(driver.pixelAt({ 20, 40 }), kRed) << "the top band stays at the top";
        EXPECT_EQ(driver.pixelAt({ 119.9, 49.9 }), kRed);
        EXPECT_EQ(driver.pixelAt({ 20, 50 }), kWhite) << "cleared with alpha 0, shown opaque";
        EXPECT_EQ(driver.pixelAt({ 119.9, 99.9 }), kWhite);
        EXPECT_EQ(driver.pixelAt({ 19.9, 60 }), kBlack);
        EXPECT_EQ(driver.pixelAt({ 60, 100 }), kBlack);
        ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/ui-glview-" + p.name + ".png"));

        // A new size takes new storage and a new frame in the same turn.
        view->setFrame({ 20, 40, 50, 30 });
        driver.runPending();
        EXPECT_EQ(view->storageWidth, int(50 * s));
        EXPECT_EQ(driver.pixelAt({ 69.9, 45 }), kRed);
        EXPECT_EQ(driver.pixelAt({ 69.9, 69.9 }), kWhite);
        EXPECT_EQ(driver.pixelAt({ 80, 45 }), kBlack);
        view->clean();
    }
}

// A frame that changed in areas apart is composited again in those areas alone, also where they touch: not in the
// box round them.
TEST(GLView, AFrameChangedInAreasApartIsCompositedOnlyThere)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    auto view = std::make_shared<BandView>(gfx::Rect { 20, 40, 100, 60 }, 10, true);
    ASSERT_TRUE(view->hasContext()) << gles::Context::creationError();
    driver.window().addSubview(view);
    driver.runPending();
    ASSERT_EQ(view->presents, 1);
    // Two bands of rows, one above the other, of different widths, and a small area well apart.
    view->changed = { { 0, 0, 40, 10 }, { 0, 10, 80, 10 }, { 90, 50, 5, 5 } };
    const int64_t before = fnd::pixelPassTotal(fnd::PixelPass::Composite);
    view->setNeedsDisplay();
    driver.runPending();
    ASSERT_EQ(view->presents, 2);
    EXPECT_EQ(fnd::pixelPassTotal(fnd::PixelPass::Composite) - before, 40 * 10 + 80 * 10 + 5 * 5);
    EXPECT_EQ(driver.pixelAt({ 20 + 39.5, 40.5 }), kBlue);
    EXPECT_EQ(driver.pixelAt({ 20 + 79.5, 40 + 19.5 }), kBlue);
    EXPECT_EQ(driver.pixelAt({ 20 + 94.5, 40 + 54.5 }), kBlue);
    EXPECT_EQ(driver.pixelAt({ 20 + 40.5, 40.5 }), kRed) << "beside the areas the last frame stays";
    EXPECT_EQ(driver.pixelAt({ 20 + 80.5, 40 + 19.5 }), kWhite);
    view->clean();
}
