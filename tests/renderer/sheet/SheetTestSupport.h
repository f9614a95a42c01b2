#pragma once
// The sheet tests' ground: the sample book laid out by a pager of the device profile in force, and a GL
// context of the test's own made current, as the surface's is while it builds and draws its sheets.
#include <memory>

#include "gl/Context.h"
#include "renderer/support/RendererTestSupport.h"

namespace lumentra::test {

class SheetTest : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        m_context = gles::Context::create();
        ASSERT_TRUE(m_context) << gles::Context::creationError();
        ASSERT_TRUE(gles::Context::setCurrentContext(m_context.get()));
    }
    void TearDown() override
    {
        finishPager(m_pager);
        gles::Context::setCurrentContext(nullptr);
        m_context.reset();
        RendererTest::TearDown();
    }

    // The sample book laid out to the end for the profile in force.
    const epubPagerRef& laidOutSample(int mode = 0, double fontSize = 16)
    {
        m_book = openBook(sampleBookPath());
        PageGeometry geometry = currentGeometry();
        geometry.doublePages = mode == 1;
        m_pager = makePager(m_book, geometry, fontSize);
        EXPECT_TRUE(pumpUntil([&] { return m_pager->loadingComplete(); }));
        return m_pager;
    }

    std::unique_ptr<gles::Context> m_context;
    OpenBook m_book;
    epubPagerRef m_pager;
};

} // namespace lumentra::test
