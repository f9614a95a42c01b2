// A share item, its dictionary form as property-list readers other than ours see it, and the share texts.
#include <gtest/gtest.h>

#include "foundation/Exception.h"
#include "foundation/PropertyList.h"
#include "graphics/BitmapContext.h"
#include "share/core/SHRItem.h"
#include "share/core/ShareText.h"
#include "support/TestSupport.h"

using namespace lumentra;

namespace {

// An opaque picture of one colour, so a pixel read back can be compared exactly with 255, 0, 0,
// 255. Callers pass unequal sides, which would reveal a swapped width and height.
gfx::ImageRef redPicture(int width, int height)
{
    auto context = gfx::BitmapContext::create(width, height);
    context->setFillColor(gfx::Color { 1, 0, 0, 1 });
    context->fillRect(gfx::Rect { 0, 0, double(width), double(height) });
    return gfx::Image::withContext(*context);
}

// The result is dereferenced unchecked, so pass only text that parses as a URL.
fnd::URL url(const char* text)
{
    return *fnd::URL::withString(text);
}

} // namespace

TEST(SHRItemValues, CustomSwitchesTypeNamesAndDescription)
{
    SHRItem item = SHRItem::withText("a passage");
    EXPECT_FALSE(item.customBoolForSwitchKey("followMe"));
    // Setting a null value removes the key.
    item.setCustomValue(fnd::Value(), "nothing");
    ASSERT_TRUE(item.custom.has_value()) << "removing from an item without custom values makes them, empty";
    EXPECT_TRUE(item.custom->empty());
    for (auto [stored, on] : { std::pair { "0", false }, { "1", true }, { "yes", false } }) {
        item.setCustomValue(fnd::Value(stored), "followMe");
        EXPECT_EQ(item.customBoolForSwitchKey("followMe"), on) << stored;
    }
    item.setCustomValue(fnd::Value::integer(1), "followMe");
    EXPECT_FALSE(item.customBoolForSwitchKey("followMe")) << "only the text \"1\" is on";

    EXPECT_EQ(SHRItem::shareTypeToString(SHRShareTypeFile), "SHRShareTypeFile");
    // FAIL matters here: without it a call that returned normally would pass the test unnoticed.
    try {
        SHRItem::shareTypeToString(SHRShareTypeUserInfo);
        FAIL() << "type 6 has no name";
    } catch (const fnd::Exception& e) {
        EXPECT_EQ(e.name(), "NSGenericException");
        EXPECT_EQ(e.reason(), "Unexpected FormatType.");
    }

    SHRItem userInfo;
    userInfo.shareType = SHRShareTypeUserInfo;
    // rfind with position 0 can match only at the start, so this checks a prefix. A type without a
    // name is printed as its number, since description() must not throw as shareTypeToString does,
    // and a missing URL is printed as (null).
    EXPECT_EQ(userInfo.description().rfind("Share type: 6\nURL:(null)\n", 0), 0u) << userInfo.description();
    EXPECT_NE(item.description().find("Share type: SHRShareTypeText"), std::string::npos);
    EXPECT_NE(item.description().find("\nText: a passage\n"), std::string::npos);
}

