// The binary records of the analytics SDK: the appends' bytes, and events read back by an independent reader
// (tests/peers/beacon_record.py).
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "BeaconTestSupport.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "telemetry/beacon/BeaconAutoIncrement.h"
#include "telemetry/beacon/BeaconEvent.h"
#include "telemetry/beacon/BeaconProtocolData.h"

using namespace lumentra;
using test::hexOf;

namespace {

// The callers repeat hex text, so `times` counts bytes when `part` has two digits: "61" taken 255
// times is 510 characters that stand for 255 bytes.
std::string repeated(const std::string& part, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i) out += part;
    return out;
}

} // namespace

TEST(BeaconProtocolData, AppendsWriteTheirBytesBigEndian)
{
    // Some rows hand over text that is cut or refused, so logging is turned off for them.
    fnd::setLogLevel(fnd::LogLevel::Off);
    using P = BeaconProtocolData;
    // 254 letters, then a pair of surrogates that a cut at 255 units would split.
    std::u16string pairAtTheCut = std::u16string(254, u'a') + u"\U0001F600" + u"tail";
    std::u16string lone = u"a";
    lone += static_cast<char16_t>(0xD800);
    // `hex` leaves out the byte that the loop puts in front. Text is limited to 255 UTF-16 units,
    // but its length field counts UTF-8 bytes: 255 Cyrillic letters give 510, or 01fe. Where unit
    // 255 is the first half of a pair, the cut moves back to 254, or 00fe. Text that cannot be
    // converted is written as an empty string, so the field is still there for a reader.
    struct Row {
        const char* what;
        std::function<void(fnd::Data&)> append;
        std::string hex;
    } rows[] = {
        { "boolean YES", [](fnd::Data& d) { P::appendBoolean(true, d); }, "01" },
        { "boolean NO", [](fnd::Data& d) { P::appendBoolean(false, d); }, "00" },
        { "byte -1", [](fnd::Data& d) { P::appendByte(-1, d); }, "ff" },
        { "ushort 0x1234", [](fnd::Data& d) { P::appendUshort(0x1234, d); }, "1234" },
        { "int -2", [](fnd::Data& d) { P::appendInt(-2, d); }, "fffffffe" },
        { "long 1", [](fnd::Data& d) { P::appendLong(1, d); }, "0000000000000001" },
        { "long -2", [](fnd::Data& d) { P::appendLong(-2, d); }, "fffffffffffffffe" },
        { "float 1.0", [](fnd::Data& d) { P::appendFloat(1.0F, d); }, "3f800000" },
        { "double 1.0", [](fnd::Data& d) { P::appendDouble(1.0, d); }, "3ff0000000000000" },
        { "timestamp one second after 1970",
            [](fnd::Data& d) { P::appendTimestamp(fnd::Date::fromTimeIntervalSince1970(1), d); }, "00000000000003e8" },
        { "string abc", [](fnd::Data& d) { P::appendString(std::u16string_view(u"abc"), d); }, "0003616263" },
        { "empty string", [](fnd::Data& d) { P::appendString(std::u16string_view(), d); }, "0000" },
        { "300 letters keep 255",
            [](fnd::Data& d) { P::appendString(std::u16string_view(std::u16string(300, u'a')), d); },
            "00ff" + repeated("61", 255) },
        { "255 Cyrillic letters are 510 bytes",
            [](fnd::Data& d) { P::appendString(std::u16string_view(std::u16string(255, u'а')), d); },
            "01fe" + repeated("d0b0", 255) },
        { "a cut that would split a pair keeps 254 units",
            [&](fnd::Data& d) { P::appendString(std::u16string_view(pairAtTheCut), d); },
            "00fe" + repeated("61", 254) },
        { "a lone surrogate has no UTF-8", [&](fnd::Data& d) { P::appendString(std::u16string_view(lone), d); },
            "0000" },
        { "ill-formed UTF-8", [](fnd::Data& d) { P::appendString(std::string_view("a\xff"), d); }, "0000" },
        { "UTF-8 text", [](fnd::Data& d) { P::appendString(std::string_view("Привет"), d); },
            "000cd09fd180d0b8d0b2d0b5d182" },
        { "short data",
            [](fnd::Data& d) {
                // Short data has a two-byte length in front, 0003 here. Tiny data, in the next
                // row, has a one-byte length and keeps 44 bytes at most, which is 2c.
                P::appendShortData({ 1, 2, 3 }, d);
            },
            "0003010203" },
        { "tiny data of 300 bytes keeps 44", [](fnd::Data& d) { P::appendTinyData(fnd::Data(300, 7), d); },
            "2c" + repeated("07", 44) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The starting byte shows up an append that clears or overwrites what the buffer already
        // holds.
        fnd::Data data { 0xEE };
        row.append(data);
        EXPECT_EQ(hexOf(data), "ee" + row.hex) << "each append adds to what is there";
    }
}

TEST(BeaconProtocolData, ShortDataPastItsLengthFieldIsCutToWhatTheFieldDescribes)
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    // The largest size that two bytes can describe, the first one past it, and one well past.
    // Uncut, 65536 would wrap to a length of 0 and 70000 to 4464, and a reader would take the
    // remaining bytes for the next fields.
    for (size_t size : { size_t { 65535 }, size_t { 65536 }, size_t { 70000 } }) {
        SCOPED_TRACE(size);
        fnd::Data block(size);
        // Since 7 is odd, the pattern repeats only after 256 bytes, so a copy shifted by a few
        // bytes would not match.
        for (size_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(i * 7);
        fnd::Data data;
        BeaconProtocolData::appendShortData(block, data);
        ASSERT_EQ(data.size(), 2u + 65535u);
        EXPECT_EQ(data[0], 0xFF);
        EXPECT_EQ(data[1], 0xFF);
        // Only the written bytes set the length of this comparison; the block has at least 65535
        // bytes at each size, so it is not read past its end.
        EXPECT_TRUE(std::equal(data.begin() + 2, data.end(), block.begin()));
    }
}

TEST(BeaconProtocolData, TimeIntervalsAreTruncatedMillisecondsAndRecordsClampThemTo32Bits)
{
    const fnd::Date start { 1000 };
    // The result is the second date less the first: 1.5 seconds are 1500, and the swapped order
    // below gives -1500.
    EXPECT_EQ(BeaconProtocolData::timeIntervalFrom(start, fnd::Date { 1001.5 }), 1500);
    EXPECT_EQ(BeaconProtocolData::timeIntervalFrom(fnd::Date { 1001.5 }, start), -1500);
    // The gap is about 1.9 milliseconds; rounding would give 2, truncation gives 1.
    EXPECT_EQ(BeaconProtocolData::timeIntervalFrom(fnd::Date { 1000.0005 }, fnd::Date { 1000.0024 }), 1);
    // An interval with either end missing counts as 0, so a caller cannot tell it from two equal
    // dates.
    EXPECT_EQ(BeaconProtocolData::timeIntervalFrom(std::nullopt, start), 0);
    EXPECT_EQ(BeaconProtocolData::timeIntervalFrom(start, std::nullopt), 0);
    // 2,592,000,000 milliseconds, above the 32-bit limit of 2,147,483,647. The LL makes the whole
    // product 64 bits wide; as plain ints it would overflow before the clamp saw it.
    const int64_t thirtyDays = 30LL * 24 * 3600 * 1000;
    EXPECT_EQ(BeaconProtocolData::clampToInt32(thirtyDays), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(BeaconProtocolData::clampToInt32(-thirtyDays), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(BeaconProtocolData::clampToInt32(-1500), -1500);
}

namespace {

// The event's record as the independent reader prints it.
std::string peerReading(const BeaconEvent& event, const fnd::Date& sessionStart)
{
    std::string out;
    // The record travels as hex, so its bytes need no quoting on the command line. Joining stderr
    // to the output puts a Python traceback into the failure message.
    const int status = test::run("/usr/bin/python3 " + test::peer("beacon_record.py") + " event "
            + hexOf(event.dataRelativeToSessionStart(sessionStart)) + " 2>&1",
        &out);
    EXPECT_EQ(status, 0) << out;
    return out;
}

} // namespace

TEST(BeaconEvent, RecordsReadBackThroughAnIndependentReader)
{
    // The events take their log ids from a shared counter as they are constructed, so the ids 1 to
    // 4 expected below follow the order of the declarations.
    BeaconAutoIncrement::instance().resetAll();
    const fnd::Date sessionStart { 5000 };
    const double day = 24 * 3600;

    BeaconEvent plain("Открыта книга", false,
        fnd::Value::dictionary({ { "Автор", "Толстой" }, { "count", fnd::Value::integer(42) } }));
    // The offset is counted from the session's start: 5001.5 - 5000 is 1500 milliseconds.
    plain.started = fnd::Date { 5001.5 };
    plain.ended = fnd::Date { 5009 }; // an untimed event lasts nothing, whatever its end
    EXPECT_EQ(peerReading(plain, sessionStart),
        R"({"duration": 0, "logId": 1, "name": "Открыта книга", "parameters": [["count", "42"], ["Автор", "Толстой"]], "startOffset": 1500})"
        "\n");

    BeaconEvent timed(std::string(300, 'n'), true);
    // One second before the session, so the offset is -1000: it is signed and not held at 0. The
    // end at 5001.25 then makes the duration 2250.
    timed.started = fnd::Date { 4999 };
    // A timed event is open until it has an end.
    EXPECT_TRUE(timed.isUnterminated());
    timed.ended = fnd::Date { 5001.25 };
    EXPECT_FALSE(timed.isUnterminated());
    EXPECT_EQ(peerReading(timed, sessionStart),
        R"({"duration": 2250, "logId": 2, "name": ")" + std::string(255, 'n')
            + R"(", "parameters": [], "startOffset": -1000})"
              "\n");

    // Thirty days are more than 32 bits of milliseconds hold: the record keeps the largest that fits.
    BeaconEvent late("late", true);
    late.started = fnd::Date { 5000 + 30 * day };
    // The duration is also thirty days, so both fields of this record are clamped.
    late.ended = fnd::Date { 5000 + 60 * day };
    EXPECT_EQ(peerReading(late, sessionStart),
        R"({"duration": 2147483647, "logId": 3, "name": "late", "parameters": [], "startOffset": 2147483647})"
        "\n");
    BeaconEvent early("early");
    // The same distance before the session reaches the lower limit, -2147483648.
    early.started = fnd::Date { 5000 - 30 * day };
    EXPECT_EQ(peerReading(early, sessionStart),
        R"({"duration": 0, "logId": 4, "name": "early", "parameters": [], "startOffset": -2147483648})"
        "\n");
}

