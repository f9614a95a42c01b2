// OpenGL ES 1.1 contexts on the process's surfaceless display: creation, current contexts (and what other users of
// EGL in the process do to them), renderbuffer storage taken from a drawable and presentation read back top row
// first.
#include "gl/Context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gl/Display.h"
#include "gl/FramebufferObject.h"
#include "support/LeakCheck.h"

using namespace lumentra;
using gles::Context;

namespace {

// A drawable that keeps what it was shown, rows from the top.
class RecordingDrawable : public gles::Drawable {
public:
    RecordingDrawable(int width, int height)
        : m_width(width)
        , m_height(height)
    {
    }
    int drawableWidth() const override { return m_width; }
    int drawableHeight() const override { return m_height; }
    void present(const gles::RenderedPixels& pixels) override
    {
        width = pixels.width;
        height = pixels.height;
        // The buffer is sized anew for each frame and filled row by row without gaps, so at() can
        // find a pixel from the width alone.
        rows.assign(size_t(width) * size_t(height) * 4, 0);
        for (int y = 0; y < height; ++y)
            std::copy(pixels.row(y), pixels.row(y) + size_t(width) * 4, rows.begin() + size_t(y) * size_t(width) * 4);
        ++presents;
    }
    // Returns the bytes in the order red, green, blue, alpha. Needs an earlier present() and a
    // pixel inside the frame, as nothing is range-checked. In a 16 x 8 frame, pixel (3, 7) starts
    // at byte (7 * 16 + 3) * 4 = 460.
    std::array<uint8_t, 4> at(int x, int y) const
    {
        const uint8_t* p = rows.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return { p[0], p[1], p[2], p[3] };
    }

    // The size of the last frame shown, zero until present() runs. It is kept apart from m_width
    // and m_height, the size offered to the context, so a test can compare what arrived with what
    // was asked for.
    int width = 0;
    int height = 0;
    int presents = 0;
    std::vector<uint8_t> rows;

private:
    int m_width;
    int m_height;
};

// A framebuffer with a colour renderbuffer from `drawable` and a 16-bit depth renderbuffer, as the reading
// surface makes one. Deletes its names when it goes, while the context is still current.
struct Framebuffer {
    GLuint framebuffer = 0;
    GLuint color = 0;
    GLuint depth = 0;
    // Kept as a flag for the test to assert, because gtest's ASSERT macros return from the
    // function and cannot be used in a constructor.
    bool storageTaken = false;

    // Needs a current context and a non-null drawable. Storage and parameter calls act on whatever
    // renderbuffer is bound, so each buffer is bound before it is given storage.
    Framebuffer(Context& context, const std::shared_ptr<gles::Drawable>& drawable)
    {
        gles::glGenFramebuffersOES(1, &framebuffer);
        gles::glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        gles::glGenRenderbuffersOES(1, &color);
        gles::glGenRenderbuffersOES(1, &depth);
        gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, color);
        storageTaken = context.renderbufferStorage(GL_RENDERBUFFER_OES, drawable);
        gles::glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, color);
        gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, depth);
        // The depth buffer takes the drawable's size because the OES framebuffer extension calls a
        // framebuffer incomplete when its attachments differ in size.
        gles::glRenderbufferStorageOES(
            GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, drawable->drawableWidth(), drawable->drawableHeight());
        gles::glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
        // Colour is bound again last, since presentRenderbuffer() and the size queries in the
        // tests work on the bound renderbuffer, which would otherwise be the depth one.
        gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, color);
    }
    ~Framebuffer()
    {
        gles::glDeleteFramebuffersOES(1, &framebuffer);
        gles::glDeleteRenderbuffersOES(1, &color);
        gles::glDeleteRenderbuffersOES(1, &depth);
    }
};

