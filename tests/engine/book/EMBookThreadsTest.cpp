// A new book is pre-opened on the library's thread, which sets its title, author and cover while the main
// thread reads the record (shelves, saving the library) and saves reading positions.
#include "engine/book/EMBook.h"

#include <thread>

#include <gtest/gtest.h>

#include "BookTestSupport.h"

namespace lumentra {
namespace {

using EMBookThreadsTest = test::BookTest;

TEST_F(EMBookThreadsTest, TextFieldsWrittenOnOneThreadAreReadOnAnother)
{
    auto book = EMBook::initWithFilePath("shared.epub");
    auto other = EMBook::initWithFilePath("other.epub");
    std::thread loader([&] {
        for (int i = 0; i < 2000; ++i) {
            book->setBookName(i % 2 ? "The Title" : "Another Title");
            book->setAuthorName(i % 2 ? "An Author" : "Someone Else");
            book->setCoverPath(i % 2 ? "/a/cover.png" : "");
        }
    });
    // Each reader touches one field only, so that no other guarded call orders it after the writer.
    size_t seen = 0;
    for (int i = 0; i < 300; ++i)
        seen += book->bookName().size() + static_cast<size_t>(other->compareTitles(*book) + 1);
    for (int i = 0; i < 100; ++i) seen += book->authorName().size();
    for (int i = 0; i < 100; ++i) seen += book->coverPath().size();
    for (int i = 0; i < 100; ++i) seen += book->data().count();
    loader.join();
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(book->bookName(), "The Title");
}

TEST_F(EMBookThreadsTest, PositionsOfTwoBooksSavedAtOnceAreBothKept)
{
    auto a = EMBook::initWithFilePath("a.epub");
    auto b = EMBook::initWithFilePath("b.epub");
    a->setBookName("A");
    b->setBookName("B");
    std::thread other([&] {
        for (int i = 1; i <= 50; ++i) b->setChapterNumber(i);
    });
    for (int i = 1; i <= 50; ++i) a->setChapterNumber(i);
    other.join();
    EXPECT_EQ(a->chapterNumber(), 50);
    EXPECT_EQ(b->chapterNumber(), 50);
}

} // namespace
} // namespace lumentra
