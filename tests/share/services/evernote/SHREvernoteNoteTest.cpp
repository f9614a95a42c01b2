// The note the Evernote sharer makes of an item: its ENML (checked by xmllint against the part of the format the
// sharer writes), title, tags, source URL and resources, and the texts of the service's error codes.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/BitmapContext.h"
#include "share/core/SHRItem.h"
#include "share/core/ShareText.h"
#include "share/services/evernote/SHREvernoteNote.h"
#include "support/TestSupport.h"

using namespace lumentra;

namespace {

// Checks the steps that turn a shared item into a note for the service. SHREvernoteNoteForItem
// takes the item, an optional picture, a prepared note and a time, and its content is compared
// whole: this head, the expected body, then the closing tag. SHREvernoteFetchResources works on a
// prepared note instead, filling resources that name an address and swapping their img tags for
// en-media tags; its fetcher is a lambda, so no network is used. Tag splitting and the error code
// texts are plain functions checked by table.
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
    // --nonet keeps xmllint from going to the address in the DOCTYPE, and --dtdvalid names the
    // local DTD to use. --noout suppresses the document itself, so with stderr joined in, the
    // output holds just the complaints.
    const int status = test::run("xmllint --nonet --noout --dtdvalid "
            + test::shellQuote(test::sourceDir() + "/tests/peers/enml-subset.dtd") + " "
            + test::shellQuote(dir.path() + "/note.xml") + " 2>&1",
        &output);
    return status == 0 ? "" : output;
}

} // namespace

