// How the analytics SDK describes the device: the MAC text and its digests against `ip -o link` and hashlib, the
// phone id, the UID checksum against an independent reckoning (tests/peers/uid_checksum.py), and the UID that
// applications share through a persistent pasteboard.
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "BeaconTestSupport.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "support/AppHomeTest.h"
#include "telemetry/beacon/BeaconSession.h"
#include "ui/textinput/NamedPasteboard.h"

using namespace lumentra;
using test::hexOf;

namespace {

// The command's exit status is dropped, so a failing command shows only as missing or different
// text. A machine without `ip` gives an empty string here, and the comparison made by the caller
// has to cope with that.
std::string output(const std::string& command)
{
    std::string out;
    test::run(command, &out);
    return out;
}

// Copies the characters with no terminator and no length in front, so a stored value has as many
// bytes as the text has characters. storedValue() does the reverse, which lets the tests compare
// sizes directly.
fnd::Data bytes(const std::string& text)
{
    return fnd::Data(text.begin(), text.end());
}

// A fresh shared folder for the pasteboard, as on a machine where no application has run yet.
class SharedUIDTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        // The last argument 1 overwrites a value inherited from the environment; with 0 a
        // developer's own setting would win and the tests would share its folder.
        setenv("LUMENTRA_PASTEBOARD_DIR", m_shared.path().c_str(), 1);
    }
    // The variable belongs to the whole process, so a later test would otherwise still be pointed
    // at this test's folder.
    void TearDown() override { unsetenv("LUMENTRA_PASTEBOARD_DIR"); }
    std::shared_ptr<ui::NamedPasteboard> pasteboard()
    {
        // Uses the name constant that BeaconSession publishes, so the test plants and inspects
        // values where the session looks for them. The persistent mark is set on each opening,
        // before the caller reads or stores.
        auto board = ui::NamedPasteboard::pasteboardWithName(BeaconSession::kSharedPasteboardName, true);
        board->setPersistent(true);
        return board;
    }
    void store(const std::string& value) { pasteboard()->setData(bytes(value), BeaconSession::kSharedUIDType); }
    std::string storedValue()
    {
        auto data = pasteboard()->dataForPasteboardType(BeaconSession::kSharedUIDType);
        // Absent data and an empty value both come back as an empty string; the callers tell a
        // good value by its length or by comparing the whole text.
        return data ? std::string(data->begin(), data->end()) : std::string();
    }
    // A member, so the folder exists before SetUp() names it and outlasts TearDown(). Each test
    // runs on a new fixture object and therefore starts with another folder.
    test::TempDir m_shared;
};

} // namespace

TEST(BeaconDeviceFacts, TheMacTextIsTheFirstEtherAddressInUpperCaseAndBothDigestsAreSha1)
{
    // Stays empty when no line has an Ethernet address, and then the SDK's text must be empty too.
    std::string expected;
    for (const std::string& line : fnd::split(output("ip -o link 2>/dev/null"), "\n")) {
        const size_t at = line.find("link/ether ");
        if (at == std::string::npos) continue;
        // "link/ether " is 11 characters long, so the address starts at at + 11; six pairs of
        // digits and five colons make its 17 characters.
        expected = line.substr(at + 11, 17);
        // The cast to unsigned char matters because std::toupper is undefined for negative values,
        // which a plain char may hold.
        for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        break;
    }
    const std::string mac = BeaconSession::macAddressText();
    EXPECT_EQ(mac, expected);
    EXPECT_TRUE(mac.empty() || mac.size() == 17) << mac;

    const std::string platform = BeaconSession::devicePlatform();
    test::TempDir dir;
    // The two texts reach Python through files and not inside the script, so no character in them
    // needs quoting there.
    test::writeFile(dir.file("mac"), mac);
    test::writeFile(dir.file("platform"), platform);
    // The first digest covers "IPHONE", the MAC text and the platform joined without separators;
    // the second covers the MAC text alone. Each print ends its line, hence the two "\n" in the
    // comparison below. An empty MAC text still has both digests.
    const std::string digests = test::peerPython("import hashlib\n"
                                                 "mac = open('"
            + dir.file("mac")
            + "', encoding='utf-8').read()\n"
              "platform = open('"
            + dir.file("platform")
            + "', encoding='utf-8').read()\n"
              "print(hashlib.sha1(('IPHONE' + mac + platform).encode()).hexdigest())\n"
              "print(hashlib.sha1(mac.encode()).hexdigest())\n",
        dir.path());
    EXPECT_EQ(digests, hexOf(BeaconSession::getMACBasedUID()) + "\n" + hexOf(BeaconSession::getMACUID()) + "\n");
    // Despite its name, hashDataToHexString only writes the given bytes as hex: if it hashed them
    // again, the two sides would differ.
    EXPECT_EQ(BeaconSession::hashDataToHexString(BeaconSession::getMACUID()), hexOf(BeaconSession::getMACUID()));
}