// Clears the whole buffer to blue and its top `band` rows to red (GL's y runs up from the bottom row).
void paintTopBand(int width, int height, int band)
{
    // The first clear relies on the scissor test being off, which is why it is turned off again at
    // the end: left on, it would confine the next full clear to the old band.
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // With height 8 and band 2 the scissor box starts at y = 6 and covers GL rows 6 and 7, which
    // are presented as rows 0 and 1. A band of 0 gives an empty box, and the buffer stays blue.
    glScissor(0, height - band, width, band);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

class GLContextTest : public ::testing::Test {
protected:
    // Runs after the test body's locals are gone, also when an ASSERT ended the body early. The
    // refusal and the current context are set through static functions and outlive a test, so both
    // are reset here for the next one.
    void TearDown() override
    {
        Context::setRefusalForTesting(gles::Refusal::None);
        Context::setCurrentContext(nullptr);
    }
};

constexpr std::array<uint8_t, 4> kRed { 255, 0, 0, 255 };
constexpr std::array<uint8_t, 4> kBlue { 0, 0, 255, 255 };

} // namespace

TEST_F(GLContextTest, TheDisplayOffersExactlyEightBitsAComponent)
{
    gles::Display* display = gles::Display::shared();
    ASSERT_NE(display, nullptr) << gles::Display::openingError();
    // Equality is checked because eglChooseConfig treats component sizes as minimums: a request
    // for 8 bits may be answered with a config of 10.
    for (EGLint attribute : { EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE, EGL_ALPHA_SIZE }) {
        EGLint bits = 0;
        ASSERT_TRUE(eglGetConfigAttrib(display->handle(), display->config(), attribute, &bits));
        EXPECT_EQ(bits, 8) << "attribute 0x" << std::hex << attribute;
    }
}

