// Named pasteboards: values by type in the process, and persistent ones in a property-list file that other
// applications read and write under the pasteboard's lock.
#include "ui/textinput/NamedPasteboard.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "foundation/PropertyList.h"
#include "support/TestSupport.h"

using namespace lumentra;
using lumentra::test::TempDir;

namespace {

// The text's characters are copied without a terminating zero, so "held" becomes exactly four
// bytes. Stored and expected values both go through here, which makes the comparisons byte for
// byte.
fnd::Data bytes(const std::string& text)
{
    return fnd::Data(text.begin(), text.end());
}

// Points the shared folder at a fresh folder for one test.
class NamedPasteboardTest : public testing::Test {
protected:
    // The variable belongs to the whole process, and the final 1 replaces a value already set. It
    // has to be in place before a test asks for a pasteboard, so that what the pasteboard writes
    // lands where file() looks.
    void SetUp() override { setenv("LUMENTRA_PASTEBOARD_DIR", m_folder.path().c_str(), 1); }
    void TearDown() override { unsetenv("LUMENTRA_PASTEBOARD_DIR"); }
    std::string file(const std::string& name) const { return m_folder.file(name); }
    TempDir m_folder;
};

TEST_F(NamedPasteboardTest, NamesThatCouldNotBeFilesAreRefusedAndOneNameIsOnePasteboard)
{
    // Creation is allowed here, so a null result comes from the name itself and not from the
    // pasteboard being absent.
    for (const char* name : { "", ".", "..", "a/b", "../up" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ui::NamedPasteboard::pasteboardWithName(name, true));
    }
    EXPECT_FALSE(ui::NamedPasteboard::pasteboardWithName("org.example.absent", false));
    auto made = ui::NamedPasteboard::pasteboardWithName("org.example.one", true);
    ASSERT_TRUE(made);
    // The same object comes back, not an equal one: the comparison is of pointers.
    EXPECT_EQ(ui::NamedPasteboard::pasteboardWithName("org.example.one", false), made);
}

TEST_F(NamedPasteboardTest, APasteboardInTheProcessKeepsAValuePerTypeAndWritesNoFile)
{
    auto board = ui::NamedPasteboard::pasteboardWithName("org.example.memory", true);
    board->setData(bytes("first"), "org.example.a");
    board->setData(bytes("second"), "org.example.b");
    EXPECT_EQ(board->dataForPasteboardType("org.example.a"), bytes("first"));
    EXPECT_EQ(board->dataForPasteboardType("org.example.b"), bytes("second"));
    EXPECT_FALSE(board->dataForPasteboardType("org.example.c"));
    EXPECT_FALSE(std::filesystem::exists(file("org.example.memory.plist")));
}

TEST_F(NamedPasteboardTest, APersistentPasteboardIsAFileOtherApplicationsReadAndWrite)
{
    auto board = ui::NamedPasteboard::pasteboardWithName("org.example.shared", true);
    board->setData(bytes("held"), "org.example.a");
    board->setPersistent(true);
    EXPECT_TRUE(board->isPersistent());
    // The value held in the process moved into the file, where Python's plistlib reads it...
    std::string out = test::plistPython(R"(
with open(path, 'rb') as f: items = plistlib.load(f)
print(items)
items['org.example.a'] = b'from elsewhere'
with open(path, 'wb') as f: plistlib.dump(items, f)
)",
        file("org.example.shared.plist"));
    // The script prints before it changes the entry, so this is what the pasteboard wrote. The b
    // prefix shows that the value was stored as data and not as a string.
    EXPECT_EQ(out, "{'org.example.a': b'held'}\n");
    // ...and what another application wrote is read at the next access.
    EXPECT_EQ(board->dataForPasteboardType("org.example.a"), bytes("from elsewhere"));

    test::writeFile(file("org.example.shared.plist"), "not a property list");
    EXPECT_FALSE(board->dataForPasteboardType("org.example.a")) << "a damaged file is an empty pasteboard";
    // Writing over the damaged file replaces it with a valid property list, which the next check
    // reads from disk without going through the pasteboard.
    board->setData(bytes("again"), "org.example.a");
    EXPECT_EQ(fnd::readPropertyListFile(file("org.example.shared.plist"))->get("org.example.a"),
        fnd::Value::data(bytes("again")));
}

TEST_F(NamedPasteboardTest, ATransactionHoldsTheLockOtherApplicationsTake)
{
    auto board = ui::NamedPasteboard::pasteboardWithName("org.example.locked", true);
    board->setPersistent(true);
    // The probe runs in a process of its own, as another application would. LOCK_NB makes it
    // report at once: a blocking request made inside the transaction would wait for the test while
    // the test waits for it. Mode 'a' creates the lock file if it is absent and leaves its content
    // alone.
    const std::string tryLock = "/usr/bin/python3 -c \"import fcntl, sys\nf = open(sys.argv[1], 'a')\n"
                                "try:\n fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB); print('free')\n"
                                "except BlockingIOError: print('held')\" "
        + test::shellQuote(file("org.example.locked.lock"));
    std::string inside;
    board->transaction([&](fnd::Dictionary& items) {
        // The probe has to run inside the callback, since the lock is held just for the callback's
        // duration.
        test::run(tryLock, &inside);
        items["org.example.a"] = fnd::Value::data(bytes("written"));
    });
    EXPECT_EQ(inside, "held\n");
    std::string after;
    test::run(tryLock, &after);
    EXPECT_EQ(after, "free\n");
    // The entry was added through the reference the callback received, and returning from the
    // callback was enough to store it.
    EXPECT_EQ(board->dataForPasteboardType("org.example.a"), bytes("written"));
}

} // namespace
