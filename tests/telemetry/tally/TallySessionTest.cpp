// Sessions on the virtual clock: back within the background time-out the session continues, later a new one
// begins; a full store opens none; only letters, digits and dashes make a key.
#include <string>

#include <gtest/gtest.h>

#include "TallySessionFixture.h"
#include "TallyTestSupport.h"

namespace lumentra {
namespace {

using test::fieldOf;
using test::kindsOf;
using test::loadTallyRecords;
using test::recordsOfKind;
using test::TallyRecord;
using test::textOf;

// Tests compare the stored records as a string of kinds, one letter a record, before they look at
// single fields.
class TallySessionTest : public test::TallySessionFixture {
protected:
    std::vector<TallyRecord> records() { return loadTallyRecords(database->uploadBlobString()); }
};

TEST_F(TallySessionTest, BackWithinTheTimeOutTheSessionContinuesAndAfterItANewOneBegins)
{
    start();
    const std::string first = session->sessionUUID();
    session->tagEvent("before");
    fnd::Clock::advance(5);
    session->close();
    ASSERT_EQ(kindsOf(records()), "secf");
    // Fifteen seconds away still continue the session; the 15.001 further down do not. The limit
    // itself therefore counts as within the time-out.
    fnd::Clock::advance(15);
    session->resume();
    // The close and its flow, written on the way out, are gone again.
    EXPECT_EQ(kindsOf(records()), "se");
    EXPECT_EQ(session->sessionUUID(), first);
    session->tagEvent("after");
    fnd::Clock::advance(3);
    session->close();
    const std::vector<TallyRecord> continued = records();
    ASSERT_EQ(kindsOf(continued), "seecf");
    // Five seconds before the pause and three after it make 8; the 15 seconds away are not
    // counted.
    EXPECT_EQ(fieldOf(continued[3], "cta"), "8");
    EXPECT_EQ(textOf(continued[3], "su"), first);
    // The flow is written anew at the second close and covers the whole session, so the event from
    // before the pause is in it too.
    EXPECT_EQ(fieldOf(continued[4], "nw"), "[{e:\"before\"},{e:\"after\"}]");

    fnd::Clock::advance(15.001);
    session->resume();
    const std::vector<TallyRecord> renewed = records();
    // This time the close and flow stay, and a new open record follows them at index 5.
    ASSERT_EQ(kindsOf(renewed), "seecfs");
    EXPECT_NE(session->sessionUUID(), first);
    // An open record holds the session's identifier in "u", where a close names its session in
    // "su".
    EXPECT_EQ(textOf(renewed[5], "u"), session->sessionUUID());
    EXPECT_EQ(fieldOf(renewed[5], "nth"), "2");
    EXPECT_EQ(fieldOf(renewed[0], "nth"), "1");
}

TEST_F(TallySessionTest, AFullStoreOpensNoSessionAndRefusesEvents)
{
    for (int i = 0; i < 999; ++i) ASSERT_TRUE(database->addEventWithBlobString("{}\n"));
    start();
    EXPECT_TRUE(session->isSessionOpen()) << "999 records and the open record make 1,000";
    session->close();
    // Counted after the close, so the test need not know how many records closing adds to a store
    // that is already full.
    const int64_t stored = database->eventCount();
    ASSERT_GE(stored, 1000);
    // Twenty seconds exceed the time-out, so resume() has to try for a new session instead of
    // continuing the old one.
    fnd::Clock::advance(20);
    session->resume();
    EXPECT_FALSE(session->isSessionOpen());
    session->tagEvent("refused");
    EXPECT_EQ(database->eventCount(), stored);
}

TEST_F(TallySessionTest, AKeyIsLettersDigitsAndDashesOnly)
{
    struct Row {
        const char* key;
        bool accepted;
    };
    // Dashes alone suffice, and letters outside ASCII count as letters; an empty key, a space, a
    // tab or a slash is refused.
    const Row rows[] = {
        { "----", true },
        { "1tu67g56k90b4c12z1l8f96-3p5r56q3", true },
        { "a b", false },
        { "", false },
        { "key/../other", false },
        { "tab\tkey", false },
        { "ключ-1", true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        TallySession fresh(*database, uploader.get());
        fresh.acceptApplicationKey(row.key);
        EXPECT_EQ(fresh.hasInitialized(), row.accepted);
        // The rows share one database, so the open record is found as a difference: one more for
        // an accepted key, none for a refused one.
        const int64_t before = database->eventCount();
        fresh.open();
        EXPECT_EQ(database->eventCount(), before + (row.accepted ? 1 : 0));
        fresh.close();
    }
}

TEST_F(TallySessionTest, TheOptStateIsRecordedAndAnOptedOutClientRecordsNothing)
{
    start();
    // Opting out ends the session without a close or flow record, as the "soo" below shows.
    session->setOptIn(false);
    EXPECT_FALSE(session->isSessionOpen());
    EXPECT_FALSE(session->isOptedIn());
    session->tagEvent("ignored");
    // Past the time-out, so it is the opt-out and not a short pause that keeps resume() from
    // opening a session.
    fnd::Clock::advance(20);
    session->resume();
    EXPECT_FALSE(session->isSessionOpen());
    session->setOptIn(true);
    const std::vector<TallyRecord> all = records();
    // A single "s": opting in again writes its own record but opens no session by itself.
    ASSERT_EQ(kindsOf(all), "soo");
    EXPECT_EQ(test::keysOf(all[1]), (std::vector<std::string> { "dt", "au", "optin", "ct" }));
    EXPECT_EQ(fieldOf(all[1], "optin"), "false");
    EXPECT_EQ(fieldOf(all[2], "optin"), "true");
}

} // namespace
} // namespace lumentra