// Without a machine id the identifier is kept in the home: a home of the test's own.
using BeaconPhoneIdTest = test::AppHomeTest;

TEST_F(BeaconPhoneIdTest, ThePhoneIdIsStableAndHoldsNoMachineIdText)
{
    const std::string phone = BeaconSession::phoneID();
    // 46 is the 6 letters of "IPHONE" and 40 hex digits, the length of a SHA-1 digest in text.
    ASSERT_EQ(phone.size(), 46u) << phone;
    EXPECT_EQ(phone.substr(0, 6), "IPHONE");
    // The search starts at 6 because the capitals of the prefix are not in the permitted set.
    EXPECT_EQ(phone.find_first_not_of("0123456789abcdef", 6), std::string::npos) << phone;
    EXPECT_EQ(BeaconSession::phoneID(), phone);
    std::ifstream file("/etc/machine-id");
    std::string machineId;
    // A missing or empty file skips the check. The size test also keeps size() - 8 below from
    // wrapping round to a huge position.
    if (std::getline(file, machineId) && machineId.size() >= 8) {
        EXPECT_EQ(phone.find(machineId.substr(0, 8)), std::string::npos);
        EXPECT_EQ(phone.find(machineId.substr(machineId.size() - 8)), std::string::npos);
    }
    // The beacon id is the hash of the phone id's 46 characters, prefix included, so a change to
    // the phone id's form changes this id as well.
    EXPECT_EQ(BeaconSession::beaconID(), BeaconSession::hashData(bytes(phone)));
    EXPECT_GT(BeaconSession::deviceMemory(), 0);
}

TEST(BeaconDeviceFacts, TheChecksumEqualsAnIndependentReckoningOnAThousandUIDs)
{
    test::TempDir dir;
    std::string uids;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        const std::string uid = BeaconSession::generateCFUUIDBasedUID();
        ASSERT_EQ(uid.size(), 38u);
        // One UID per line, in the order in which `expected` grows. A single wrong checksum among
        // the thousand therefore makes the one comparison fail.
        uids += uid + "\n";
        expected += fnd::format("%08X\n", BeaconSession::generateCFUUIDBasedUIDChecksum(uid));
    }
    test::writeFile(dir.file("uids"), uids);
    EXPECT_EQ(output("/usr/bin/python3 " + test::peer("uid_checksum.py") + " < " + test::shellQuote(dir.file("uids"))),
        expected);
    const std::string uid = "IDABCDEF";
    // %04X sets a least width and cuts nothing: 0x12345678 prints all eight digits, while
    // 0x00012345 prints five.
    EXPECT_EQ(BeaconSession::getCFUUIDBasedUIDWithChecksum(uid),
        uid + fnd::format("%04X", BeaconSession::generateCFUUIDBasedUIDChecksum(uid)));
}

