// A shelf and the library's pre-open thread may load the same new FB2 book at once: it is converted once, both
// open it, and nothing is left beside the book folder.
#include <thread>

#include "Fb2TestSupport.h"
#include "engine/book/epubContentsElement.h"

namespace lumentra {
namespace {

class Fb2ThreadsTest : public test::Fb2Test { };

TEST_F(Fb2ThreadsTest, TwoLoadsOfOneNewBookBothOpenIt)
{
    std::string sections;
    for (int i = 0; i < 40; ++i) sections += "<section><p>text</p></section>";
    auto first = bookFrom("book.fb2", test::fb2Book("<body>" + sections + "</body>"));
    auto second = EMBook::initWithFilePath("book.fb2");
    const std::set<std::string> around = cachesNames();

    std::string results[2];
    std::shared_ptr<fb2BookCache> caches[2];
    std::thread other([&] { results[1] = load(second, &caches[1]); });
    results[0] = load(first, &caches[0]);
    other.join();

    EXPECT_EQ(results[0], "(opened)");
    EXPECT_EQ(results[1], "(opened)");
    ASSERT_TRUE(caches[0] && caches[1]);
    EXPECT_EQ(caches[0]->contents().size(), 40u);
    EXPECT_EQ(caches[1]->contents().size(), 40u);
    std::set<std::string> after = cachesNames();
    EXPECT_EQ(after, around);
}

} // namespace
} // namespace lumentra
