/*
 * Checks a helper that calls one member function or callable on the elements of a vector and
 * gathers the replies into a new vector in the same order. Elements may be shared pointers or
 * plain values, and a reply that holds nothing raises fnd::Exception instead of leaving a gap.
 */
#include "util/ext/ArrayPerformSelector.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace lumentra;

namespace {

class Screen {
public:
    explicit Screen(std::string title)
        : m_title(std::move(title))
    {
    }
    const std::string& title() const { return m_title; }
    // Null on purpose: this is the empty reply that the refusal test needs.
    std::shared_ptr<Screen> parent() const { return nullptr; }

private:
    std::string m_title;
};

TEST(ArrayPerformSelector, AnswersEachElementsReplyInOrder)
{
    std::vector<std::shared_ptr<Screen>> screens { std::make_shared<Screen>("Shelf"),
        std::make_shared<Screen>("List") };
    EXPECT_EQ(arrayByPerformingSelector(screens, &Screen::title), (std::vector<std::string> { "Shelf", "List" }));
    EXPECT_TRUE(arrayByPerformingSelector(std::vector<std::shared_ptr<Screen>> {}, &Screen::title).empty());
    // The 0 in the middle is a real reply, so it must stay in the result.
    EXPECT_EQ(arrayByPerformingSelector(std::vector<int> { 1, 0, 3 }, [](int i) { return i * 2; }),
        (std::vector<int> { 2, 0, 6 }));
}

TEST(ArrayPerformSelector, RefusesAnElementThatAnswersNothing)
{
    std::vector<std::shared_ptr<Screen>> screens { std::make_shared<Screen>("Shelf") };
    EXPECT_THROW(arrayByPerformingSelector(screens, &Screen::parent), fnd::Exception);
    EXPECT_THROW(
        arrayByPerformingSelector(std::vector<int> { 1 }, [](int) { return std::optional<int>(); }), fnd::Exception);
}

} // namespace
