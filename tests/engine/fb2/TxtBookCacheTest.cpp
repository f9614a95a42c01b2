// Plain-text books: the file becomes a small FB2 document once, and opens as a book of one chapter whose text is
// the file's text, markup characters included, one paragraph per line.
#include <filesystem>

#include "Fb2TestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/fb2/txtBookCache.h"
#include "foundation/Text.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

class TxtBookCacheTest : public test::Fb2Test {
protected:
    // "(opened)", or the failure's reason or key.
    static std::string load(const std::shared_ptr<EMBook>& book, std::shared_ptr<txtBookCache>* opened = nullptr)
    {
        auto cache = std::make_shared<txtBookCache>(book);
        try {
            cache->load();
        } catch (const InvalidBookException& e) {
            return e.messageKey().empty() ? e.reason() : e.messageKey();
        }
        if (opened) *opened = cache;
        return "(opened)";
    }
    // The plain text of the book's only chapter, as the chapter parser reads it.
    static std::string chapterText(const txtBookCache& cache)
    {
        if (cache.contents().size() != 1) {
            ADD_FAILURE() << cache.contents().size() << " chapters";
            return {};
        }
        const std::string file = cache.contents().front()->fileName().value_or("");
        auto chapter = epubXMLParser::createUnstyled(file, { 320, 480 }, 16);
        if (!chapter || chapter->failed() || !chapter->text()) {
            ADD_FAILURE() << "the chapter does not parse";
            return {};
        }
        return fnd::toUtf8(*chapter->text());
    }
};

TEST_F(TxtBookCacheTest, AnyTextInUtf8OrUtf16OpensWithItsMarkupCharacters)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        { "markup characters", "if a < b && c > d then <stop/>\n", "if a < b && c > d then <stop/>\n" },
        { "lines and blank lines", "One.\r\n\r\n  \nTwo & three.\rFour.", "One.\nTwo & three.\nFour.\n" },
        { "control characters dropped", "Page\fbreak\x01 here\n", "Pagebreak here\n" },
        { "UTF-8 mark", "\xEF\xBB\xBF\xD0\xB0 < \xD0\xB1", "\xD0\xB0 < \xD0\xB1\n" },
        { "UTF-16LE", "\xFF\xFE<\0&\0\x36\x04"s, "<&\xD0\xB6\n" },
        { "looks like the wrapping", "<?xml version=\"1.0\"?><body>not markup</body>",
            "<?xml version=\"1.0\"?><body>not markup</body>\n" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto book = bookFrom("story" + std::to_string(++n) + ".txt", c.bytes);
        std::shared_ptr<txtBookCache> cache;
        ASSERT_EQ(load(book, &cache), "(opened)");
        EXPECT_EQ(chapterText(*cache), c.text);
        EXPECT_EQ(book->bookName(), "story" + std::to_string(n) + ".txt") << "the file name stays the title";
    }
}

TEST_F(TxtBookCacheTest, TheFileIsWrappedOnceAndAFailedConversionIsTriedAgain)
{
    auto book = bookFrom("twice.txt", "a < b\n");
    ASSERT_EQ(load(book), "(opened)");
    const std::string wrapped = test::readFile(book->filePath());
    EXPECT_TRUE(fnd::hasPrefix(wrapped, "<?xml version=\"1.0\" encoding=\"utf-8\"?><body>"));

    // Without its contents file the book is converted again, from the file as it now stands.
    fs::remove(book->bookFolder() + "/contents.plist");
    std::shared_ptr<txtBookCache> cache;
    ASSERT_EQ(load(book, &cache), "(opened)");
    EXPECT_EQ(test::readFile(book->filePath()), wrapped);
    EXPECT_EQ(chapterText(*cache), "a < b\n");
}

TEST_F(TxtBookCacheTest, TextInAnotherEncodingIsRefusedAndLeftAsItWas)
{
    const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2 < \xEC\xE8\xF0\n";
    auto book = bookFrom("cp1251.txt", cp1251);
    EXPECT_EQ(load(book), test::kFb2Failure);
    EXPECT_EQ(test::readFile(book->filePath()), cp1251);
}

} // namespace
} // namespace lumentra
