// The note service's four calls through our HTTP transport against a loopback service generated from the same
// definition: the calls and their values arrive, and every broken reply ends the call with an exception.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <thrift/Thrift.h>

#include "EDAMNoteStore.h"
#include "EDAMUserStore.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "share/services/evernote/EDAMHTTPTransport.h"

using namespace lumentra;
using lumentra::test::HttpPeer;

namespace {

// Runs the generated user store and note store clients over our HTTP transport against one peer
// that the whole suite shares. The tests steer the peer through /control, asking for a fault in a
// named call, and read back from /calls which calls reached it. Since the peer outlives a test,
// SetUp resets it before the body runs. Clients are made by value for one address; the note
// store's address needs the shard id that authenticate returns, so the login comes first where the
// real order is followed.
class EDAMCalls : public testing::Test {
protected:
    static void SetUpTestSuite() { s_peer = new HttpPeer("edam_peer.py"); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override { control("reset=1"); }

    // ASSERT_TRUE needs a void function and leaves just this one, so a test that calls control
    // goes on after a failure here; from SetUp, the fatal failure keeps the body from running.
    static void control(const std::string& query)
    {
        ASSERT_TRUE(fnd::dataWithContentsOfURL(s_peer->url("/control?" + query)));
    }
    // A failed fetch reads as an empty string.
    static std::string get(const std::string& path)
    {
        auto body = fnd::dataWithContentsOfURL(s_peer->url(path));
        return body ? std::string(body->begin(), body->end()) : "";
    }
    static edam::EDAMUserStoreClient userStore(double idleTimeout = EDAMHTTPTransport::IdleTimeout)
    {
        return edam::EDAMUserStoreClient(EDAMBinaryProtocol(s_peer->url("/edam/user"), idleTimeout));
    }
    static edam::EDAMNoteStoreClient noteStore(const std::string& shard)
    {
        return edam::EDAMNoteStoreClient(EDAMBinaryProtocol(s_peer->url("/edam/note/" + shard)));
    }

    static HttpPeer* s_peer;
};

HttpPeer* EDAMCalls::s_peer = nullptr;

} // namespace

TEST_F(EDAMCalls, TheFourCallsCarryTheirValuesBothWays)
{
    auto users = userStore();
    EXPECT_TRUE(users.checkVersion("RavaruZir EDMA", 1, 16));
    edam::EDAMAuthenticationResult result;
    users.authenticate(result, "reader", "secret", "key", "secret key");
    EXPECT_EQ(result.authenticationToken, "S=s7:U=1:token");
    ASSERT_TRUE(result.__isset.user);
    EXPECT_EQ(result.user.shardId, "s7");

    auto notes = noteStore(result.user.shardId);
    std::vector<edam::EDAMNotebook> notebooks;
    notes.listNotebooks(notebooks, result.authenticationToken);
    ASSERT_EQ(notebooks.size(), 3u);
    EXPECT_EQ(notebooks[1].guid, "nb-default");
    EXPECT_TRUE(notebooks[1].defaultNotebook);

    // The generated setters also raise the __isset flags, without which Thrift leaves optional
    // fields out of the message.
    edam::EDAMNote note, created;
    note.__set_title("A title");
    note.__set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?><en-note><p>x</p></en-note>");
    note.__set_notebookGuid("nb-default");
    note.__set_tagNames({ "a", "b" });
    notes.createNote(created, result.authenticationToken, note);
    EXPECT_EQ(created.guid, "note-1");
    // Read before the refused login below, which would add a fifth line.
    EXPECT_EQ(get("/calls"),
        "/edam/user checkVersion\n/edam/user authenticate\n/edam/note/s7 listNotebooks\n"
        "/edam/note/s7 createNote\n");

    // Caught by hand rather than with EXPECT_THROW, because the code and parameter are examined
    // too.
    try {
        users.authenticate(result, "reader", "wrong", "key", "secret key");
        ADD_FAILURE() << "a wrong password is refused";
    } catch (const edam::EDAMUserException& e) {
        EXPECT_EQ(e.errorCode, edam::EDAMErrorCode::INVALID_AUTH);
        EXPECT_EQ(e.parameter, "password");
    }
}

TEST_F(EDAMCalls, EveryBrokenReplyEndsTheCallWithAnException)
{
    // The stalled reply gets an idle time-out of 1 so that its row ends soon; the other rows get
    // 60, so a slow machine is not mistaken for a fault.
    const struct {
        const char* mode;
        double idleTimeout;
    } rows[] = {
        { "drop", 60 },
        { "garbage", 60 },
        { "empty", 60 },
        { "status", 60 },
        { "redirect", 60 },
        { "huge", 60 },
        { "stall", 1 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        control(std::string("reset=1&reply=authenticate:") + row.mode);
        auto users = userStore(row.idleTimeout);
        edam::EDAMAuthenticationResult result;
        // TException is the base of Thrift's transport, protocol and application exceptions, so
        // the row does not depend on the layer that notices the fault.
        EXPECT_THROW(users.authenticate(result, "reader", "secret", "key", "secret key"), apache::thrift::TException);
        EXPECT_TRUE(result.authenticationToken.empty());
        // The same client goes on working once the service answers again.
        control("reset=1");
        EXPECT_TRUE(users.checkVersion("RavaruZir EDMA", 1, 16));
    }
}

TEST_F(EDAMCalls, ExceptionsTheServiceDeclaresArriveAsTheirOwnTypes)
{
    auto users = userStore();
    edam::EDAMAuthenticationResult result;
    control("system_error=authenticate");
    EXPECT_THROW(users.authenticate(result, "reader", "secret", "k", "s"), edam::EDAMSystemException);
    // The reset goes along so that the system error asked for above does not answer first.
    control("reset=1&user_error=authenticate:9");
    try {
        users.authenticate(result, "reader", "secret", "k", "s");
        ADD_FAILURE();
    } catch (const edam::EDAMUserException& e) {
        EXPECT_EQ(e.errorCode, 9);
        EXPECT_EQ(e.parameter, "authenticate");
    }
    control("reset=1&not_found=1");
    auto notes = noteStore("s7");
    edam::EDAMNote created;
    EXPECT_THROW(notes.createNote(created, "t", edam::EDAMNote()), edam::EDAMNotFoundException);
}
