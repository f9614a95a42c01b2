// Main-thread-only code refuses other threads in debug builds, where a fault of thread use shows at once.
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "ui/core/View.h"

using namespace lumentra;

#ifndef NDEBUG
namespace {
// Made on the main thread, changed from another.
ui::View* g_view = nullptr;
} // namespace

TEST(MainThreadOnlyDeathTest, ViewsAndTheMainLoopAbortOffTheMainThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto view = std::make_shared<ui::View>();
    g_view = view.get();
    struct Row {
        const char* what;
        void (*call)();
    } rows[] = {
        { "a view made", [] { ui::View another; } },
        { "a view changed",
            [] {
                g_view->setFrame({ 0, 0, 10, 10 });
            } },
        { "a subview added", [] { g_view->addSubview(nullptr); } },
        { "the main loop pumped", [] { fnd::RunLoop::main().runPending(); } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_DEATH(std::thread(row.call).join(), "called off the main thread");
    }
    // On the main thread the same calls go through.
    for (const Row& row : rows) row.call();
    g_view = nullptr;
}
#endif