TEST_F(GLContextTest, PresentedPixelsArriveTopRowFirstAtEveryPixelSize)
{
    // A phone and a tablet page at both scales, a spread, and the degenerate sizes.
    const struct {
        int width, height;
    } sizes[] = { { 1, 1 }, { 3, 2 }, { 320, 480 }, { 640, 960 }, { 768, 1024 }, { 2048, 1536 }, { 1, 700 } };
    auto context = Context::create();
    ASSERT_TRUE(context) << Context::creationError();
    ASSERT_TRUE(Context::setCurrentContext(context.get()));
    EXPECT_EQ(Context::currentContext(), context.get());
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        auto drawable = std::make_shared<RecordingDrawable>(size.width, size.height);
        // Declared after the context and the drawable, so it is destroyed before them and deletes
        // its names while the context is still current. The next size then starts with new names
        // in the same context.
        Framebuffer fb(*context, drawable);
        ASSERT_TRUE(fb.storageTaken);
        GLint width = 0, height = 0, redBits = 0, alphaBits = 0;
        gles::glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
        gles::glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &height);
        EXPECT_EQ(width, size.width);
        EXPECT_EQ(height, size.height);
        ASSERT_EQ(gles::glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
        // These bit counts describe the framebuffer now bound, so they show the precision of the
        // storage the drawable's renderbuffer was given, not that of the display's config.
        glGetIntegerv(GL_RED_BITS, &redBits);
        glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
        EXPECT_EQ(redBits, 8);
        EXPECT_EQ(alphaBits, 8);

        // A buffer one row high has the same row at top and bottom, so it gets no band and is
        // expected blue throughout. At 320 x 480, row 0 must be red and row 479 blue.
        const int band = size.height > 1 ? 1 : 0;
        paintTopBand(size.width, size.height, band);
        ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
        ASSERT_EQ(drawable->presents, 1);
        ASSERT_EQ(drawable->width, size.width);
        ASSERT_EQ(drawable->height, size.height);
        // Both ends of the top row are checked along with the bottom corner, so a frame that is
        // upside down or has its rows shifted sideways shows up.
        EXPECT_EQ(drawable->at(0, 0), band ? kRed : kBlue);
        EXPECT_EQ(drawable->at(size.width - 1, 0), band ? kRed : kBlue);
        EXPECT_EQ(drawable->at(size.width - 1, size.height - 1), kBlue);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(GLContextTest, ADrawableOfferingMemoryGetsWordsAsRenderedWithoutPresent)
{
    // Memory of packed rows takes the pixels straight: native words 0xAARRGGBB, the alpha as rendered, GL's
    // bottom row first. Memory with gaps between its rows cannot be read into and falls back to present().
    class MemoryDrawable : public RecordingDrawable {
    public:
        // The height here is the parameter, which hides the inherited field that is still zero.
        // The memory is built before m_stride, in order of declaration, and so takes its size from
        // the stride parameter: 20 * 3 = 60 bytes packed, or 28 * 3 = 84 with gaps.
        MemoryDrawable(int width, int height, size_t stride)
            : RecordingDrawable(width, height)
            , memory(stride * size_t(height), 0)
            , m_stride(stride)
        {
        }
        // Hands out a pointer into the vector, which keeps its size for the drawable's life, so
        // the pointer stays valid while the pixels are written. The stride is in bytes.
        gles::PixelDestination destination(int, int) override { return { memory.data(), m_stride }; }
        void presentedInPlace() override { ++inPlace; }
        // Rows count from the start of the memory, which is GL's bottom row, whereas at() counts
        // from the top. Copying the four bytes into a word reads them in the machine's own byte
        // order, as 0xAARRGGBB is defined.
        uint32_t word(int x, int row) const
        {
            uint32_t w = 0;
            std::memcpy(&w, memory.data() + size_t(row) * m_stride + size_t(x) * 4, 4);
            return w;
        }
        std::vector<uint8_t> memory;
        int inPlace = 0;

    private:
        size_t m_stride;
    };
    auto context = Context::create();
    ASSERT_TRUE(context && Context::setCurrentContext(context.get()));
    // Five pixels of four bytes make a packed row of 20 bytes; the second stride leaves 8 unused
    // bytes after each row and must lead to present().
    for (size_t stride : { size_t(5 * 4), size_t(5 * 4 + 8) }) {
        SCOPED_TRACE(stride);
        auto drawable = std::make_shared<MemoryDrawable>(5, 3, stride);
        Framebuffer fb(*context, drawable);
        glViewport(0, 0, 5, 3);
        // A component of 0.5 is stored as 128, or 0x80, so this colour becomes the word
        // 0x80ff8000. Red stays at ff beside the half alpha, which shows that colour is not
        // multiplied by alpha on the way.
        glClearColor(1, 0.5f, 0, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        // Only GL's bottom row turns blue, so the two paths can be told apart: it is row 0 in the
        // drawable's memory but row 2 in a presented frame.
        glScissor(0, 0, 5, 1);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
        if (stride == 5 * 4) {
            EXPECT_EQ(drawable->inPlace, 1);
            EXPECT_EQ(drawable->presents, 0);
            EXPECT_EQ(drawable->word(0, 0), 0xff0000ffu) << "GL's bottom row first";
            EXPECT_EQ(drawable->word(4, 0), 0xff0000ffu);
            EXPECT_EQ(drawable->word(0, 2), 0x80ff8000u);
            EXPECT_EQ(drawable->word(4, 1), 0x80ff8000u);
        } else {
            // The drawable did offer memory, but the fallback must not also report it as filled:
            // exactly one of the two notifications may come per frame.
            EXPECT_EQ(drawable->inPlace, 0);
            EXPECT_EQ(drawable->presents, 1);
            EXPECT_EQ(drawable->at(0, 2), kBlue);
            EXPECT_EQ(drawable->at(0, 0), (std::array<uint8_t, 4> { 255, 128, 0, 128 }));
        }
    }
}

TEST_F(GLContextTest, AFrameChangedInAnAreaIsReadOnlyInThatAreaIntoMemoryHoldingTheLastFrame)
{
    // The memory (8 x 5 words) starts as 0x11 bytes: what a read leaves alone keeps them. The renderbuffer is
    // cleared to opaque red; only memory that still holds the last frame takes the area alone (or, for an area as
    // wide as half the rows, its rows), as words 0xAARRGGBB, and hears of the area alone.
    class LastFrameDrawable : public RecordingDrawable {
    public:
        // As above, width and height are the parameters and not the inherited fields, which stay
        // zero in this test unless present() is called.
        LastFrameDrawable(int width, int height, bool holdsLastFrame)
            : RecordingDrawable(width, height)
            , memory(size_t(width) * size_t(height) * 4, 0x11)
            , m_holdsLastFrame(holdsLastFrame)
        {
        }
        // The third value tells the context whether the memory still holds the previous frame.
        // Without that, pixels outside the changed area would be stale, so the whole frame has to
        // be read.
        gles::PixelDestination destination(int width, int) override
        {
            return { memory.data(), size_t(width) * 4, m_holdsLastFrame };
        }
        void presentedInPlace() override { ++whole; }
        void presentedInPlace(const gles::PixelArea& area) override { areas.push_back(area); }
        // Both area forms append to the same list, so the table need not say which of them the
        // context calls, only which areas arrive and in what order.
        void presentedInPlace(std::span<const gles::PixelArea> changed) override
        {
            areas.insert(areas.end(), changed.begin(), changed.end());
        }
        // One byte is enough to tell: the red word 0xffff0000 begins with 00 or ff in memory,
        // depending on byte order, and never with 11. The 8 is the width of the drawables in this
        // test.
        bool untouched(int x, int row) const { return memory[(size_t(row) * 8 + size_t(x)) * 4] == 0x11; }
        uint32_t word(int x, int row) const
        {
            uint32_t w = 0;
            std::memcpy(&w, memory.data() + (size_t(row) * 8 + size_t(x)) * 4, 4);
            return w;
        }
        std::vector<uint8_t> memory;
        int whole = 0;
        std::vector<gles::PixelArea> areas;

    private:
        bool m_holdsLastFrame;
    };
    // One frame: the areas passed in, the areas the drawable should be told of, and the areas
    // whose pixels should change in memory. The last two differ when more is read than was
    // reported as changed.
    struct Case {
        const char* what;
        bool holdsLastFrame;
        std::vector<gles::PixelArea> changed;
        // What is reported (none: the whole frame, through presentedInPlace()).
        std::optional<std::vector<gles::PixelArea>> reported;
        // What is read (none: the whole frame).
        std::vector<gles::PixelArea> read;
    };
    // Areas are clipped first: { -3, 3, 20, 9 } spans columns -3 to 16 and rows 3 to 11, leaving {
    // 0, 3, 8, 2 } of the 8 x 5 buffer. A width of 6 is at least half of 8, so { 1, 1, 6, 2 } is
    // read as { 0, 1, 8, 2 } but reported unwidened. A single empty area is still reported, with
    // nothing read, while an outside area in a list is left out.
    const Case cases[] = {
        { "a rectangle inside", true, { { 2, 1, 3, 2 } }, { { { 2, 1, 3, 2 } } }, { { 2, 1, 3, 2 } } },
        { "full rows", true, { { 0, 2, 8, 2 } }, { { { 0, 2, 8, 2 } } }, { { 0, 2, 8, 2 } } },
        // As wide as half its rows or more: its whole rows are read.
        { "a wide rectangle", true, { { 1, 1, 6, 2 } }, { { { 1, 1, 6, 2 } } }, { { 0, 1, 8, 2 } } },
        { "clipped to the renderbuffer", true, { { -3, 3, 20, 9 } }, { { { 0, 3, 8, 2 } } }, { { 0, 3, 8, 2 } } },
        { "nothing", true, { { 4, 4, 0, 3 } }, { { { 4, 4, 0, 1 } } }, { { 4, 4, 0, 1 } } },
        // The drawable hears of each, not of the box round them; only they are read.
        { "two areas", true, { { 1, 0, 2, 1 }, { 4, 3, 3, 2 } }, { { { 1, 0, 2, 1 }, { 4, 3, 3, 2 } } },
            { { 1, 0, 2, 1 }, { 4, 3, 3, 2 } } },
        { "an area and one outside", true, { { 1, 1, 2, 2 }, { 9, 0, 3, 3 } }, { { { 1, 1, 2, 2 } } },
            { { 1, 1, 2, 2 } } },
        { "memory without the last frame", false, { { 2, 1, 3, 2 } }, std::nullopt, { { 0, 0, 8, 5 } } },
    };
    auto context = Context::create();
    ASSERT_TRUE(context && Context::setCurrentContext(context.get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new drawable for each case brings back the 0x11 fill, so no pixels from an earlier
        // case can pass as freshly read ones.
        auto drawable = std::make_shared<LastFrameDrawable>(8, 5, c.holdsLastFrame);
        Framebuffer fb(*context, drawable);
        glViewport(0, 0, 8, 5);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Cases with one area use the single-area overload and the others the span overload, so
        // the table covers both.
        if (c.changed.size() == 1) {
            ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES, c.changed[0]));
        } else {
            ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES, std::span<const gles::PixelArea>(c.changed)));
        }
        if (c.reported) {
            EXPECT_EQ(drawable->whole, 0);
            EXPECT_EQ(drawable->areas, *c.reported);
        } else {
            EXPECT_EQ(drawable->whole, 1);
            EXPECT_TRUE(drawable->areas.empty());
        }
        for (int row = 0; row < 5; ++row)
            for (int x = 0; x < 8; ++x) {
                // The areas are half-open: { 2, 1, 3, 2 } covers columns 2 to 4 and rows 1 and 2.
                // Rows match GL's y directly, because the memory starts with the bottom row.
                const bool inside = std::any_of(c.read.begin(), c.read.end(), [&](const gles::PixelArea& a) {
                    return x >= a.x && x < a.x + a.width && row >= a.y && row < a.y + a.height;
                });
                // Checked both ways for each of the 40 pixels: those in a read area must have
                // changed, and those outside must still hold the fill, which catches reading too
                // much as well as too little.
                EXPECT_EQ(drawable->untouched(x, row), !inside) << "pixel " << x << ", row " << row;
                if (inside) {
                    EXPECT_EQ(drawable->word(x, row), 0xffff0000u) << "pixel " << x << ", row " << row;
                }
            }
    }
}

