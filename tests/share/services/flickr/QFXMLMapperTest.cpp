/*
 * Feeds small XML strings to the mapper and checks the shape of the nested values that come back.
 * The first test maps one well-formed reply and reads it by key: attributes and child elements sit
 * side by side in a dictionary, text is read through textContent, and some children become arrays.
 * The second runs a table of awkward documents, each of which either maps, maps to nothing or
 * raises an exception with a given reason.
 */
#include "share/services/flickr/QFXMLMapper.h"

#include <gtest/gtest.h>

using namespace lumentra;

namespace {

fnd::Data bytes(const std::string& text)
{
    return fnd::Data(text.begin(), text.end());
}

TEST(QFXMLMapper, ElementsBecomeDictionariesAndRepeatsOrPluralParentsArrays)
{
    auto mapped = QFXMLMapper::dictionaryMappedFromXMLData(
        bytes("<rsp stat=\"ok\"><auth><token>T</token><user nsid=\"1\"/></auth>"
              "<groups><group nsid=\"G1\"/></groups><photos><photo id=\"1\"/><photo id=\"2\"/></photos>"
              "<list><item>a</item><item>b</item><item>c</item></list><note>one <b>x</b>two</note></rsp>"));
    ASSERT_TRUE(mapped);
    const fnd::Value& rsp = mapped->asDictionary().at("rsp");
    EXPECT_EQ(rsp.get("stat").asString(), "ok");
    EXPECT_EQ(textContent(rsp.get("auth").get("token")), "T");
    EXPECT_EQ(rsp.get("auth").get("user").get("nsid").asString(), "1");
    // One child of a plural parent: an array of one.
    ASSERT_TRUE(rsp.get("groups").get("group").isArray());
    EXPECT_EQ(rsp.get("groups").get("group").count(), 1u);
    EXPECT_EQ(rsp.get("groups").get("group").at(0).get("nsid").asString(), "G1");
    EXPECT_EQ(rsp.get("photos").get("photo").count(), 2u);
    // The parent's name is no plural here, so the array comes from the repeats alone: three item
    // elements give a count of 3, and index 2 holds "c".
    ASSERT_TRUE(rsp.get("list").get("item").isArray());
    EXPECT_EQ(rsp.get("list").get("item").count(), 3u);
    EXPECT_EQ(textContent(rsp.get("list").get("item").at(2)), "c");
    // Text on both sides of a child is joined, "one " and "two", while the child's own "x" stays
    // out.
    EXPECT_EQ(textContent(rsp.get("note")), "one two");
}

TEST(QFXMLMapper, ClashesRaiseAndBrokenDocumentsMapToNothing)
{
    struct Row {
        const char* xml;
        std::optional<std::string> raised; // else: nothing
    } rows[] = {
        { "<rsp err=\"1\"><err code=\"2\"/></rsp>", "Faulty XML structure" },
        { "<rsp><a/><a/>x</rsp>", std::nullopt },
        { "<rsp _text=\"a\">b</rsp>", std::nullopt },
        { "<rsp><_text/>b</rsp>", "Faulty XML structure" },
        { "<rsp><open></rsp>", std::nullopt },
        { "not xml at all", std::nullopt },
        { "", std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.xml);
        try {
            auto mapped = QFXMLMapper::dictionaryMappedFromXMLData(bytes(row.xml));
            EXPECT_FALSE(row.raised) << "mapped without raising";
            // Rows without a reason may still map, so these two are picked out by their XML. In
            // the second, the _text attribute "a" and the element's text "b" join to "ab", whereas
            // a _text child element clashes with the text and raises.
            if (std::string(row.xml).find("<a/><a/>") != std::string::npos) {
                ASSERT_TRUE(mapped);
                EXPECT_EQ(mapped->get("rsp").get("a").count(), 2u);
            } else if (std::string(row.xml).find("_text=") != std::string::npos) {
                ASSERT_TRUE(mapped);
                EXPECT_EQ(textContent(mapped->get("rsp")), "ab");
            } else {
                EXPECT_FALSE(mapped);
            }
        } catch (const fnd::Exception& exception) {
            EXPECT_EQ(exception.name(), QFXMLMapperException);
            // Comparing as optionals also fails a row that expected no exception: its empty value
            // never equals a reason.
            EXPECT_EQ(std::optional<std::string>(exception.reason()), row.raised);
        }
    }
}

} // namespace
