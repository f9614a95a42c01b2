// Uploads to the loopback analytics service: what keeps the staged records (a server error or no reply at all),
// what deletes them (any other answer, a refusal logged), a held reply, and a client without a service.
#include <string>

#include <gtest/gtest.h>

#include "TallySessionFixture.h"
#include "TallyTestSupport.h"
#include "foundation/Log.h"

namespace lumentra {
namespace {

using test::kindsOf;
using test::TallyRecord;
using test::TallyUpload;
using test::textOf;

class TallyUploadTest : public test::TallySessionFixture {
protected:
    // The base fixture makes the session, so it goes first; the address is set before the session
    // starts.
    void SetUp() override
    {
        TallySessionFixture::SetUp();
        session->setUploadAddress(peer.address());
        start();
    }
    // session->upload() returns with the reply still to come, so a test that looks at the store
    // next has to wait for the end here.
    void upload()
    {
        session->upload();
        finishUpload();
    }
    // Rows of the events table, staged ones of them, and headers.
    std::string storedRows()
    {
        // count(upload_header) passes over NULL, so it counts only rows under a header. The shell
        // parts columns with "|" and gives each statement its own line: "4|0\n0\n" is four events,
        // none staged, and no header.
        return test::sqliteShell(
            store(), "SELECT count(*), count(upload_header) FROM events; SELECT count(*) FROM upload_headers");
    }
    // Only events count, each followed by a space, so two of them read "503 redirect ".
    static std::string namesOf(const std::vector<TallyRecord>& records)
    {
        std::string names;
        for (const TallyRecord& record : records)
            if (textOf(record, "dt") == "e") names += textOf(record, "n") + " ";
        return names;
    }
    // A header is known by "seq" as its first key. The value is a number and is joined as encoded,
    // which gives "1 2 3 " for three headers.
    static std::string sequencesOf(const TallyUpload& upload)
    {
        std::string sequences;
        for (const TallyRecord& record : upload.records)
            if (!record.empty() && record.front().first == "seq") sequences += record.front().second + " ";
        return sequences;
    }

