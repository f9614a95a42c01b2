/*
 * Builds chapter nodes by hand, with no parser, and asks them for siblings, ranges, paragraph
 * status and tag info. Tag nodes and text nodes answer to the same calls but differ in what they
 * accept: a tag node takes its range through location and length, a text node through setRange,
 * and the text node holds no children.
 */
#include "engine/chapter/epubTagNode.h"
#include "engine/chapter/epubTextNode.h"
#include "foundation/xml/XMLAttributes.h"

#include <gtest/gtest.h>

namespace lumentra {
namespace {

TEST(epubNodeTree, SiblingsAreFoundByIdentity)
{
    auto parent = epubTagNode::node();
    EXPECT_EQ(parent->firstChild(), nullptr);
    auto first = epubTagNode::node();
    auto second = epubTagNode::node();
    parent->addTextChild(first);
    parent->addTextChild(second);
    EXPECT_EQ(parent->firstChild(), first.get());
    EXPECT_EQ(parent->rightBrotherTo(first.get()), second.get());
    EXPECT_EQ(parent->rightBrotherTo(second.get()), nullptr);
    // Like both children, this node is freshly made and unfilled, so a search by content could
    // take it for one of them.
    auto stranger = epubTagNode::node();
    EXPECT_EQ(parent->rightBrotherTo(stranger.get()), nullptr);
    EXPECT_EQ(parent->rightBrotherTo(nullptr), nullptr);
}

TEST(epubNodeTree, ElementRangesAreSetPartByPart)
{
    epubTagNode node;
    node.setLocation(4);
    node.setLength(3);
    // A tag node ignores setRange: 4 and 3 from the two setters stay.
    node.setRange({ 10, 10 });
    EXPECT_EQ(node.range(), (fnd::Range { 4, 3 }));
    EXPECT_EQ(node.type(), 0);
    EXPECT_EQ(node.asTagNode(), &node);

    epubTextNode text;
    EXPECT_EQ(text.type(), 1);
    text.setRange({ 2, 5 });
    EXPECT_EQ(text.range(), (fnd::Range { 2, 5 }));
    text.setChildren({ epubTagNode::node() });
    EXPECT_TRUE(text.children().empty());
    EXPECT_EQ(text.firstChild(), nullptr);
    EXPECT_EQ(text.asTagNode(), nullptr);
}

TEST(epubNodeTree, ParagraphElements)
{
    for (const char* name : { "p", "h1", "h6", "blockquote", "li", "img", "div" }) {
        SCOPED_TRACE(name);
        epubTagNode node;
        node.setTagInfo(epubTagInfo(name, std::nullopt, std::nullopt));
        EXPECT_TRUE(node.isParagraph());
    }
    // The capital P shows that the match is case-sensitive, and a list is no paragraph though its
    // items are.
    for (const char* name : { "span", "ul", "a", "body", "P" }) {
        SCOPED_TRACE(name);
        epubTagNode node;
        node.setTagInfo(epubTagInfo(name, std::nullopt, std::nullopt));
        EXPECT_FALSE(node.isParagraph());
    }
    EXPECT_FALSE(epubTagNode().isParagraph());
}

TEST(epubNodeTree, TagInfoKeepsAttributesAsTheyAre)
{
    fnd::XMLAttributes attributes;
    attributes.append("class", "a b");
    attributes.append("id", "");
    epubTagInfo info = tagInfoWithName("p", attributes);
    EXPECT_EQ(info.tagName(), "p");
    EXPECT_EQ(info.tagClass(), "a b");
    // An empty id stays an empty string, while an absent one has no value at all.
    EXPECT_EQ(info.tagId(), "");
    epubTagInfo bare = tagInfoWithName("span", fnd::XMLAttributes());
    EXPECT_FALSE(bare.tagClass());
    EXPECT_FALSE(bare.tagId());
}

} // namespace
} // namespace lumentra
