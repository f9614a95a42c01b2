// The note the Evernote sharer makes of an item: its ENML (checked by xmllint against the part of the format the
// sharer writes), title, tags, source URL and resources, and the texts of the service's error codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "share/core/SHRItem.h"
#include "share/services/evernote/SHREvernoteNote.h"
#include "support/TestSupport.h"

using namespace lumentra;

namespace {

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\">"
                          "<en-note style=\"word-wrap: break-word; -webkit-nbsp-mode: space; "
                          "-webkit-line-break: after-white-space;\">";

// xmllint's verdict on the content: "" when well-formed and valid against the subset the sharer writes.
std::string enmlComplaint(const std::string& content)
{
    test::TempDir dir;
    test::writeFile(dir.path() + "/note.xml", content);
    std::string output;
    const int status = test::run("xmllint --nonet --noout --dtdvalid "
            + test::shellQuote(test::sourceDir() + "/tests/peers/enml-subset.dtd") + " "
            + test::shellQuote(dir.path() + "/note.xml") + " 2>&1",
        &output);
    return status == 0 ? "" : output;
}

} // namespace

TEST(SHREvernoteNote, ContentHoldsTheItemEscapedAndValid)
{
    const struct {
        const char* name;
        SHRItem item;
        std::string body;
        std::string title;
    } rows[] = {
        { "empty", SHRItem(), "", "Untitled" },
        { "link with a title", SHRItem::withURL(*fnd::URL::withString("https://example.org/a?b=1&c=2"), "Tom & Jerry"),
            "<h1><a href=\"https://example.org/a?b=1&amp;c=2\">Tom &amp; Jerry</a></h1>"
            "<p><a href=\"https://example.org/a?b=1&amp;c=2\">https://example.org/a?b=1&amp;c=2</a></p>",
            "Tom & Jerry" },
        { "passage",
            [] {
                SHRItem item = SHRItem::withText("<a & b> \"quoted\"\x01");
                item.title = "War and Peace";
                item.URL = fnd::URL::withString("https://lumentra.example.org/reader/#lumentra");
                return item;
            }(),
            "<h1><a href=\"https://lumentra.example.org/reader/#lumentra\">War and Peace</a></h1>"
            "<p><a "
            "href=\"https://lumentra.example.org/reader/#lumentra\">https://lumentra.example.org/reader/#lumentra</a></"
            "p>"
            "<p>&lt;a &amp; b&gt; &quot;quoted&quot;</p>",
            "War and Peace" },
        { "title only", SHRItem::withText(""), "", "Untitled" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        edam::EDAMNote note = SHREvernoteNoteForItem(row.item, std::nullopt, edam::EDAMNote(), 1700000000);
        EXPECT_EQ(note.content, kHead + row.body + "</en-note>");
        EXPECT_EQ(note.title, row.title);
        EXPECT_EQ(note.created, 1700000000000);
        EXPECT_EQ(enmlComplaint(note.content), "");
        if (row.item.URL) {
            EXPECT_EQ(note.attributes.sourceURL, row.item.URL->absoluteString());
        }
    }
}

TEST(SHREvernoteNote, APictureBecomesAResourceAndAMediaTagHeightFirst)
{
    SHRItem item;
    item.title = "Cover";
    SHREvernotePicture picture { fnd::Data { 'j', 'p', 'g' }, 300, 200 };
    edam::EDAMNote note = SHREvernoteNoteForItem(item, picture, edam::EDAMNote(), 0);
    ASSERT_EQ(note.resources.size(), 1u);
    const edam::EDAMResource& resource = note.resources[0];
    EXPECT_EQ(resource.mime, "image/jpeg");
    EXPECT_EQ(resource.data.body, "jpg");
    EXPECT_EQ(resource.data.size, 3);
    EXPECT_EQ(resource.data.bodyHash.size(), 16u);
    EXPECT_EQ(resource.recognition, resource.data);
    const std::string tag
        = "<en-media type=\"image/jpeg\" height=\"200\" width=\"300\" hash=\"c36bbd258b7ee694eb987221b2b197b0\"/>";
    EXPECT_EQ(SHREvernoteMediaTag(resource, 300, 200), tag);
    EXPECT_NE(
        note.content.find("<h1>Cover</h1><p>" + SHREvernoteMediaTag(resource, 300, 200) + "</p>"), std::string::npos);
    EXPECT_EQ(SHREvernoteMediaTag(resource).find("height"), std::string::npos);
    EXPECT_EQ(enmlComplaint(note.content), "");
}

TEST(SHREvernoteNote, APreparedNotesFieldsComeFirst)
{
    edam::EDAMNote prepared;
    prepared.__set_content("<prepared/>");
    prepared.__set_tagNames({ "kept" });
    prepared.__set_title("Prepared");
    edam::EDAMNoteAttributes attributes;
    attributes.__set_sourceURL("https://prepared.example.org/");
    prepared.__set_attributes(attributes);
    SHRItem item = SHRItem::withText("text");
    item.tags = "x y";
    edam::EDAMNote note = SHREvernoteNoteForItem(item, std::nullopt, prepared, 1);
    EXPECT_EQ(note.content, "<prepared/>");
    EXPECT_EQ(note.tagNames, (std::vector<std::string> { "kept" }));
    EXPECT_EQ(note.title, "Prepared");
    EXPECT_EQ(note.attributes.sourceURL, "https://prepared.example.org/");
}

TEST(SHREvernoteNote, TagsSplitAtBlanksWithoutEmptyNames)
{
    const struct {
        std::string tags;
        std::vector<std::string> names;
    } rows[] = {
        { "", {} },
        { "a", { "a" } },
        { "a b", { "a", "b" } },
        { "a  b", { "a", "b" } },
        { " a b ", { "a", "b" } },
        { "   ", {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tags);
        EXPECT_EQ(SHREvernoteTagNames(row.tags), row.names);
    }
}

TEST(SHREvernoteNote, ErrorCodesGiveTheirTextsAndEightAndNineAskForTheLogin)
{
    const char* texts[] = { "Unknown error from Evernote", "Unknown error from Evernote", "Invalid format",
        "Permission Denied", "Internal Evernote Error", "Data Required", "Unknown error from Evernote", "Quota Reached",
        "Invalid Auth", "Auth Expired", "Data Conflict", "Unknown error from Evernote" };
    for (int code = 0; code <= 11; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(SHREvernoteErrorText(code), texts[code]);
        EXPECT_EQ(SHREvernoteErrorAsksForLogin(code), code == 8 || code == 9);
    }
}