TEST(BeaconEvent, LogIdsComeFromTheSharedCounterTwo)
{
    // Other tests in the process draw on the same counters, so the numbers below hold only after a
    // reset.
    BeaconAutoIncrement::instance().resetAll();
    EXPECT_EQ(BeaconAutoIncrement::instance().nextCountFor(1), 1);
    EXPECT_EQ(BeaconEvent("a").eventLogId, 1);
    EXPECT_EQ(BeaconEvent("b").eventLogId, 2);
    // Events a and b took 1 and 2 from counter 2, so it gives 3; counter 1, asked once so far, has
    // not moved with them and gives 2.
    EXPECT_EQ(BeaconAutoIncrement::instance().nextCountFor(2), 3);
    EXPECT_EQ(BeaconAutoIncrement::instance().nextCountFor(1), 2);
    BeaconAutoIncrement::instance().resetAll();
    EXPECT_EQ(BeaconEvent("c").eventLogId, 1);
}

TEST(BeaconEvent, AnArchivedEventReadsBackThroughUsAndThePeer)
{
    // Comes before any archiving or reading, because the archive refers to the class by its name.
    BeaconEvent::registerArchiveClass();
    auto event
        = std::make_shared<BeaconEvent>("named", true, fnd::Value::dictionary({ { "n", fnd::Value::integer(42) } }));
    // Both times are exact in binary, so they can be compared for equality after the round trip.
    event->started = fnd::Date { 100.5 };
    event->ended = fnd::Date { 102.25 };
    event->automaticallyEnded = true;
    // Replaces the number drawn from the counter, so the check below does not depend on how many
    // events were made before.
    event->eventLogId = 7;
    test::TempDir dir;
    ASSERT_TRUE(fnd::KeyedArchiver::archiveRootObjectToFile(fnd::Value::object(event), dir.file("event.archive")));

    // A file that cannot be read turns into an empty Value, and the assertion stops the test
    // before `back` is used.
    auto back = fnd::codedObject<BeaconEvent>(
        fnd::KeyedUnarchiver::unarchiveObjectWithFile(dir.file("event.archive")).value_or(fnd::Value()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "named");
    EXPECT_EQ(back->started, event->started);
    EXPECT_EQ(back->ended, event->ended);
    EXPECT_TRUE(back->timed);
    EXPECT_TRUE(back->automaticallyEnded);
    EXPECT_EQ(back->parameters, event->parameters);
    EXPECT_EQ(back->eventLogId, 7);

    // The script first checks our archive field by field and then writes one of its own for the
    // second half. A failed assertion ends it before "ok", so this one output covers both steps.
    std::string out = test::peerPython(R"(
from keyed_archive import *
with open(')"
            + dir.file("event.archive") + R"(', 'rb') as f: event = load(f.read())
assert event == Object('BeaconEvent', {'name': 'named', 'started': Date(100.5), 'ended': Date(102.25), 'timed': True,
    'parameters': {'n': 42}, 'automaticallyEnded': True, 'eventLogId': 7}), event
open(')" + dir.file("peer.archive")
            + R"(', 'wb').write(dump(Object('BeaconEvent', {'name': 'from the peer',
    'started': Date(1.0), 'ended': None, 'timed': False, 'parameters': {'k': 'v'}, 'automaticallyEnded': False,
    '@eventLogId': 9})))
print('ok')
)",
        dir.path());
    EXPECT_EQ(out, "ok\n");
    // The other direction, with other values: no end date, flags off, and a number that the script
    // passes as '@eventLogId' and that must still arrive in eventLogId.
    auto fromPeer = fnd::codedObject<BeaconEvent>(
        fnd::KeyedUnarchiver::unarchiveObjectWithFile(dir.file("peer.archive")).value_or(fnd::Value()));
    ASSERT_TRUE(fromPeer);
    EXPECT_EQ(fromPeer->name, "from the peer");
    EXPECT_EQ(fromPeer->started, fnd::Date { 1.0 });
    EXPECT_FALSE(fromPeer->ended);
    EXPECT_FALSE(fromPeer->timed);
    EXPECT_EQ(fromPeer->parameters, fnd::Value::dictionary({ { "k", "v" } }));
    EXPECT_EQ(fromPeer->eventLogId, 9);
}