TEST(SHRItemDictionary, KeepsWhatTheOfflineQueueNeedsAndMendsAStoredURL)
{
    // The two URLs differ when the link holds escapes: "100%25" is stored as "100%", which is no
    // valid escape, and reading turns it into "100%25" again.
    struct Case {
        const char* name;
        SHRItem item;
        const char* storedURL; // null: no "URL" key
        const char* readURL; // null: no URL read back
    };
    Case cases[] = {
        { "a link", SHRItem::withURL(url("http://host/a?q=1"), "Page"), "http://host/a?q=1", "http://host/a?q=1" },
        // The stored form replaces escapes as it always has; what is then no URL is escaped again, not dropped.
        { "a link with a blank", SHRItem::withURL(url("http://host/a%20b")), "http://host/a b", "http://host/a%20b" },
        { "a link with a stray percent", SHRItem::withURL(url("http://host/100%25")), "http://host/100%",
            "http://host/100%25" },
        { "a text", SHRItem::withText("words"), nullptr, nullptr },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Value stored = c.item.dictionaryRepresentation();
        EXPECT_EQ(stored.contains("URL"), c.storedURL != nullptr);
        // The comparison stays inside the check because comparing a string with a null char
        // pointer is undefined.
        if (c.storedURL) {
            EXPECT_EQ(stored.get("URL").asString(), c.storedURL);
        }
        SHRItem back = SHRItem::itemFromDictionary(stored);
        EXPECT_EQ(back.shareType, c.item.shareType);
        EXPECT_EQ(back.title, c.item.title);
        EXPECT_EQ(back.text, c.item.text);
        // This has to be an ASSERT, since the URL is dereferenced right after it.
        ASSERT_EQ(back.URL.has_value(), c.readURL != nullptr);
        if (c.readURL) {
            EXPECT_EQ(back.URL->absoluteString(), c.readURL);
        }
    }

    SHRItem file = SHRItem::withFile({ 1, 2, 3 }, "notes.txt", "text/plain", "Notes");
    SHRItem fileBack = SHRItem::itemFromDictionary(file.dictionaryRepresentation());
    EXPECT_FALSE(fileBack.data.has_value()) << "file bytes come back from the queue's side file, not from here";
    EXPECT_EQ(fileBack.filename, "notes.txt");
    EXPECT_EQ(fileBack.mimeType, "text/plain");

    // Whatever the stored dictionary holds, reading it takes only what has the expected type.
    fnd::Value odd = fnd::Value::dictionary();
    odd.set("shareType", "three");
    odd.set("URL", fnd::Value::integer(4));
    odd.set("image", fnd::Value::data(fnd::Data { 1, 2, 3 }));
    odd.set("custom", "none");
    SHRItem oddBack = SHRItem::itemFromDictionary(odd);
    EXPECT_EQ(oddBack.shareType, SHRShareTypeUndefined);
    EXPECT_FALSE(oddBack.URL || oddBack.image || oddBack.custom);
}

TEST(SHRItemDictionary, ReadsAndIsReadByPlistlibInXmlAndBinary)
{
    test::TempDir dir;
    // The item mixes fields that one share would rarely have together, so a single dictionary
    // covers a number, texts, raw bytes, a picture and a nested dictionary.
    SHRItem item = SHRItem::withImage(redPicture(7, 5), "Picture");
    item.URL = url("http://host/a%20b");
    item.tags = "red";
    item.data = fnd::Data { 9, 9 };
    item.setCustomValue(fnd::Value("1"), "followMe");
    for (auto format : { fnd::PropertyListFormat::XML, fnd::PropertyListFormat::Binary }) {
        std::string path = dir.file(format == fnd::PropertyListFormat::XML ? "ours.xml" : "ours.bin");
        ASSERT_TRUE(fnd::writePropertyListFile(path, item.dictionaryRepresentation(), format));
        // The script finds the file's name in path. A PNG has 8 bytes of signature, then 4 of
        // length and 4 of chunk type, so width and height are the two big-endian 32-bit numbers at
        // bytes 16 to 24.
        std::string out = test::plistPython(R"(
import struct
d = plistlib.load(open(path, 'rb'))
png = d['image']
assert png[:8] == b'\x89PNG\r\n\x1a\n', png[:8]
w, h = struct.unpack('>II', png[16:24])
print(sorted(d.keys()), d['shareType'], repr(d['URL']), d['custom'], w, h, d['title'], d['tags'], d['data'])
)",
            path);
        // The whole key list is compared, so an unset field such as text must leave no key behind.
        // The data prints as two tabs because its bytes are both 9.
        EXPECT_EQ(out,
            "['URL', 'custom', 'data', 'image', 'shareType', 'tags', 'title'] 3 'http://host/a b' {'followMe': '1'} 7 5 "
            "Picture red b'\\t\\t'\n");
    }

    // plistlib writes a queue entry of each kind; we read it back.
    std::string png = dir.file("picture.png");
    ASSERT_TRUE(redPicture(4, 3)->writePNG(png));
    // The same dictionary is written in both formats, so the loop below can hold them to the same
    // results.
    test::plistPython(R"(
folder = path
png = open(folder + '/picture.png', 'rb').read()
d = {'shareType': 3, 'URL': 'http://host/a b', 'title': 'From Python', 'image': png, 'data': b'xyz',
     'custom': {'body': 'hi'}}
plistlib.dump(d, open(folder + '/theirs.xml', 'wb'), fmt=plistlib.FMT_XML)
plistlib.dump(d, open(folder + '/theirs.bin', 'wb'), fmt=plistlib.FMT_BINARY)
)",
        dir.path());
    for (const char* name : { "theirs.xml", "theirs.bin" }) {
        SCOPED_TRACE(name);
        auto stored = fnd::readPropertyListFile(dir.file(name));
        ASSERT_TRUE(stored.has_value());
        SHRItem back = SHRItem::itemFromDictionary(*stored);
        EXPECT_EQ(back.shareType, SHRShareTypeImage);
        ASSERT_TRUE(back.URL.has_value());
        EXPECT_EQ(back.URL->absoluteString(), "http://host/a%20b");
        EXPECT_EQ(back.title, "From Python");
        ASSERT_TRUE(back.image);
        EXPECT_EQ(back.image->pixelWidth(), 4);
        EXPECT_EQ(back.image->pixelHeight(), 3);
        EXPECT_EQ(back.image->pixel(1, 1), (std::array<uint8_t, 4> { 255, 0, 0, 255 }));
        // The dictionary did hold "xyz" under "data", but reading leaves it out, as with the file
        // item above.
        EXPECT_FALSE(back.data.has_value());
        EXPECT_EQ(back.customValueForKey("body").asString(), "hi");
    }
}