TEST(SHREvernoteNote, ContentHoldsTheItemEscapedAndValid)
{
    // A body is built in a fixed order: the title as h1, linked when the item has a URL, then the
    // URL as a paragraph, then the text. With no title there is no h1, and Untitled goes into the
    // note's title alone.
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
                // XML 1.0 does not allow the character \x01, even as a reference, so the expected
                // body has the text without it.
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
        // The time goes in as seconds and the note carries milliseconds: 1700000000 times 1000.
        EXPECT_EQ(note.created, 1700000000000);
        // Validity is checked apart from the exact text, so a wrong expectation above cannot hide
        // a malformed note.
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
    // The picture is given as width 300, then height 200; the tag writes the height first.
    SHREvernotePicture picture { fnd::Data { 'j', 'p', 'g' }, 300, 200 };
    edam::EDAMNote note = SHREvernoteNoteForItem(item, picture, edam::EDAMNote(), 0);
    ASSERT_EQ(note.resources.size(), 1u);
    const edam::EDAMResource& resource = note.resources[0];
    EXPECT_EQ(resource.mime, "image/jpeg");
    EXPECT_EQ(resource.data.body, "jpg");
    EXPECT_EQ(resource.data.size, 3);
    // The hash in the resource is 16 raw bytes, and the tag spells the hash as 32 hex digits.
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
    // Not an en-note, which shows that prepared content is taken as it stands and the item's text
    // is not added to it.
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

TEST(SHREvernoteNote, PicturesNamedByAddressAreFetchedIntoThePreparedNote)
{
    // A real JPEG, because the resources below carry no measures: 40 and 30 have to be read from
    // the fetched bytes.
    auto context = gfx::BitmapContext::create(40, 30);
    context->setFillColor(gfx::Color { 0.1, 0.5, 0.9, 1 });
    context->fillRect(gfx::Rect { 0, 0, 40, 30 });
    const fnd::Data jpeg = gfx::Image::withContext(*context)->jpegData(0.9);
    const std::string hash = SHRmd5(jpeg);
    const std::string tag = "<en-media type=\"image/jpeg\" height=\"30\" width=\"40\" hash=\"" + hash + "\"/>";
    const std::string plain = "https://pictures.example.org/cover.jpg";
    const std::string query = "https://pictures.example.org/cover?w=40&h=30";
    // What each address answers; "throw" raises, an absent address fails.
    const std::map<std::string, std::string> answers { { plain, "jpeg" }, { query, "jpeg" },
        { "https://pictures.example.org/text", "text" }, { "https://pictures.example.org/fault", "throw" } };
    const auto resource = [](std::string url, std::string mime) {
        edam::EDAMResource made;
        made.__set_mime(std::move(mime));
        edam::EDAMResourceAttributes attributes;
        attributes.__set_sourceURL(std::move(url));
        made.__set_attributes(attributes);
        return made;
    };
    // Its address would answer with a picture, so a needless fetch would show up in the fetched
    // list.
    edam::EDAMResource withData = SHREvernoteResource(fnd::Data { 'o', 'w', 'n' }, "image/jpeg");
    withData.attributes.__set_sourceURL(plain);
    // The setter above raised the flag for sourceURL inside attributes; the resource's own flag
    // for attributes has to be raised by hand.
    withData.__isset.attributes = true;
    // fetched lists the addresses asked for, in order; filled says for each resource whether it
    // ends up with data; after is the content once img tags are replaced. The escaped row names
    // one address twice, once with its ampersand escaped and once bare: one fetch, two tags. In
    // the fault row neither the failed fetch nor the exception stops the third resource. A PNG, an
    // empty address and a resource with data are not fetched.
    const struct {
        const char* name;
        std::vector<edam::EDAMResource> resources;
        std::string content;
        std::vector<std::string> fetched;
        std::vector<bool> filled;
        std::string after;
    } rows[] = {
        { "a picture", { resource(plain, "image/jpeg") }, "<p><img src=\"" + plain + "\" /></p>", { plain }, { true },
            "<p>" + tag + "</p>" },
        { "an address escaped in the content", { resource(query, "image/jpeg") },
            "<img src=\"https://pictures.example.org/cover?w=40&amp;h=30\" /><img src=\"" + query + "\" />",
            { query }, { true }, tag + tag },
        { "bytes that are no picture", { resource("https://pictures.example.org/text", "image/jpeg") },
            "<img src=\"https://pictures.example.org/text\" />", { "https://pictures.example.org/text" }, { false },
            "<img src=\"https://pictures.example.org/text\" />" },
        { "a failed fetch, then a fault, then a picture",
            { resource("https://pictures.example.org/gone", "image/jpeg"),
                resource("https://pictures.example.org/fault", "image/jpeg"), resource(plain, "image/jpeg") },
            "<img src=\"" + plain + "\" />",
            { "https://pictures.example.org/gone", "https://pictures.example.org/fault", plain },
            { false, false, true }, tag },
        { "not a JPEG", { resource(plain, "image/png") }, "<img src=\"" + plain + "\" />", {}, { false },
            "<img src=\"" + plain + "\" />" },
        { "no address", { resource("", "image/jpeg") }, "", {}, { false }, "" },
        { "data of its own", { withData }, "", {}, { true }, "" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        edam::EDAMNote note;
        note.__set_resources(row.resources);
        note.__set_content(row.content);
        std::vector<std::string> fetched;
        SHREvernoteFetchResources(note, [&](const std::string& url) -> std::optional<fnd::Data> {
            // Recorded before the answer is chosen, so failed and throwing fetches count as well.
            fetched.push_back(url);
            auto answer = answers.find(url);
            if (answer == answers.end()) return std::nullopt;
            if (answer->second == "throw") throw std::runtime_error("the line broke");
            if (answer->second == "text") return fnd::Data { 'n', 'o', 't' };
            return jpeg;
        });
        EXPECT_EQ(fetched, row.fetched);
        EXPECT_EQ(note.content, row.after);
        // Fatal, since row.filled is indexed by the same i below.
        ASSERT_EQ(note.resources.size(), row.filled.size());
        for (size_t i = 0; i < note.resources.size(); ++i) {
            SCOPED_TRACE(i);
            const edam::EDAMResource& filled = note.resources[i];
            EXPECT_EQ(filled.__isset.data, row.filled[i]);
            // An unfilled resource has no data to compare, and the one that came with its own
            // bytes does not hold the JPEG.
            if (!row.filled[i] || filled.data.body == "own") continue;
            EXPECT_EQ(filled.data.body, std::string(jpeg.begin(), jpeg.end()));
            EXPECT_EQ(filled.data.size, static_cast<int32_t>(jpeg.size()));
            EXPECT_EQ(filled.data, SHREvernoteResource(jpeg, "image/jpeg").data);
            EXPECT_EQ(filled.recognition, filled.data);
        }
    }
}

TEST(SHREvernoteNote, TagsSplitAtBlanksWithoutEmptyNames)
{
    // A run of blanks separates like one blank, and blanks at the ends give no name, so three
    // blanks alone give an empty list.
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
    // Indexed by error code from 0 to 11, so the loop below and this list must keep the same
    // length. Codes 0, 1, 6 and 11 share the text for unknown errors.
    const char* texts[] = { "Unknown error from Evernote", "Unknown error from Evernote", "Invalid format",
        "Permission Denied", "Internal Evernote Error", "Data Required", "Unknown error from Evernote", "Quota Reached",
        "Invalid Auth", "Auth Expired", "Data Conflict", "Unknown error from Evernote" };
    for (int code = 0; code <= 11; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(SHREvernoteErrorText(code), texts[code]);
        EXPECT_EQ(SHREvernoteErrorAsksForLogin(code), code == 8 || code == 9);
    }
}
