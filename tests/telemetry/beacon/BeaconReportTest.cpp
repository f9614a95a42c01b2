// The analytics report's body, read back by an independent reader (tests/peers/beacon_peer.py) that checks its
// CRC-32 with zlib, and the reading of a reply's ad blocks.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BeaconTestSupport.h"
#include "foundation/Clock.h"
#include "support/AppHomeTest.h"
#include "telemetry/beacon/BeaconAnalytics.h"
#include "telemetry/beacon/BeaconAutoIncrement.h"
#include "telemetry/beacon/BeaconHTTPResponse.h"
#include "telemetry/beacon/BeaconSession.h"

using namespace lumentra;

namespace {

// Gives each test an empty home and pasteboard folder, a clock that the test moves by hand, and
// cleared session and counter state, so that lengths, offsets and ids in a report can be checked
// as exact numbers.
class BeaconReportTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        setenv("LUMENTRA_PASTEBOARD_DIR", m_shared.path().c_str(), 1);
        // Time now moves only through Clock::advance, which is why a session advanced by 2 must
        // report exactly 2000 milliseconds.
        fnd::Clock::setVirtual(0);
        // Sessions and counters are shared by the whole process; what an earlier test left would
        // show up as further records or higher log ids.
        BeaconSession::resetForTesting();
        BeaconAutoIncrement::instance().resetAll();
    }
    void TearDown() override
    {
        // Pending writes are finished first, while the sessions, the home and the shared folder
        // are still there; the real clock comes back only after the sessions are gone.
        BeaconSession::flushPendingWritesForTesting();
        BeaconSession::resetForTesting();
        fnd::Clock::setReal();
        unsetenv("LUMENTRA_PASTEBOARD_DIR");
    }
    // Runs `checks` in Python with `body` decoded as b.
    std::string readBack(const fnd::Data& body, const std::string& checks)
    {
        // The body is binary, so it goes through a file and not into the script's text.
        test::writeFile(m_shared.file("body"), std::string(body.begin(), body.end()));
        // A failed assertion in `checks` stops Python before the last print, so the callers need
        // to compare with "ok\n" alone. The shared folder's path is put between single quotes and
        // must not contain one.
        return test::peerPython("from beacon_peer import read_body\nb = read_body(open('" + m_shared.file("body")
                + "', 'rb').read())\n" + checks + "\nprint('ok')\n",
            m_shared.path());
    }

    // Holds the pasteboard and also the body file exchanged with Python.
    test::TempDir m_shared;
};

} // namespace