TEST_F(GLContextTest, PresentingReadsTheRenderbufferEvenWhenAnotherFramebufferIsBound)
{
    auto context = Context::create();
    ASSERT_TRUE(context && Context::setCurrentContext(context.get()));
    auto drawable = std::make_shared<RecordingDrawable>(8, 4);
    Framebuffer fb(*context, drawable);
    paintTopBand(8, 4, 2);
    GLuint other = 0;
    gles::glGenFramebuffersOES(1, &other);
    // The new framebuffer has no attachments, so there is nothing to read through it. Binding it
    // leaves the renderbuffer binding alone, and the colour buffer is still the one to present.
    gles::glBindFramebufferOES(GL_FRAMEBUFFER_OES, other);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    // A band of 2 in 4 rows puts the edge between rows 1 and 2, so these two checks also fix the
    // direction of the rows.
    EXPECT_EQ(drawable->at(0, 1), kRed);
    EXPECT_EQ(drawable->at(0, 2), kBlue);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(GLuint(bound), other) << "the caller's framebuffer stays bound";
    gles::glDeleteFramebuffersOES(1, &other);
}

TEST_F(GLContextTest, StorageAndPresentationRefuseWhatTheyCannotServe)
{
    auto context = Context::create();
    auto other = Context::create();
    ASSERT_TRUE(context && other);
    auto drawable = std::make_shared<RecordingDrawable>(16, 16);

    // Not current.
    EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER_OES, drawable));
    // The context exists but has not been made current, so it must refuse before the lack of a
    // bound renderbuffer comes into question.
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));

    ASSERT_TRUE(Context::setCurrentContext(context.get()));
    // No renderbuffer bound.
    EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER_OES, drawable));
    {
        // From here a renderbuffer with good storage is bound, so each refusal below comes from
        // the one thing that is wrong in its call.
        Framebuffer fb(*context, drawable);
        ASSERT_TRUE(fb.storageTaken);
        // Wrong target, no drawable, sizes GL cannot hold.
        EXPECT_FALSE(context->renderbufferStorage(GL_FRAMEBUFFER_OES, drawable));
        EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER_OES, nullptr));
        EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER_OES, std::make_shared<RecordingDrawable>(0, 10)));
        EXPECT_FALSE(
            context->renderbufferStorage(GL_RENDERBUFFER_OES, std::make_shared<RecordingDrawable>(1 << 20, 10)));
        GLint width = 0;
        gles::glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
        EXPECT_EQ(width, 16) << "a refused storage leaves the renderbuffer as it was";
        // The bound renderbuffer could be presented through its own context; the refusal is
        // because other is not current on this thread.
        EXPECT_FALSE(other->presentRenderbuffer(GL_RENDERBUFFER_OES)) << "another context's renderbuffer";

        // Storage that no drawable gave cannot be presented; nor can that of a drawable that is gone.
        GLuint plain = 0;
        gles::glGenRenderbuffersOES(1, &plain);
        gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, plain);
        gles::glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, 4, 4);
        EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
        gles::glDeleteRenderbuffersOES(1, &plain);
        // Deleting the bound renderbuffer leaves none bound. Without this line the last check
        // would be refused for that reason and would say nothing about the drawable.
        gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, fb.color);
        // The test holds the last shared pointer, so this destroys the drawable, provided that the
        // context does not own it too. The refusal below depends on the context not keeping it
        // alive.
        drawable.reset();
        EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    }
}

