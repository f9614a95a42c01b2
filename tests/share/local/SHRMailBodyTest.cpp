// The mail's HTML body: built from the item with its text, URL and names escaped, or the custom body as given.
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "share/core/SHRConfiguration.h"
#include "share/core/ShareText.h"
#include "share/services/local/SHRMailBody.h"

using namespace lumentra;

namespace {

// Checks the HTML that SHRMailBody returns for an item and stores back on it. useConfiguration
// replaces the process-wide configuration with one backed by this class, so a test has to call it
// before asking for a body. Items then come from the item helper or from SHRItem::withFile, and
// each result is compared with a literal or with the localized text it should contain.
class SignedConfigurator : public QVConfigurator {
public:
    explicit SignedConfigurator(bool signature) { set("sharedWithSignature", fnd::Value::integer(signature ? 1 : 0)); }
};

void useConfiguration(bool signature)
{
    // The old shared instance goes first, so that the next one is made from this configurator and
    // not left over from an earlier test.
    SHRConfiguration::forgetSharedInstanceForTesting();
    SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<SignedConfigurator>(signature));
}

SHRItem item(std::optional<std::string> text, std::optional<std::string> url)
{
    SHRItem shared;
    shared.text = std::move(text);
    if (url) shared.URL = fnd::URL::withString(*url);
    return shared;
}

} // namespace

TEST(SHRMailBody, TextAndLinksAreEscapedForHTML)
{
    useConfiguration(false);
    // This file has no title, so its body falls back on the file name; the next one has both, and
    // there the title wins.
    SHRItem file = SHRItem::withFile(fnd::Data { 1, 2 }, "notes <1>.txt", "text/plain", std::nullopt);
    SHRItem titledFile = SHRItem::withFile(fnd::Data { 1, 2 }, "notes.txt", "text/plain", std::string("My \"notes\""));
    const struct {
        const char* name;
        SHRItem item;
        std::string body;
    } rows[] = {
        { "a passage from the sheet", item("A passage http://lumentra.example.org/app/#lumentra", "http://lumentra.example.org/"),
            "A passage http://lumentra.example.org/app/#lumentra<br/><br/>http://lumentra.example.org/" },
        { "markup in the passage arrives whole", item("<a & b> \"quoted\"", std::nullopt),
            "&lt;a &amp; b&gt; &quot;quoted&quot;" },
        { "line breaks", item("one\ntwo\r\nthree\rfour", std::nullopt), "one<br/>two<br/>three<br/>four" },
        { "the link alone, its escapes decoded and its ampersand escaped",
            item(std::nullopt, "http://example.org/a%20b?x=1&y=%D0%B6"), "http://example.org/a b?x=1&amp;y=ж" },
        { "nothing", item(std::nullopt, std::nullopt), "" },
        { "a file by its name", file, SHRLocalizedText("Attached: %@", { "notes &lt;1&gt;.txt" }) },
        { "a file by its title", titledFile, SHRLocalizedText("Attached: %@", { "My &quot;notes&quot;" }) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A working copy, because the rows are const and SHRMailBody writes the body into the item
        // it gets.
        SHRItem shared = row.item;
        EXPECT_EQ(SHRMailBody(shared), row.body);
        EXPECT_EQ(shared.customValueForKey("body").asString(), row.body) << "kept for the next send";
    }
}

TEST(SHRMailBody, AGivenBodyStandsAndTheSignatureFollowsABuiltOne)
{
    // The signature is on for both halves, so the given body also shows that none is added to it.
    useConfiguration(true);
    SHRItem given = item("text", std::nullopt);
    given.setCustomValue(fnd::Value("<b>as given</b> & more"), "body");
    EXPECT_EQ(SHRMailBody(given), "<b>as given</b> & more");

    SHRItem built = item("text", std::nullopt);
    EXPECT_EQ(SHRMailBody(built), "text<br/><br/>" + SHRLocalizedText("Sent from %@", { "Lumentra" }));
    // The shared configuration outlives this test, so the signature is switched off again.
    useConfiguration(false);
}