TEST_F(BeaconReportTest, TheChecksumIsTheStandardCRC32)
{
    const std::string check = "123456789";
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(BeaconSession::checksum(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(BeaconSession::checksum(nullptr, 0), 0u);
    fnd::Data data { 0x01, 0x02 };
    // The append returns the checksum of the bytes present before it and then adds it as 4 more,
    // so 2 bytes become 6. The other side names the length 2, which keeps the added bytes out
    // whichever side is evaluated first.
    EXPECT_EQ(BeaconSession::appendSessionsDataChecksum(data), BeaconSession::checksum(data.data(), 2));
    EXPECT_EQ(data.size(), 6u);
}

TEST_F(BeaconReportTest, TheBodyCarriesTheDeviceTheSavedAndCurrentRecordsAndItsChecksum)
{
    // This session becomes the older record: ended after 2 seconds, it has length 2000 and keeps
    // version 0.9, though the report's header carries 1.0.
    auto saved = BeaconSession::create("KEY", "0.9");
    fnd::Clock::advance(2);
    saved->endSessionAndSend(false, false);
    auto session = BeaconSession::createActiveBeaconSession("KEY", "1.0");
    // The event is recorded 1.5 seconds into the session and the report is built at the same
    // moment, so both the event's offset and the distance from session start to sending are 1500.
    fnd::Clock::advance(1.5);
    session->recordEvent("Открыта книга",
        fnd::Value::dictionary({ { "Название", fnd::Value("Война и мир") }, { "Автор", fnd::Value("Толстой") } }));
    session->setUserID("device-id");
    session->recordError("Uncaught", "Вылет приложения", "NSRangeException: out of range");
    // The age makes the record carry a birth date. No gender is set, and the record shows that as
    // -1.
    session->setAge(30);

    // With all four kinds of ads off, the body has the marker 0 and no ad kind. The current
    // session has not ended, so its length is -1.
    const fnd::Data body
        = BeaconSession::dataForSessions({ saved->data(), session->data() }, false, false, false, false);
    // The shared UID has status 1 here because this is the first report to need it and the
    // pasteboard was empty. The sending time may be off by one millisecond, since times are cut to
    // whole milliseconds.
    EXPECT_EQ(readBack(body,
                  R"(
assert b['crcOk'] and b['protocol'] == 22 and b['adMarker'] == 0 and 'adKind' not in b, b
assert b['imageCacheTime'] == 0 and b['images'] == [] and b['family'] == 2 and b['agent'] == 75, b
assert b['apiKey'] == 'KEY' and b['appVersion'] == '1.0', b
assert [i['type'] for i in b['identifiers']] == [0, 2, 4, 3], b
assert b['identifiers'][0]['value'].startswith('IPHONE') and len(b['identifiers'][1]['hex']) == 40, b
assert b['identifiers'][3]['status'] == 1 and b['identifiers'][3]['value'].startswith('ID'), b
assert b['properties'] == {'device.model.1': ')"
                      + BeaconSession::devicePlatform() + R"(', 'scr.width': '320', 'scr.height': '480'}, b
assert b['sessionStart'] == b['firstStart'] and abs(b['sent'] - b['sessionStart'] - 1500) <= 1, b
old, cur = b['sessions']
assert old['appVersion'] == '0.9' and old['length'] == 2000 and old['version'] == 1, old
assert cur['length'] == -1 and cur['userId'] == 'device-id' and cur['internet'] and cur['locationMarker'], cur
assert cur['gender'] == -1 and cur['birthDate'] is not None and cur['locale'] and cur['timeZone'], cur
assert cur['eventCounts'] == {'Открыта книга': 1} and cur['logComplete'], cur
e = cur['events'][0]
assert e['logId'] == 1 and e['startOffset'] == 1500 and e['duration'] == 0, e
assert sorted(e['parameters']) == [['Автор', 'Толстой'], ['Название', 'Война и мир']], e
assert cur['totalErrors'] == 1 and cur['errors'][0]['sequence'] == 1, cur
assert cur['errors'][0]['id'] == 'Uncaught' and cur['errors'][0]['message'] == 'Вылет приложения', cur
assert cur['errors'][0]['exception'] == 'NSRangeException: out of range', cur
)"),
        "ok\n");

    // The first byte, one near the start, one in the middle and the last byte covered: the
    // checksum takes the final four, so size() - 5 is the byte just before it.
    for (size_t at : { size_t(0), size_t(20), body.size() / 2, body.size() - 5 }) {
        fnd::Data changed = body;
        changed[at] ^= 0x40;
        EXPECT_NE(BeaconSession::checksum(changed.data(), changed.size() - 4),
            BeaconSession::checksum(body.data(), body.size() - 4))
            << at;
    }
    EXPECT_EQ(readBack(BeaconSession::dataForSessions({}, false, false, false, false),
                  "assert b['crcOk'] and b['sessions'] == [], b"),
        "ok\n")
        << "no records: the count 0, then the checksum";
    // The earlier calls in this test stored the UID, hence status 2; run on its own, this check
    // would see 1.
    EXPECT_EQ(readBack(BeaconSession::dataForSessions({ {}, session->data() }, false, false, false, false),
                  "assert len(b['sessions']) == 1 and b['identifiers'][3]['status'] == 2, b"),
        "ok\n")
        << "an empty record is left out of the count; the shared UID is found again";
}

TEST_F(BeaconReportTest, TheReplyReaderStopsWhereAParserStandsStillOrOverreaches)
{
    // Two ad blocks of 4 bytes, then an app-spot block of 3.
    const fnd::Data reply { 0x01, 0x02, 0xAA, 0xBB, 0x01, 0x02, 0xCC, 0xDD, 0x02, 0x01, 0xEE };
    // `parser` gets the offset and the number of the call, counted from 1. `reached` is the offset
    // at which the reader must stop and `calls` how often it may ask. The two misbehaving parsers
    // return the reply's end from the fifth call on, so a reader that kept asking would fail on
    // the count and not loop for ever.
    struct Row {
        const char* what;
        std::function<size_t(size_t offset, int call)> parser;
        size_t reached;
        int calls;
    } rows[] = {
        { "blocks that each move on", [](size_t offset, int) { return offset + 4; }, 8, 2 },
        { "a parser that stands still", [&](size_t offset, int call) { return call < 5 ? offset : reply.size(); }, 0,
            1 },
        { "a parser past the end", [&](size_t, int call) { return call < 5 ? reply.size() + 10 : reply.size(); }, 0,
            1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int calls = 0;
        BeaconSession::AdParsers parsers;
        // No app-spot parser is set, so the first row goes from 0 to 4 to 8 and stops at the
        // app-spot tag with 3 bytes unread.
        parsers.adBlock = [&](const fnd::Data&, size_t offset) { return row.parser(offset, ++calls); };
        // An offset that stands still or lies past the end is not taken over: the reader reports
        // the place where that block began, here 0.
        EXPECT_EQ(BeaconSession::readReplyBlocks(reply, parsers), row.reached);
        EXPECT_EQ(calls, row.calls);
    }
    BeaconSession::AdParsers both;
    both.adBlock = [](const fnd::Data&, size_t offset) { return offset + 4; };
    both.appSpotBlock = [](const fnd::Data&, size_t offset) { return offset + 3; };
    // With both parsers the offsets run 0, 4, 8 and 11, the whole reply.
    EXPECT_EQ(BeaconSession::readReplyBlocks(reply, both), reply.size());
    EXPECT_EQ(BeaconSession::readReplyBlocks(fnd::Data { 0x7F, 0x00, 0x01 }, both), 0u) << "an unknown tag";
}

TEST_F(BeaconReportTest, WithAdsRequestedTheBodyNamesTheKindAndTheRecordsCarryTheImpressions)
{
    // The session is still active when its record is taken, so impressions are reported without
    // waiting for its end.
    auto session = BeaconSession::createActiveBeaconSession("KEY", "1.0");
    session->recordAdImpression({ 0xA1, 0xA2, 0xA3, 0xA4 });
    session->recordAdImpression({ 0xB1, 0xB2, 0xB3, 0xB4 });
    session->recordAppSpotAdImpression({ 0xC1, 0xC2, 0xC3, 0xC4 });
    // Impressions are the application's bytes, without a length: these are four each.
    const std::string fourBytes = "\nimp = lambda r: r.take(4).hex()\nb = read_body(b_bytes, imp)\n";
    // readBack() cannot serve here: the reader has to be told how long an impression is, which
    // `imp` does by taking four bytes at a time.
    auto readWithImpressions = [&](const fnd::Data& body, const std::string& checks) {
        test::writeFile(m_shared.file("body"), std::string(body.begin(), body.end()));
        return test::peerPython("from beacon_peer import read_body\nb_bytes = open('" + m_shared.file("body")
                + "', 'rb').read()" + fourBytes + checks + "\nprint('ok')\n",
            m_shared.path());
    };

    // Leaving out the flags asks for every kind. The body has room for one ad kind, and
    // re-engagement, 5, comes out on top; app spot has a flag of its own.
    EXPECT_EQ(readWithImpressions(BeaconSession::dataForSessions({ session->data() }), R"(
assert b['crcOk'] and b['protocol'] == 22 and b['adMarker'] == 3, b
assert b['adKind'] == 5 and b['appSpot'] == 1, b
assert b['apiKey'] == 'KEY' and b['agent'] == 75, b
s = b['sessions'][0]
assert s['adImpressions'] == ['a1a2a3a4', 'b1b2b3b4'] and s['appSpotImpressions'] == ['c1c2c3c4'], s
)"),
        "ok\n")
        << "every kind requested";

    // The kind follows a fixed precedence: re-engagement 5, then video 3, then app circle 1, and 0
    // when none of them is requested. The app-spot flag does not affect it.
    struct Row {
        const char* what;
        bool appCircle, video, appSpot, reEngage;
        int kind;
        int appSpotFlag;
    } rows[] = {
        { "app circle", true, false, false, false, 1, 0 },
        { "video over app circle", true, true, false, false, 3, 0 },
        { "re-engagement over video", false, true, false, true, 5, 0 },
        { "app spot alone", false, false, true, false, 0, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fnd::Data body = BeaconSession::dataForSessions({}, row.appCircle, row.video, row.appSpot, row.reEngage);
        EXPECT_EQ(readWithImpressions(body,
                      "assert b['crcOk'] and b['adMarker'] == 3 and b['sessions'] == [], b\nassert (b['adKind'], "
                      "b['appSpot']) == ("
                          + std::to_string(row.kind) + ", " + std::to_string(row.appSpotFlag) + "), b"),
            "ok\n");
    }

    // A run killed with impressions logged: the next start reports them with the crashed session.
    BeaconSession::flushPendingWritesForTesting();
    // Drops the running session without ending it, as a kill would; what the flush above wrote is
    // all that the next start can find.
    BeaconSession::resetForTesting();
    BeaconSession::createActiveBeaconSession("KEY", "1.0");
    // No ads are requested this time, so the marker is 0, yet the saved record still carries its
    // impressions: they depend on what was recorded and not on the flags.
    EXPECT_EQ(
        readWithImpressions(BeaconSession::dataForSessions(BeaconSession::savedSessions(), false, false, false, false),
            R"(
assert b['adMarker'] == 0 and len(b['sessions']) == 1, b
s = b['sessions'][0]
assert s['adImpressions'] == ['a1a2a3a4', 'b1b2b3b4'] and s['appSpotImpressions'] == ['c1c2c3c4'], s
)"),
        "ok\n");
}

namespace {

// Takes the block at the offset: its 2-byte tag and `length` bytes after it.
class FixedBlockParser : public BeaconAdParser {
public:
    explicit FixedBlockParser(size_t length)
        : m_length(length)
    {
    }
    // Looks at no bytes, only at the offset: with a length of 2, a block at 0 ends at 4. The
    // result is at least 2 past the offset, so this parser moves the reader on.
    size_t parseData(const fnd::Data&, size_t offset) override
    {
        offsets.push_back(offset);
        return offset + 2 + m_length;
    }
    // Where the reader handed over, in order; the tests read it and clear it between runs.
    std::vector<size_t> offsets;

private:
    size_t m_length;
};

} // namespace

TEST_F(BeaconReportTest, AReplysAdBlocksGoToTheParserOfTheFirstRequestedKind)
{
    // An ad block with 2 bytes, an app-spot block with 1, another ad block with 2.
    const fnd::Data reply { 0x01, 0x02, 0xAA, 0xBB, 0x02, 0x01, 0xCC, 0x01, 0x02, 0xDD, 0xEE };
    // The lengths have to match the reply: ad blocks start at 0 and 7 and take 4 bytes, the
    // app-spot block at 4 takes 3, and the last block ends at 11, the reply's size.
    auto appCircle = std::make_shared<FixedBlockParser>(2);
    auto video = std::make_shared<FixedBlockParser>(2);
    auto appSpot = std::make_shared<FixedBlockParser>(1);
    auto reEngage = std::make_shared<FixedBlockParser>(2);
    // The session does not keep these parsers alive; the shared pointers in this test do, as the
    // reset further down shows.
    BeaconSession::setAppCircleAdParser(appCircle);
    BeaconSession::setVideoAdParser(video);
    BeaconSession::setAppSpotAdParser(appSpot);
    BeaconSession::setReEngageAdParser(reEngage);
    // `adParser` is the one parser that should receive the ad blocks. The raw pointers are good
    // only while the shared pointers above hold their objects.
    struct Row {
        const char* what;
        bool appCircle, video, appSpot, reEngage;
        FixedBlockParser* adParser;
        size_t reached;
    } rows[] = {
        { "app circle first", true, true, true, true, appCircle.get(), reply.size() },
        { "then video", false, true, true, true, video.get(), reply.size() },
        { "then re-engagement", false, false, true, true, reEngage.get(), reply.size() },
        { "app spot not requested", true, false, false, false, appCircle.get(), 4 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The same four parsers serve all the rows, so offsets from the row before would be
        // counted again.
        for (auto* parser : { appCircle.get(), video.get(), appSpot.get(), reEngage.get() }) parser->offsets.clear();
        EXPECT_EQ(BeaconSession::readReplyBlocks(
                      reply, BeaconSession::adParsersFor(row.appCircle, row.video, row.appSpot, row.reEngage)),
            row.reached);
        // When app spot is not requested the reading ends at 4, before the second ad block, so
        // only offset 0 is seen.
        const std::vector<size_t> adOffsets
            = row.reached == reply.size() ? std::vector<size_t> { 0, 7 } : std::vector<size_t> { 0 };
        EXPECT_EQ(row.adParser->offsets, adOffsets);
        // A kind that is requested but comes later in the order gets nothing: it does not share
        // the blocks with the first.
        for (auto* parser : { appCircle.get(), video.get(), reEngage.get() }) {
            if (parser != row.adParser) {
                EXPECT_TRUE(parser->offsets.empty());
            }
        }
        EXPECT_EQ(appSpot->offsets, row.appSpot ? std::vector<size_t> { 4 } : std::vector<size_t> {});
    }

    // A parser that is gone is one never set: the reading ends at its block.
    appCircle->offsets.clear();
    // Destroys the video parser while it is still registered. The table above keeps a raw pointer
    // to it and must not be used after this.
    video.reset();
    EXPECT_EQ(BeaconSession::readReplyBlocks(reply, BeaconSession::adParsersFor(false, true, false, false)), 0u);

    // A launch send with app circle on hands the answer's blocks to the parser (here a saved answer).
    appSpot->offsets.clear();
    // The video parser is gone by now, but app circle is the kind that takes the ad blocks, so its
    // absence does not matter.
    BeaconSession::createActiveBeaconSession("KEY", "1.0");
    const std::optional<std::string> saved = BeaconHTTPResponse(reply, 200, fnd::Value(), std::nullopt).saveToDisk();
    ASSERT_TRUE(saved);
    // The answer is read from this file, so the path must be set before the send.
    BeaconAnalytics::setSavedResponseURL(*saved);
    BeaconAnalytics::setAppCircleEnabled(true);
    BeaconAnalytics::setAppSpotEnabled(true);
    BeaconSession::sendSessionsToServerForAppCircle();
    // Clears the settings made above before the checks, so they are undone even if a check fails.
    // The offsets live in the parsers and are not touched. Nothing waits here, so the answer must
    // have been read by the time the send returns.
    BeaconAnalytics::resetForTesting();
    EXPECT_EQ(appCircle->offsets, (std::vector<size_t> { 0, 7 }));
    EXPECT_EQ(appSpot->offsets, std::vector<size_t> { 4 });
}
