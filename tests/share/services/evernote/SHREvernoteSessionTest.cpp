// The Evernote sharer's exchanges against the loopback note service: a note arrives valid with its resource, in the
// default notebook, and every way the service or the line can fail ends in exactly one failed outcome.
#include <gtest/gtest.h>

#include <string>

#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRItem.h"
#include "share/services/evernote/SHREvernoteSession.h"
#include "support/TestSupport.h"
#include "util/json/jsoncodec/JSONDecoder.h"

using namespace lumentra;
using lumentra::test::HttpPeer;

namespace {

// Calls SHREvernoteSendNote and SHREvernoteCheckLogin directly, with no sharer or window around
// them, and judges the outcome they return. service() points both addresses at a peer shared by
// the suite; SetUp resets that peer and gives it the test's own directory, and control() then asks
// for the fault a test wants. What reached the service is read back as JSON from /notes, so a send
// is checked at both ends. A reset goes with a control request where the last fault must not
// linger.
class EvernoteSession : public testing::Test {
protected:
    static void SetUpTestSuite() { s_peer = new HttpPeer("edam_peer.py"); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override { control("reset=1&dir=" + m_dir.path()); }

    static void control(const std::string& query)
    {
        ASSERT_TRUE(fnd::dataWithContentsOfURL(s_peer->url("/control?" + query)));
    }
    // A missing body or JSON that does not parse gives a default Value.
    static fnd::Value notes()
    {
        auto body = fnd::dataWithContentsOfURL(s_peer->url("/notes"));
        return body ? JSONDecoder().parseJSONData(*body).value_or(fnd::Value()) : fnd::Value();
    }
    static SHREvernoteService service(double idleTimeout = 60)
    {
        SHREvernoteService service;
        service.userStoreURL = s_peer->url("/edam/user");
        // Ends in a slash: the shard id from the login comes after it.
        service.noteStoreURLBase = s_peer->url("/edam/note/");
        service.consumerKey = "quorvine";
        service.consumerSecret = "4df0eb1ff77e155b";
        service.idleTimeout = idleTimeout;
        return service;
    }
    static SHRItem passage()
    {
        // Markup characters, quotes and a non-ASCII dash in the text, an ampersand in the title
        // and a double blank in the tags put escaping and tag splitting to work on the whole way
        // to the service.
        SHRItem item = SHRItem::withText("He said: <a & b> — \"yes\".");
        item.title = "War & Peace";
        item.URL = fnd::URL::withString("https://lumentra.example.org/reader/#lumentra");
        item.tags = "a  b";
        return item;
    }

    static HttpPeer* s_peer;
    test::TempDir m_dir;
};

HttpPeer* EvernoteSession::s_peer = nullptr;

} // namespace

TEST_F(EvernoteSession, ANoteArrivesValidWithItsResourceInTheDefaultNotebook)
{
    // Too few bytes for a real picture, so the measures in the tag below can come only from the
    // 600 and 900 passed with them.
    const fnd::Data jpeg { 0xFF, 0xD8, 'p', 'i', 'c', 0xFF, 0xD9 };
    SHREvernoteOutcome outcome = SHREvernoteSendNote(
        service(), "reader", "secret", passage(), SHREvernotePicture { jpeg, 600, 900 }, edam::EDAMNote(), 1700000000);
    ASSERT_TRUE(outcome.success) << outcome.errorMessage;
    const fnd::Value sent = notes();
    ASSERT_EQ(sent.count(), 1u);
    const fnd::Value& note = sent.at(0);
    EXPECT_EQ(note.get("title").asString(), "War & Peace");
    EXPECT_EQ(note.get("check").asString(), "valid");
    // The prepared note passed in is empty, so this notebook had to be looked up through
    // listNotebooks.
    EXPECT_EQ(note.get("notebookGuid").asString(), "nb-default");
    EXPECT_EQ(note.get("sourceURL").asString(), "https://lumentra.example.org/reader/#lumentra");
    EXPECT_EQ(note.get("created").asInt(), 1700000000000);
    const std::string content = note.get("content").asString();
    EXPECT_NE(content.find("<h1><a href=\"https://lumentra.example.org/reader/#lumentra\">War &amp; Peace</a></h1>"),
        std::string::npos);
    EXPECT_NE(content.find("<p>He said: &lt;a &amp; b&gt; — &quot;yes&quot;.</p>"), std::string::npos);
    // 600 is the width and 900 the height; the tag writes the height first.
    EXPECT_NE(content.find("height=\"900\" width=\"600\""), std::string::npos);
    ASSERT_EQ(note.get("tagNames").count(), 2u);
    EXPECT_EQ(note.get("tagNames").at(0).asString(), "a");
    EXPECT_EQ(note.get("tagNames").at(1).asString(), "b");
    ASSERT_EQ(note.get("resources").count(), 1u);
    const fnd::Value& resource = note.get("resources").at(0);
    EXPECT_EQ(resource.get("mime").asString(), "image/jpeg");
    // These three are the peer's word on what it received; the file comparison below checks the
    // bytes themselves.
    EXPECT_TRUE(resource.get("sizeMatches").asBool());
    EXPECT_TRUE(resource.get("hashMatches").asBool());
    EXPECT_TRUE(resource.get("recognitionMatches").asBool());
    EXPECT_EQ(test::readFile(resource.get("file").asString()), std::string(jpeg.begin(), jpeg.end()));
}

TEST_F(EvernoteSession, TheLoginCheckPassesOnlyWithUserAndToken)
{
    EXPECT_TRUE(SHREvernoteCheckLogin(service(), "reader", "secret").success);
    const SHREvernoteOutcome wrong = SHREvernoteCheckLogin(service(), "reader", "wrong");
    EXPECT_FALSE(wrong.success);
    // A refused password must not look like an outdated version, which is reported on its own.
    EXPECT_FALSE(wrong.versionTooOld);
    // The password is right here; the missing account alone makes the check fail.
    control("nouser=1");
    EXPECT_FALSE(SHREvernoteCheckLogin(service(), "reader", "secret").success);
    // The reset clears nouser, leaving the version as the one fault.
    control("reset=1&version=0");
    const SHREvernoteOutcome old = SHREvernoteCheckLogin(service(), "reader", "secret");
    EXPECT_FALSE(old.success);
    EXPECT_TRUE(old.versionTooOld);
}

TEST_F(EvernoteSession, EveryFailureIsOneFailedOutcome)
{
    // A user error's message names the call and the text for its code, and codes 8 and 9 alone ask
    // for a new login. 1048584 is 1048576 + 8 and must not be taken for 8: it gets the unknown
    // text and no login. An outdated version, a system error, an unknown notebook, a missing
    // account and a missing default notebook have messages of their own.
    const struct {
        std::string control;
        std::string message;
        bool relogin;
        bool versionTooOld;
        double idleTimeout;
    } rows[] = {
        { "user_error=createNote:1", "Evernote Error on createNote: Unknown error from Evernote", false, false, 60 },
        { "user_error=createNote:2", "Evernote Error on createNote: Invalid format", false, false, 60 },
        { "user_error=createNote:3", "Evernote Error on createNote: Permission Denied", false, false, 60 },
        { "user_error=createNote:4", "Evernote Error on createNote: Internal Evernote Error", false, false, 60 },
        { "user_error=createNote:5", "Evernote Error on createNote: Data Required", false, false, 60 },
        { "user_error=createNote:6", "Evernote Error on createNote: Unknown error from Evernote", false, false, 60 },
        { "user_error=createNote:7", "Evernote Error on createNote: Quota Reached", false, false, 60 },
        { "user_error=authenticate:8", "Evernote Error on authenticate: Invalid Auth", true, false, 60 },
        { "user_error=listNotebooks:9", "Evernote Error on listNotebooks: Auth Expired", true, false, 60 },
        { "user_error=createNote:10", "Evernote Error on createNote: Data Conflict", false, false, 60 },
        { "user_error=createNote:1048584", "Evernote Error on createNote: Unknown error from Evernote", false, false,
            60 },
        { "version=0", "EDMA Version is too old.", false, true, 60 },
        { "system_error=createNote", "Evernote Error: Internal Evernote Error (the service is unwell)", false, false,
            60 },
        { "not_found=1", "Evernote Error on Note.notebookGuid: Not found", false, false, 60 },
        { "nouser=1", "Evernote gave no account for this login.", false, false, 60 },
        { "no_default=1", "Evernote has no default notebook for this account.", false, false, 60 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control);
        control("reset=1&" + row.control);
        SHREvernoteOutcome outcome = SHREvernoteSendNote(
            service(row.idleTimeout), "reader", "secret", passage(), std::nullopt, edam::EDAMNote(), 1);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.errorMessage, row.message);
        EXPECT_EQ(outcome.shouldRelogin, row.relogin);
        EXPECT_EQ(outcome.versionTooOld, row.versionTooOld);
        // No row may leave a note behind, whichever call failed.
        EXPECT_EQ(notes().count(), 0u);
    }
    // Four calls with seven broken replies give 28 exchanges, and they share one message. A broken
    // line says nothing about the password, so none of them asks for a login.
    for (const char* call : { "checkVersion", "authenticate", "listNotebooks", "createNote" }) {
        for (const char* mode : { "drop", "garbage", "empty", "status", "redirect", "huge", "stall" }) {
            SCOPED_TRACE(std::string(call) + " " + mode);
            control(std::string("reset=1&reply=") + call + ":" + mode);
            // mode becomes a std::string because == on two char pointers would compare addresses.
            // The short time-out is for the stalled reply alone.
            SHREvernoteOutcome outcome = SHREvernoteSendNote(service(std::string(mode) == "stall" ? 1 : 60), "reader",
                "secret", passage(), std::nullopt, edam::EDAMNote(), 1);
            EXPECT_FALSE(outcome.success);
            EXPECT_EQ(outcome.errorMessage, "Evernote could not be reached. Please try again later.");
            EXPECT_FALSE(outcome.shouldRelogin);
        }
    }
}