    // As a member of the derived fixture it is up before SetUp asks for its address, and is
    // destroyed before the base fixture's members.
    test::TallyPeer peer;
};

TEST_F(TallyUploadTest, AServerErrorOrNoReplyKeepsEveryRowAndTheBatchGoesAgainWithItsSequenceNumber)
{
    struct Row {
        const char* answer;
        // Whether the service counts the upload as arrived; only then is there a received batch to
        // look at.
        bool arrives;
    };
    const Row rows[] = {
        { "503", true },
        // The loop goes round until the client gives up; the service counts no upload.
        { "redirect", false },
        { "garbage", true },
        { "drop", true },
        { "refused", false },
    };
    // These grow over the rounds and are never reset: no round deletes a row, so each batch has to
    // carry everything tagged so far.
    int expectedArrivals = 0;
    std::string sequences;
    std::string names;
    int sequence = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        // The event is named after the answer, so the names in a batch tell which rounds it
        // covers.
        session->tagEvent(row.answer);
        names += std::string(row.answer) + " ";
        sequences += std::to_string(++sequence) + " ";
        const bool refused = std::string(row.answer) == "refused";
        // Nothing listens on the unused port, so the connection itself fails. The service gets no
        // answer queued for this round, since the answer would wait for the next upload instead.
        if (refused)
            session->setUploadAddress("http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort()));
        else
            peer.queue(row.answer);
        upload();
        // The service's address comes back before the next upload, which has to reach it.
        if (refused) session->setUploadAddress(peer.address());
        expectedArrivals += row.arrives ? 1 : 0;
        EXPECT_EQ(peer.arrived(), expectedArrivals);
        // Every row stays, staged under its header.
        const int events = 1 + sequence * 2; // the open record, then each round's event and flow
        // In the third round sequence is 3, so 1 + 3 * 2 = 7 events are stored, all staged, under
        // three headers: "7|7\n3\n".
        EXPECT_EQ(storedRows(),
            std::to_string(events) + "|" + std::to_string(events) + "\n" + std::to_string(sequence) + "\n");
        // In the "garbage" round the batch holds the sequence numbers "1 2 3 " and the events "503
        // redirect garbage ": the two kept batches go again under their old numbers, before the
        // new one.
        if (row.arrives) {
            const TallyUpload last = peer.received().back();
            EXPECT_EQ(last.problems, std::vector<std::string> {});
            EXPECT_EQ(sequencesOf(last), sequences);
            EXPECT_EQ(namesOf(last.records), names);
        }
    }
    // Nothing was tagged since the refused round, so this batch gets no sixth header: it carries
    // numbers 1 to 5 once more, and this time the rows are deleted.
    upload();
    const TallyUpload delivered = peer.received().back();
    EXPECT_EQ(sequencesOf(delivered), sequences);
    EXPECT_EQ(namesOf(delivered.records), names);
    EXPECT_EQ(delivered.key, test::kTallyKey);
    EXPECT_EQ(storedRows(), "0|0\n0\n");
}

TEST_F(TallyUploadTest, AnyOtherAnswerDeletesTheStagedRowsAndARefusalIsLoggedWithItsStatus)
{
    struct Row {
        const char* status;
        // The status that the log must name, or "" when nothing at all may be logged.
        const char* logged;
    };
    const Row rows[] = { { "200", "" }, { "404", "404" }, { "400", "400" } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        session->tagEvent(row.status);
        // The reply is held back until release(), which leaves time to tag an event between the
        // sending of the batch and its deletion.
        peer.queue(std::string("hold:") + row.status);
        fnd::setLogLevel(fnd::LogLevel::Warning);
        testing::internal::CaptureStderr();
        // The service counts over all the rows of the table, so an arrival is judged against the
        // count before this upload.
        const int before = peer.arrived();
        session->upload();
        // Once the request has arrived its batch is fixed, so an event tagged after this point
        // cannot be in it.
        ASSERT_EQ(
            fnd::RunLoop::main().runUntil([&] { return peer.arrived() > before; }, 30), fnd::RunLoopResult::Finished);
        // Tagged while the reply is held: not in this batch, so not deleted with it.
        session->tagEvent(std::string("late ") + row.status);
        peer.release();
        finishUpload();
        const std::string log = testing::internal::GetCapturedStderr();
        fnd::setLogLevel(fnd::LogLevel::Off);
        // Only the late event is left, unstaged, and the header went with its rows.
        EXPECT_EQ(storedRows(), "1|0\n0\n");
        if (*row.logged)
            EXPECT_NE(log.find(std::string("status ") + row.logged), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
        // The late event goes with the next batch.
        upload();
        EXPECT_NE(namesOf(peer.received().back().records).find(std::string("late ") + row.status), std::string::npos);
        EXPECT_EQ(storedRows(), "0|0\n0\n");
    }
}

TEST_F(TallyUploadTest, TwoUploadsInARowMakeOneRequest)
{
    session->tagEvent("once");
    peer.queue("hold:200");
    session->upload();
    // Called again before the request arrives, and below once more while its reply is held:
    // neither call may start a second request.
    session->upload();
    ASSERT_EQ(fnd::RunLoop::main().runUntil([&] { return peer.arrived() > 0; }, 30), fnd::RunLoopResult::Finished);
    session->upload();
    peer.release();
    finishUpload();
    EXPECT_EQ(peer.arrived(), 1);
    // One header, the open record, the event and the flow: the repeated calls added no header of
    // their own.
    EXPECT_EQ(kindsOf(peer.received().back().records), "hsef");
}

TEST_F(TallyUploadTest, WithoutAServiceNothingIsSentOrStagedAndTheFirstUploadWithOneCarriesAll)
{
    // SetUp has already given the session an address, so it is replaced before anything is tagged.
    session->setUploadAddress("");
    session->tagEvent("waiting");
    upload();
    session->close();
    upload();
    EXPECT_EQ(peer.arrived(), 0);
    // The open record, the event, the close and the flow are stored; neither of the two uploads
    // staged a row or made a header.
    EXPECT_EQ(storedRows(), "4|0\n0\n");
    session->setUploadAddress(peer.address());
    upload();
    ASSERT_EQ(peer.arrived(), 1);
    // A single header covers all four rows, which also shows that the earlier uploads used none
    // up.
    EXPECT_EQ(kindsOf(peer.received().back().records), "hsecf");
    EXPECT_EQ(storedRows(), "0|0\n0\n");
}

} // namespace
} // namespace lumentra

namespace lumentra {
namespace {

TEST(TallyGzip, ABodyOfAnyLengthComesBackWholeThroughPythonsGzip)
{
    test::TempDir dir;
    // A fixed seed gives the same bytes on every run; the state carries on from one size to the
    // next.
    uint32_t state = 7;
    auto noise = [&](size_t size) {
        fnd::Data data(size);
        // A linear congruential step, wrapping at 32 bits. The byte is taken from bits 23 to 30,
        // because the low bits of such a generator repeat after short periods.
        for (uint8_t& byte : data) byte = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 23);
        return data;
    };
    // Around the compressor's 16 KiB output steps, with bytes that do not compress.
    for (const size_t size : { size_t { 1 }, size_t { 16384 }, size_t { 16400 }, size_t { 200000 } }) {
        // Noise does not shrink and gzip adds its header and trailer, so already 16384 bytes of it
        // need more than one 16 KiB output step.
        SCOPED_TRACE(size);
        const fnd::Data body = noise(size);
        const std::optional<fnd::Data> zipped = UploaderThread::gzipDeflatedDataWithData(body);
        ASSERT_TRUE(zipped);
        test::writeFile(dir.file("body"), std::string(body.begin(), body.end()));
        test::writeFile(dir.file("body.gz"), std::string(zipped->begin(), zipped->end()));
        std::string out;
        // gzip.decompress checks the trailer's checksum and length and raises on a mismatch, so
        // damaged output shows as an exit status other than 0, and wrong bytes as "False".
        EXPECT_EQ(test::run("/usr/bin/python3 -c 'import gzip,sys; a=open(sys.argv[1],\"rb\").read(); "
                            "b=gzip.decompress(open(sys.argv[2],\"rb\").read()); print(a == b)' "
                          + test::shellQuote(dir.file("body")) + " " + test::shellQuote(dir.file("body.gz")),
                      &out),
            0);
        EXPECT_EQ(out, "True\n");
    }
    // An empty body gives empty data, not a gzip stream of nothing and not a failure.
    EXPECT_EQ(UploaderThread::gzipDeflatedDataWithData({}), fnd::Data {});
}

} // namespace
} // namespace lumentra
