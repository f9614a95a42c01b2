#pragma once
// Shared by the marks tests: chapter texts whose positions are easy to reckon, chapters laid out by hand with
// frames at chosen ranges, and a book cache over a contents list of our own in a fresh app home.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pages/DIZIdaChapter.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "text/AttributedString.h"
#include "text/Range.h"

namespace lumentra::test {

// "w000 w001 w002 …": word i covers [5i, 5i + 4) and a space follows it, the last one included.
std::u16string numberedWords(int count);

// The text in one font and one paragraph style.
std::shared_ptr<const txt::AttributedString> styledChapterText(std::u16string text);

std::shared_ptr<epubContentsElement> contentsEntry(int32_t index, int32_t readOrder);

// A chapter of `entry` over `text` with one page per row of `pages`; each page holds one frame per range (the
// framesetter lays the exact range into a large rectangle).
DIZIdaChapterRef chapterWithPages(std::shared_ptr<const txt::AttributedString> text,
    const std::vector<std::vector<txt::Range>>& pages, std::shared_ptr<epubContentsElement> entry);

// A cache whose contents are given rather than read from a book; `load` makes its notes.
class ListedBookCache : public CommonBookCache {
public:
    ListedBookCache(std::shared_ptr<EMBook> book, ContentsList contents)
        : CommonBookCache(std::move(book))
    {
        setContents(std::move(contents));
    }
    void load() override { createNotes(); }
};

// A fresh app home per test, with the built bundle.
class MarksTest : public AppHomeTest {
protected:
    void SetUp() override;

    // A book record in the caches folder (its book folder made) with contents entries of read orders 1, 2, 3.
    std::shared_ptr<EMBook> book() const { return m_book; }
    const ContentsList& contents() const { return m_contents; }
    std::shared_ptr<ListedBookCache> openCache() const;
    std::string marksFile() const;

    std::shared_ptr<EMBook> m_book;
    ContentsList m_contents;
};

} // namespace lumentra::test
