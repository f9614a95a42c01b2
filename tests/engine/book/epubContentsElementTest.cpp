/*
 * Checks one entry of a book's contents as a value: how it compares and hashes, how it is read
 * from and written to a dictionary record, and what a copy and a description carry. The record and
 * the object do not hold the same things: the shared-file flag and the start anchor stay out of
 * the record, while a copy keeps them.
 */
#include "engine/book/epubContentsElement.h"

#include <gtest/gtest.h>

namespace lumentra {
namespace {

// Adds no fields, so an instance can differ from a plain element by its class alone. The copy is
// overridden to give this class too.
class SubclassedElement : public epubContentsElement {
public:
    std::shared_ptr<epubContentsElement> copy() const override { return std::make_shared<SubclassedElement>(*this); }
};

TEST(epubContentsElement, EqualityIsTheIndexOfExactlyThisClass)
{
    epubContentsElement a, b;
    a.setIndex(4);
    a.setTitle("One book");
    a.setReadOrder(1);
    b.setIndex(4);
    b.setTitle("Another book");
    b.setReadOrder(9);
    // Title and read order differ on purpose: the index, 4 on both sides, decides alone, and the
    // hash has to follow it so that equal elements hash alike.
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.hash(), 4u);
    b.setIndex(5);
    EXPECT_FALSE(a.isEqual(b));

    SubclassedElement sub;
    sub.setIndex(4);
    EXPECT_FALSE(a.isEqual(sub));
    // The copy is held through a pointer to the base class, so the comparison has to go by the
    // object's real class and not by the declared one.
    EXPECT_FALSE(a == *sub.copy());
}

TEST(epubContentsElement, ReadsItsRecord)
{
    auto e = epubContentsElement::elementWithDictionary(fnd::Value::dictionary({
        { "filename", fnd::Value("/var/mobile/Library/Caches/.Tale folder/section3.xml") },
        { "index", fnd::Value::integer(2) },
        { "readOrder", fnd::Value::integer(3) },
        { "number", fnd::Value("3") },
        { "title", fnd::Value("Chapter Three") },
    }));
    // Reading a record keeps just the last component of the path. The setter does not cut it: the
    // copy test sets "/book/OPS/ch1.html" and finds the whole path in the description.
    EXPECT_EQ(e->fileName(), "section3.xml");
    EXPECT_EQ(e->index(), 2);
    EXPECT_EQ(e->readOrder(), 3);
    // The record has no level, so it stays at 0.
    EXPECT_EQ(e->level(), 0);
    EXPECT_EQ(e->number(), "3");
    EXPECT_EQ(e->title(), "Chapter Three");
    EXPECT_FALSE(e->sharesFileWithOtherChapters());
    EXPECT_EQ(e->startAnchor(), std::nullopt);
    EXPECT_EQ(e->finishAnchor(), std::nullopt);
}

TEST(epubContentsElement, ItsRecordLeavesOutWhatIsNone)
{
    auto e = epubContentsElement::element();
    e->setIndex(1);
    e->setReadOrder(2);
    e->setLevel(1);
    // Neither this flag nor the anchor set next may show up in the expected record, which also has
    // no entries for the unset title, number and file name.
    e->setSharesFileWithOtherChapters(true);
    e->setStartAnchor("s2");
    fnd::Value expected = fnd::Value::dictionary({
        { "index", fnd::Value::integer(1) },
        { "readOrder", fnd::Value::integer(2) },
        { "level", fnd::Value::integer(1) },
    });
    EXPECT_EQ(e->dictionary(), expected);
    e->setTitle("T");
    e->setNumber("n");
    e->setFileName("sec.xml");
    EXPECT_EQ(e->dictionary().get("title").asString(), "T");
    EXPECT_EQ(e->dictionary().get("number").asString(), "n");
    EXPECT_EQ(e->dictionary().get("filename").asString(), "sec.xml");
    // Reading a record and writing it again must give the same record; the file name here has no
    // folder, so cutting the path changes nothing.
    EXPECT_EQ(epubContentsElement(e->dictionary()).dictionary(), e->dictionary());
}

TEST(epubContentsElement, ACopyCarriesEveryField)
{
    epubContentsElement e;
    e.setIndex(7);
    e.setReadOrder(8);
    e.setNumber("np-8");
    e.setLevel(2);
    e.setTitle("Part");
    e.setFileName("/book/OPS/ch1.html");
    e.setSharesFileWithOtherChapters(true);
    e.setStartAnchor("a");
    e.setFinishAnchor("b");
    auto copy = e.copy();
    EXPECT_EQ(copy->description(), e.description());
    EXPECT_TRUE(copy->sharesFileWithOtherChapters());
    EXPECT_EQ(copy->startAnchor(), "a");
    EXPECT_EQ(copy->finishAnchor(), "b");
    EXPECT_EQ(e.description(),
        "ContentsElem:index:7, readOrder:8, number:np-8, level:2, title:Part, fileName:/book/OPS/ch1.html, "
        "startAnchor:a, finishAnchor:b");
    // In a fresh element the numbers print as 0 and the unset texts and anchors as "(null)".
    EXPECT_EQ(epubContentsElement().description(),
        "ContentsElem:index:0, readOrder:0, number:(null), level:0, title:(null), fileName:(null), "
        "startAnchor:(null), finishAnchor:(null)");
}

} // namespace
} // namespace lumentra
