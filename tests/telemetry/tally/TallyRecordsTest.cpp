// The client's records as Python's json loads them: every text escaped whatever it holds, keys in their order,
// the device and locale facts of the header, and sessions that continue or begin anew on the virtual clock.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "TallySessionFixture.h"
#include "TallyTestSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "system/DeviceFacts.h"

namespace lumentra {
namespace {

using test::encodedObject;
using test::encodedText;
using test::fieldOf;
using test::keysOf;
using test::loadTallyRecords;
using test::recordsOfKind;
using test::TallyRecord;
using test::textOf;

using Keys = std::vector<std::string>;

// The blob is loaded afresh at each call, so a vector taken earlier does not follow what the
// session writes or removes later.
class TallyRecordsTest : public test::TallySessionFixture {
protected:
    std::vector<TallyRecord> records() { return loadTallyRecords(database->uploadBlobString()); }
};

TEST_F(TallyRecordsTest, EveryTextIsEscapedSoThatEachLineLoadsWithItsKeysInOrder)
{
    // `text` is what the client is given, `loaded` what Python must read back. The two differ just
    // for the ill-formed byte, which comes back as U+FFFD, the bytes EF BF BD.
    struct Row {
        const char* name;
        std::string text;
        std::string loaded;
    };
    // The literal with `\xff` is split because the "b" of "byte" is itself a hexadecimal digit and
    // would be read as part of the escape.
    const Row rows[] = {
        { "quote", "say \"hi\"", "say \"hi\"" },
        { "backslash", "back\\slash", "back\\slash" },
        { "line feed", "line\nfeed", "line\nfeed" },
        { "tab", "tab\there", "tab\there" },
        { "carriage return", "cr\rhere", "cr\rhere" },
        { "U+0001", std::string("one\x01") + "two", std::string("one\x01") + "two" },
        { "Cyrillic", "Открыта книга", "Открыта книга" },
        { "ill-formed byte",
            "bad\xff"
            "byte",
            "bad\xEF\xBF\xBD"
            "byte" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A root of its own gives the row an empty store, so the record indexes below hold for
        // every row. The root must be set before the database is made, since the store's path is
        // derived from it.
        fnd::AppHome::setRoot(m_home.path() + "/" + fnd::percentEncode(row.name));
        database = std::make_unique<TallyDatabase>();
        session = std::make_unique<TallySession>(*database, uploader.get());
        // Set before the session opens, so that the open record already carries "c2". The keys
        // below show it on the open, event and close records but not on the flow.
        ASSERT_TRUE(database->setCustomDimension(2, row.text));
        // The header's texts come from elsewhere (this one from the preferences file): escaped as well.
        fnd::UserDefaults::standard().setObject(fnd::Value(row.text), "_tally_install_id");
        start();
        // One text serves as event name, attribute key and attribute value, so escaping is tried
        // in all three places. The empty second map must still appear, as "rattrs" with `{}`.
        session->tagEvent(row.text, AnalyticsAttributes { { row.text, row.text } }, AnalyticsAttributes {});
        session->tagScreen(row.text);
        // Two seconds are enough for the close to carry "ctl", which is among its expected keys; a
        // session open for half a second has none.
        fnd::Clock::advance(2);
        session->close();
        const std::vector<TallyRecord> all = records();
        // Open, event, close and flow, in that order. An assertion rather than an expectation,
        // because the lines below index the four records.
        ASSERT_EQ(test::kindsOf(all), "secf");
        EXPECT_EQ(keysOf(all[0]), (Keys { "dt", "u", "ct", "nth", "c2" }));
        EXPECT_EQ(keysOf(all[1]), (Keys { "dt", "u", "au", "su", "n", "ct", "c2", "attrs", "rattrs" }));
        EXPECT_EQ(keysOf(all[2]), (Keys { "dt", "su", "u", "ss", "cta", "ct", "ctl", "fl", "c2" }));
        EXPECT_EQ(keysOf(all[3]), (Keys { "dt", "u", "ss", "nw", "od" }));
        EXPECT_EQ(textOf(all[0], "c2"), row.loaded);
        EXPECT_EQ(textOf(all[1], "n"), row.loaded);
        // Objects and lists are compared in the loader's percent-encoded form, so the expected
        // side is encoded the same way instead of the field being decoded.
        EXPECT_EQ(fieldOf(all[1], "attrs"), encodedObject({ { row.loaded, row.loaded } }));
        EXPECT_EQ(fieldOf(all[1], "rattrs"), "{}");
        EXPECT_EQ(fieldOf(all[2], "fl"), "[" + encodedText(row.loaded) + "]");
        // The flow lists the event and the screen in the order they were tagged, under "e" and
        // "s".
        EXPECT_EQ(fieldOf(all[3], "nw"),
            "[" + encodedObject({ { "e", row.loaded } }) + "," + encodedObject({ { "s", row.loaded } }) + "]");

        // The header is asked of the session directly and is not among the stored records. The 7
        // passed in must come back as "seq", a number without quotes.
        const std::vector<TallyRecord> header = loadTallyRecords(session->blobHeaderStringWithSequenceNumber(7));
        ASSERT_EQ(header.size(), 1u);
        EXPECT_EQ(keysOf(header[0]), (Keys { "seq", "pa", "dt", "u", "attrs" }));
        EXPECT_EQ(fieldOf(header[0], "seq"), "7");
        EXPECT_EQ(fieldOf(test::entriesOf(fieldOf(header[0], "attrs")), "iu"), encodedText(row.loaded));
    }
}

TEST_F(TallyRecordsTest, AnEventHasAttrsOnlyWhenGivenThemAndAnEmptyMapGivesAnEmptyObject)
{
    start();
    session->tagEvent("plain");
    session->tagEvent("empty", AnalyticsAttributes {});
    const std::vector<TallyRecord> events = recordsOfKind(records(), "e");
    ASSERT_EQ(events.size(), 2u);
    // No map at all leaves the key out, whereas the empty map of the second event gives "attrs"
    // with `{}`. With no dimension set there is no "c2" either.
    EXPECT_EQ(keysOf(events[0]), (Keys { "dt", "u", "au", "su", "n", "ct" }));
    EXPECT_EQ(fieldOf(events[1], "attrs"), "{}");
    EXPECT_EQ(textOf(events[0], "au"), test::kTallyKey);
    EXPECT_EQ(textOf(events[0], "su"), session->sessionUUID());
}

TEST_F(TallyRecordsTest, ACloseCarriesItsLengthOnlyFromTheSecondSecondOn)
{
    struct Row {
        double open;
        std::string ctl;
    };
    // An absent key reads as "" through fieldOf, so the first row expects no "ctl" at all: half a
    // second gives none, five seconds give 5.
    const Row rows[] = { { 0.5, "" }, { 5, "5" } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.open);
        // std::to_string makes the folders "0.500000" and "5.000000", so the second row does not
        // find the first row's close in its store.
        fnd::AppHome::setRoot(m_home.path() + "/" + std::to_string(row.open));
        database = std::make_unique<TallyDatabase>();
        session = std::make_unique<TallySession>(*database, uploader.get());
        start();
        fnd::Clock::advance(row.open);
        session->close();
        const std::vector<TallyRecord> closes = recordsOfKind(records(), "c");
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_EQ(fieldOf(closes[0], "ctl"), row.ctl);
    }
}

// Runs a Python line and answers what it prints, without its line feed.
std::string python(const std::string& program)
{
    std::string out;
    // Quoting keeps a program of several lines one shell argument. A failing exit status is
    // reported, yet the caller still gets what was printed.
    EXPECT_EQ(test::run("/usr/bin/python3 -c " + test::shellQuote(program), &out), 0);
    return fnd::trimWhitespace(out);
}

TEST_F(TallyRecordsTest, TheHeaderNamesTheDeviceAndTheRussianLocale)
{
    // These pointers serve only to tell a variable that was set from one that was not. Their texts
    // are copied next, because setenv and unsetenv may invalidate what getenv returned.
    const char* saved[] = { std::getenv("LANG"), std::getenv("LANGUAGE"), std::getenv("LC_ALL") };
    const std::string kept[] = { saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : "" };
    setenv("LANG", "ru_RU.UTF-8", 1);
    // LC_ALL takes precedence over LANG, and LANGUAGE can name other languages, so both must be
    // out of the way for LANG to decide.
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    start();
    const std::vector<TallyRecord> header = loadTallyRecords(session->blobHeaderStringWithSequenceNumber(1));
    // The environment is put back before the first assertion, which could leave the test early and
    // hand the Russian locale to later tests in the same process.
    for (size_t i = 0; i < 3; ++i) {
        const char* name = i == 0 ? "LANG" : i == 1 ? "LANGUAGE" : "LC_ALL";
        if (saved[i])
            setenv(name, kept[i].c_str(), 1);
        else
            unsetenv(name);
    }
    ASSERT_EQ(header.size(), 1u);
    const std::string attrs = fieldOf(header[0], "attrs");
    const TallyRecord entries = test::entriesOf(attrs);
    EXPECT_EQ(keysOf(entries),
        (Keys { "dt", "iu", "au", "av", "lv", "du", "udid", "dp", "dov", "dmo", "dmem", "dll", "dlc", "dc" }));
    auto value = [&](const std::string& key) { return fieldOf(entries, key); };
    // The hardware address as `ip -o link` shows its first Ethernet link, without colons.
    const std::string mac = python("import subprocess\n"
                                   "out = subprocess.run(['ip', '-o', 'link'], capture_output=True, text=True).stdout\n"
                                   "first = [l.split('link/ether ')[1][:17] for l in out.splitlines() if 'link/ether ' "
                                   "in l]\n"
                                   "print(first[0].replace(':', '') if first else '')");
    // The slice of 17 characters is six pairs with five colons, 12 digits once these are removed.
    // On a machine without an Ethernet link both sides must be empty.
    EXPECT_EQ(TallySession::macAddress(), mac);
    // The digests form a chain: "du" is the upper-case MD5 of the address, and "udid" the
    // lower-case SHA-1 of that "du" text, not of the address.
    const std::string du = python("import hashlib; print(hashlib.md5(b'" + mac + "').hexdigest().upper())");
    const std::string udid = python("import hashlib; print(hashlib.sha1(b'" + du + "').hexdigest())");
    EXPECT_EQ(value("du"), encodedText(du));
    EXPECT_EQ(value("udid"), encodedText(udid));
    EXPECT_EQ(value("dt"), encodedText("a"));
    EXPECT_EQ(value("lv"), encodedText("iOS_2.5"));
    EXPECT_EQ(value("au"), encodedText(test::kTallyKey));
    EXPECT_EQ(value("dp"), encodedText("Phone"));
    EXPECT_EQ(value("dll"), encodedText("Russian"));
    EXPECT_EQ(value("dlc"), encodedText("Russia"));
    EXPECT_EQ(value("dc"), encodedText("RU"));
    EXPECT_EQ(value("iu"), encodedText(*fnd::UserDefaults::standard().stringForKey("_tally_install_id")));
    // Free memory in bytes, however many: more than 2 GiB free must not wrap. It moves, but not by a quarter.
    const double free = static_cast<double>(sys::freeMemory().value_or(0));
    // "dmem" is read as a bare number into 64 bits; with 8,000,000,000 bytes free, 2,000,000,000
    // either way pass. If the system gives no figure, `free` and the tolerance are both 0 and the
    // header must say 0.
    EXPECT_NEAR(static_cast<double>(std::stoll(value("dmem"))), free, free / 4);
}

} // namespace
} // namespace lumentra