TEST_F(GLContextTest, CurrentContextsBelongToTheirThreadAndGoWithTheirContext)
{
    auto context = Context::create();
    ASSERT_TRUE(context);
    ASSERT_TRUE(Context::setCurrentContext(context.get()));
    // Joined at once, so the main thread waits with its context still current while the checks
    // run. The refused call must leave the new thread without a current context.
    std::thread([&] {
        EXPECT_EQ(Context::currentContext(), nullptr);
        EXPECT_FALSE(Context::setCurrentContext(context.get())) << "current on the main thread already";
        EXPECT_EQ(Context::currentContext(), nullptr);
    }).join();
    // Destroyed while current on this thread: the current context has to become null and not a
    // pointer to a deleted object. Setting null again afterwards still counts as success.
    context.reset();
    EXPECT_EQ(Context::currentContext(), nullptr);
    EXPECT_TRUE(Context::setCurrentContext(nullptr));
}

// What WebKit does to the process's EGL as its first web view is made: it opens the surfaceless platform's display,
// makes a context of its own current on the thread, lets it go and terminates the display. Our contexts and the
// frames drawn in them live on, one made before is current again once set so, and new ones are made.
TEST_F(GLContextTest, AnotherLibraryProbingAndTerminatingTheSurfacelessDisplayLeavesOurContextsWorking)
{
    auto context = Context::create();
    ASSERT_TRUE(context) << Context::creationError();
    ASSERT_TRUE(Context::setCurrentContext(context.get()));
    auto drawable = std::make_shared<RecordingDrawable>(16, 8);
    Framebuffer fb(*context, drawable);
    ASSERT_TRUE(fb.storageTaken);

    auto getPlatformDisplay
        = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    ASSERT_NE(getPlatformDisplay, nullptr);
    // EGL hands out one display for the same platform and native display, so this may be the very
    // display our contexts use, and terminating it can then reach them.
    EGLDisplay theirs = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    ASSERT_TRUE(eglInitialize(theirs, &major, &minor));
    const EGLint wanted[] = { EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE };
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE(eglChooseConfig(theirs, wanted, &config, 1, &count) && count == 1);
    const EGLint attributes[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
    EGLContext their = eglCreateContext(theirs, config, EGL_NO_CONTEXT, attributes);
    ASSERT_NE(their, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(theirs, EGL_NO_SURFACE, EGL_NO_SURFACE, their));
    // The bindings were changed through EGL directly, without a call to setCurrentContext(), so
    // currentContext() has to follow what EGL holds current and not a pointer remembered from the
    // last call.
    EXPECT_EQ(Context::currentContext(), nullptr) << "theirs is current now, not ours";
    // Released before it is destroyed, because EGL puts off destroying a context that is still
    // current on a thread.
    ASSERT_TRUE(eglMakeCurrent(theirs, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    eglDestroyContext(theirs, their);
    eglTerminate(theirs);
    EXPECT_EQ(Context::currentContext(), nullptr);

    // Letting their context go does not bring ours back; it has to be set again before GL calls
    // reach it.
    ASSERT_TRUE(Context::setCurrentContext(context.get()));
    EXPECT_EQ(Context::currentContext(), context.get());
    // The names in fb were made before the display was terminated. Binding, painting and
    // presenting with them shows that the objects and the drawable's storage outlived it.
    gles::glBindFramebufferOES(GL_FRAMEBUFFER_OES, fb.framebuffer);
    gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, fb.color);
    paintTopBand(16, 8, 2);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    EXPECT_EQ(drawable->at(3, 0), kRed);
    EXPECT_EQ(drawable->at(3, 7), kBlue);

    auto another = Context::create();
    EXPECT_TRUE(another) << Context::creationError();
    EXPECT_TRUE(Context::setCurrentContext(another.get()));
    // Also needed for cleanup: fb is destroyed at the end of the test and must delete its names in
    // the context that made them, not in the other one.
    EXPECT_TRUE(Context::setCurrentContext(context.get()));
}

TEST_F(GLContextTest, TheTestHookRefusesCreationOrMakingCurrentWithoutLeaking)
{
    Context::setRefusalForTesting(gles::Refusal::Creation);
    // Repeated so that anything left behind by a failed creation would add up for the leak check
    // at the end.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Context::create(), nullptr);
    EXPECT_NE(Context::creationError(), "");

    // The comma operator lifts the refusal before create() runs. The success must also clear the
    // error text left by the failures above.
    auto existing = (Context::setRefusalForTesting(gles::Refusal::None), Context::create());
    ASSERT_TRUE(existing);
    EXPECT_EQ(Context::creationError(), "");
    Context::setRefusalForTesting(gles::Refusal::MakeCurrent);
    EXPECT_FALSE(Context::setCurrentContext(existing.get()));
    EXPECT_EQ(Context::currentContext(), nullptr);
    // Released with the refusal still in force, so the context has to free what it holds without
    // ever having been made current.
    existing.reset();
    Context::setRefusalForTesting(gles::Refusal::None);
    EXPECT_TRUE(lumentra::test::noLeaks());
}

TEST_F(GLContextTest, ContextsMadeUsedAndReleasedRepeatedlyLeaveNoLeak)
{
    for (int round = 0; round < 3; ++round) {
        auto context = Context::create();
        ASSERT_TRUE(context && Context::setCurrentContext(context.get()));
        auto drawable = std::make_shared<RecordingDrawable>(64, 32);
        {
            // The inner scope ends before the context is released below, since the deletions in
            // the destructor need it to be current.
            Framebuffer fb(*context, drawable);
            paintTopBand(64, 32, 4);
            ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
            // GL reports a name as a framebuffer only once it has been bound, so this confirms a
            // real object exists for the round to release.
            EXPECT_TRUE(gles::glIsFramebufferOES(fb.framebuffer));
        }
        ASSERT_TRUE(Context::setCurrentContext(nullptr));
    }
    // Checked after the loop, when the contexts and drawables of all three rounds have been
    // destroyed, so nothing still in use can be counted as a leak.
    EXPECT_TRUE(lumentra::test::noLeaks());
}
