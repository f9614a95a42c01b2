// A GL-backed view: its context takes the renderbuffer's storage from the view's layer at the view's pixel size,
// and what it presents becomes the layer the window composites, opaque and upright.
#include <array>
#include <memory>

#include <gtest/gtest.h>

#include "gl/Context.h"
#include "gl/FramebufferObject.h"
#include "glview/GLView.h"
#include "support/Colours.h"
#include "support/TestSupport.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

using namespace lumentra::test::colours;

// Renders a red band `band` points high along its top over a white clear of alpha 0, as the reading surface
// clears; GL names are deleted by clean() while the context is current.
class BandView : public ui::GLView {
public:
    BandView(const gfx::Rect& frame, double band)
        : GLView(frame)
        , m_band(band)
        , m_context(gles::Context::create())
    {
    }
    ~BandView() override { EXPECT_EQ(m_framebuffer, 0u) << "clean() first"; }

    bool hasContext() const { return m_context != nullptr; }
    int presents = 0;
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
        const double scale = contentScaleFactor();
        glViewport(0, 0, storageWidth, storageHeight);
        glClearColor(1, 1, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        const GLint band = GLint(m_band * scale);
        glScissor(0, storageHeight - band, storageWidth, band);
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
    } profiles[] = { { "phone-1x", ui::DeviceProfile::phone(1) }, { "pad-2x", ui::DeviceProfile::pad(2) } };
    for (const auto& p : profiles) {
        SCOPED_TRACE(p.name);
        ui::TestDriver driver(p.profile);
        auto view = std::make_shared<BandView>(gfx::Rect { 20, 40, 100, 60 }, 10);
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