// The steps build on one another: each starts from the value that the previous call left on the
// pasteboard, so they cannot be reordered.
TEST_F(SharedUIDTest, StatusesTellWhatTheSharedPasteboardHeld)
{
    int status = 0;
    const std::string first = BeaconSession::getCFUUIDBasedUIDAndStatus(&status);
    EXPECT_EQ(status, 1) << "nothing stored";
    ASSERT_EQ(first.size(), 38u);
    EXPECT_EQ(first.substr(0, 2), "ID");
    EXPECT_EQ(storedValue(), BeaconSession::getCFUUIDBasedUIDWithChecksum(first));

    EXPECT_EQ(BeaconSession::getCFUUIDBasedUIDAndStatus(&status), first);
    EXPECT_EQ(status, 2) << "valid";

    std::string changed = storedValue();
    // Position 5 lies inside the UID, past its "ID". An 'A' becomes 'B' and anything else becomes
    // 'A', so the character is sure to change while the length stays right; only the checksum can
    // give it away.
    changed[5] = changed[5] == 'A' ? 'B' : 'A';
    store(changed);
    const std::string replaced = BeaconSession::getCFUUIDBasedUIDAndStatus(&status);
    EXPECT_EQ(status, 3) << "one character changed";
    EXPECT_NE(replaced, first);

    // One character short of the full 46, which is reported apart from a wrong checksum.
    store(storedValue().substr(0, 45));
    EXPECT_NE(BeaconSession::getCFUUIDBasedUIDAndStatus(&status), replaced);
    EXPECT_EQ(status, 4) << "45 characters";

    test::writeFile(m_shared.file(std::string(BeaconSession::kSharedPasteboardName) + ".plist"), "not a list");
    BeaconSession::getCFUUIDBasedUIDAndStatus(&status);
    EXPECT_EQ(status, 1) << "a corrupt pasteboard file holds nothing";
    BeaconSession::getCFUUIDBasedUIDAndStatus(&status);
    EXPECT_EQ(status, 2) << "and is replaced by a valid one";
}

TEST_F(SharedUIDTest, EveryNewUIDStaysValidItsChecksumPrintingEightDigits)
{
    // One UID in sixteen has a checksum below 0x10000000, whose four-digit-or-more form would not be read back.
    const std::string path = m_shared.file(std::string(BeaconSession::kSharedPasteboardName) + ".plist");
    for (int i = 0; i < 100; ++i) {
        // Puts the store back to empty so that each round makes a new UID; the result is ignored
        // because the first round has no file yet.
        std::remove(path.c_str());
        int status = 0;
        const std::string uid = BeaconSession::getCFUUIDBasedUIDAndStatus(&status);
        ASSERT_EQ(status, 1);
        // 38 characters of UID and 8 of checksum. A checksum such as 0x0ABCDEF1 would print seven
        // digits and give 45, the length answered with status 4 above. With odds of one in
        // sixteen, a hundred rounds would meet such a value almost surely.
        ASSERT_EQ(storedValue().size(), 46u) << storedValue();
        ASSERT_EQ(BeaconSession::getCFUUIDBasedUIDAndStatus(&status), uid);
        ASSERT_EQ(status, 2);
    }
}

TEST_F(SharedUIDTest, TwoApplicationsStartingTogetherKeepOneUID)
{
    const std::string probe = test::shellQuote(LUMENTRA_UID_PROBE_PATH);
    // A race may not show in one run, hence twenty. Both folders are new in each round: with a UID
    // left from the round before, neither process would report 1.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        test::TempDir folder;
        test::TempDir marks;
        const std::string started = probe + " --together " + test::shellQuote(marks.path()) + " 2";
        // The export reaches both background processes, and `wait` holds the shell until both have
        // finished, so the output has both lines.
        const std::string command = "export LUMENTRA_PASTEBOARD_DIR=" + test::shellQuote(folder.path()) + "; " + started
            + " & " + started + " & wait";
        std::vector<std::string> lines = fnd::split(fnd::trimWhitespace(output(command)), "\n");
        // Asserted and not expected, since the lines are indexed next; the same goes for the two
        // word counts below.
        ASSERT_EQ(lines.size(), 2u);
        const std::vector<std::string> a = fnd::split(lines[0], " ");
        const std::vector<std::string> b = fnd::split(lines[1], " ");
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(a[0], b[0]) << "both print the one UID";
        // Compared as a set because either process may win and print first. Two processes that
        // each made a UID would give { 1 } and fail.
        EXPECT_EQ(std::set<std::string>({ a[1], b[1] }), std::set<std::string>({ "1", "2" }))
            << "one made it, the other found it";
    }
}
