// The handler of an exception that nothing caught: it hears the exception's type and text as the process ends,
// and an installer gets back the handler it replaces, so that it can call it on.
#include <cstdio>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/Exception.h"
#include "foundation/UncaughtException.h"

namespace lumentra {
namespace {

void printingHandler(const std::string& typeName, const std::string& text)
{
    std::fprintf(stderr, "uncaught [%s] [%s]\n", typeName.c_str(), text.c_str());
}

void otherHandler(const std::string&, const std::string&) { }

TEST(UncaughtExceptionTest, SettingAHandlerAnswersThePreviousOne)
{
    const fnd::UncaughtExceptionHandler before = fnd::setUncaughtExceptionHandler(printingHandler);
    EXPECT_EQ(fnd::setUncaughtExceptionHandler(otherHandler), printingHandler);
    EXPECT_EQ(fnd::uncaughtExceptionHandler(), otherHandler);
    EXPECT_EQ(fnd::setUncaughtExceptionHandler(before), otherHandler);
}

TEST(UncaughtExceptionDeathTest, TheHandlerHearsTheTypeAndTextOfWhatNothingCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            fnd::setUncaughtExceptionHandler(printingHandler);
            std::thread([] { throw std::runtime_error("the shelf fell"); }).join();
        },
        "uncaught \\[std::runtime_error\\] \\[the shelf fell\\]");
    EXPECT_DEATH(
        {
            fnd::setUncaughtExceptionHandler(printingHandler);
            std::thread([] { throw fnd::Exception("InvalidBookException", "Invalid book"); }).join();
        },
        "uncaught \\[InvalidBookException\\] \\[Invalid book\\]");
    // A plain std::terminate without an exception calls no handler.
    EXPECT_DEATH(
        {
            fnd::setUncaughtExceptionHandler(printingHandler);
            std::fprintf(stderr, "terminating\n");
            std::terminate();
        },
        "terminating\n[^\\[]*$");
}

} // namespace
} // namespace lumentra