TEST(ShareTexts, EscapeFormValuesWhole)
{
    struct Case {
        std::optional<std::string> text;
        const char* escaped;
    };
    // No text gives an empty value. "a &amp; b" is turned back into "a & b" first and then
    // escaped, so its "&" arrives as %26 and cannot split the form. Each Cyrillic letter takes two
    // escapes, one for each UTF-8 byte: "ё" is %D1%91.
    const Case cases[] = {
        { std::nullopt, "" },
        { "a &amp; b", "a%20%26%20b" },
        // A "+" would arrive as a blank and text after "#" would drop out of a query.
        { "1+1=2", "1%2B1%3D2" },
        { "tag#one tag#two", "tag%23one%20tag%23two" },
        { "ёжик/?", "%D1%91%D0%B6%D0%B8%D0%BA%2F%3F" },
    };
    for (const Case& c : cases) EXPECT_EQ(SHRPercentEncode(c.text), c.escaped) << c.escaped;
    // The URL becomes one value inside another query, so its own percent signs are escaped too:
    // %20 turns into %2520.
    EXPECT_EQ(SHRPercentEncodeURL(url("http://h/p?a=b&c=%20#f")), "http%3A%2F%2Fh%2Fp%3Fa%3Db%26c%3D%2520%23f");
    EXPECT_EQ(SHRPercentEncodeURL(std::nullopt), "");
    // The well-known MD5 of "abc", in lower-case hex.
    EXPECT_EQ(SHRmd5(fnd::Data { 'a', 'b', 'c' }), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(ShareTexts, ComeFromTheShareBundleInEachLanguage)
{
    // This is a reference to the bundle that the text functions read from, so a language set here
    // governs the lookups after it.
    fnd::Bundle& bundle = SHRShareCoreBundle();
    bundle.setLanguage("en");
    EXPECT_EQ(SHRLocalizedText("Saving to %@", { "Evernote" }), "Saving to Evernote");
    bundle.setLanguage("ru");
    EXPECT_EQ(SHRLocalizedText("Saving to %@", { "Evernote" }), "Сохраняем в Evernote");
    // A text without a translation comes back as its own key.
    EXPECT_EQ(SHRLocalizedFormat("No such text"), "No such text");
    bundle.setLanguage("");
}
