// The analytics report's body, read back by an independent reader (tests/peers/beacon_peer.py) that checks its
// CRC-32 with zlib.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "BeaconTestSupport.h"
#include "foundation/Clock.h"
#include "support/AppHomeTest.h"
#include "telemetry/beacon/BeaconAutoIncrement.h"
#include "telemetry/beacon/BeaconSession.h"

using namespace lumentra;

namespace {

class BeaconReportTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        setenv("LUMENTRA_PASTEBOARD_DIR", m_shared.path().c_str(), 1);
        fnd::Clock::setVirtual(0);
        BeaconSession::resetForTesting();
        BeaconAutoIncrement::instance().resetAll();
    }
    void TearDown() override
    {
        BeaconSession::flushPendingWritesForTesting();
        BeaconSession::resetForTesting();
        fnd::Clock::setReal();
        unsetenv("LUMENTRA_PASTEBOARD_DIR");
    }
    // Runs `checks` in Python with `body` decoded as b.
    std::string readBack(const fnd::Data& body, const std::string& checks)
    {
        test::writeFile(m_shared.file("body"), std::string(body.begin(), body.end()));
        return test::peerPython("from beacon_peer import read_body\nb = read_body(open('" + m_shared.file("body")
                + "', 'rb').read())\n" + checks + "\nprint('ok')\n",
            m_shared.path());
    }

    test::TempDir m_shared;
};

} // namespace

TEST_F(BeaconReportTest, TheChecksumIsTheStandardCRC32)
{
    const std::string check = "123456789";
    EXPECT_EQ(BeaconSession::checksum(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(BeaconSession::checksum(nullptr, 0), 0u);
    fnd::Data data { 0x01, 0x02 };
    EXPECT_EQ(BeaconSession::appendSessionsDataChecksum(data), BeaconSession::checksum(data.data(), 2));
    EXPECT_EQ(data.size(), 6u);
}

TEST_F(BeaconReportTest, TheBodyCarriesTheDeviceTheSavedAndCurrentRecordsAndItsChecksum)
{
    auto saved = BeaconSession::create("KEY", "0.9");
    fnd::Clock::advance(2);
    saved->endSessionAndSend(false, false);
    auto session = BeaconSession::createActiveBeaconSession("KEY", "1.0");
    fnd::Clock::advance(1.5);
    session->recordEvent("Открыта книга",
        fnd::Value::dictionary({ { "Название", fnd::Value("Война и мир") }, { "Автор", fnd::Value("Толстой") } }));
    session->setUserID("device-id");
    session->recordError("Uncaught", "Вылет приложения", "NSRangeException: out of range");
    session->setAge(30);

    const fnd::Data body = BeaconSession::dataForSessions({ saved->data(), session->data() });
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

    for (size_t at : { size_t(0), size_t(20), body.size() / 2, body.size() - 5 }) {
        fnd::Data changed = body;
        changed[at] ^= 0x40;
        EXPECT_NE(BeaconSession::checksum(changed.data(), changed.size() - 4),
            BeaconSession::checksum(body.data(), body.size() - 4))
            << at;
    }
    EXPECT_EQ(readBack(BeaconSession::dataForSessions({}), "assert b['crcOk'] and b['sessions'] == [], b"), "ok\n")
        << "no records: the count 0, then the checksum";
    EXPECT_EQ(readBack(BeaconSession::dataForSessions({ {}, session->data() }),
                  "assert len(b['sessions']) == 1 and b['identifiers'][3]['status'] == 2, b"),
        "ok\n")
        << "an empty record is left out of the count; the shared UID is found again";
}

TEST_F(BeaconReportTest, TheReplyReaderStopsWhereAParserStandsStillOrOverreaches)
{
    // Two ad blocks of 4 bytes, then an app-spot block of 3.
    const fnd::Data reply { 0x01, 0x02, 0xAA, 0xBB, 0x01, 0x02, 0xCC, 0xDD, 0x02, 0x01, 0xEE };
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
        parsers.adBlock = [&](const fnd::Data&, size_t offset) { return row.parser(offset, ++calls); };
        EXPECT_EQ(BeaconSession::readReplyBlocks(reply, parsers), row.reached);
        EXPECT_EQ(calls, row.calls);
    }
    BeaconSession::AdParsers both;
    both.adBlock = [](const fnd::Data&, size_t offset) { return offset + 4; };
    both.appSpotBlock = [](const fnd::Data&, size_t offset) { return offset + 3; };
    EXPECT_EQ(BeaconSession::readReplyBlocks(reply, both), reply.size());
    EXPECT_EQ(BeaconSession::readReplyBlocks(fnd::Data { 0x7F, 0x00, 0x01 }, both), 0u) << "an unknown tag";
}
