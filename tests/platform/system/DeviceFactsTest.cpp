// The machine's kind, its hardware address, free memory and volume sizes, as `uname -m`, the firmware's product
// name, `ip -o link`, /proc/meminfo and `df` tell them; SHA-1 against the standard's test vectors.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"
#include "system/DeviceFacts.h"
#include "system/Digest.h"

namespace lumentra {
namespace {

// Runs the command through the shell and returns what it wrote to standard output. A pipe that
// cannot be opened gives an empty string and the exit status is dropped, so callers judge success
// by the text alone.
std::string output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

TEST(DeviceFactsTest, TheMachineIsTheArchitectureThenTheProductName)
{
    std::string expected = fnd::trimWhitespace(output("uname -m"));
    std::ifstream product("/sys/class/dmi/id/product_name");
    std::string name;
    // A missing file, or a name that is blank once trimmed, leaves the architecture standing alone
    // with no trailing space.
    if (product && std::getline(product, name) && !fnd::trimWhitespace(name).empty())
        expected += " " + fnd::trimWhitespace(name);
    EXPECT_EQ(sys::machine(), expected);
}

TEST(DeviceFactsTest, TheHardwareAddressIsTheFirstEthernetLinksInLowerCaseHex)
{
    // `ip -o link` lists the links in the system's order, each with "link/ether ADDRESS" when it is one.
    std::string expected;
    // Without an Ethernet link no line matches and the expected address stays empty, so the empty
    // string is the answer demanded there.
    for (const std::string& line : fnd::split(output("ip -o link 2>/dev/null"), "\n")) {
        const size_t at = line.find("link/ether ");
        if (at == std::string::npos) continue;
        // "link/ether " is 11 characters long. The address after it takes 17, six pairs of digits
        // and five colons, which leaves 12 digits once the colons go.
        expected = fnd::replaceAll(line.substr(at + 11, 17), ":", "");
        break;
    }
    EXPECT_EQ(sys::hardwareAddress(), expected);
    for (char c : sys::hardwareAddress()) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
}

TEST(DeviceFactsTest, MemoryIsTheKernelsTotalInSixtyFourBitsAndTheClockRateCpufreqsOrZero)
{
    // /proc/meminfo counts kibibytes; a machine with more than 4 GiB shows whether 32 bits would have cut it.
    const std::string kibibytes = fnd::trimWhitespace(output("awk '/^MemTotal:/ { print $2 }' /proc/meminfo"));
    // std::stoull throws on empty text, so an unreadable total must stop the test here.
    ASSERT_FALSE(kibibytes.empty());
    // The product is reckoned in 64 bits: 8388608 KiB becomes 8589934592 bytes, which 32 bits
    // could not hold.
    EXPECT_EQ(sys::physicalMemory(), std::stoull(kibibytes) * 1024);
    std::string rate
        = fnd::trimWhitespace(output("cat /sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq 2>/dev/null"));
    // The kernel gives this rate in kilohertz, so 2400000 stands for 2400000000 Hz. Where the file
    // is absent the output is empty and the answer must be 0.
    EXPECT_EQ(sys::cpuFrequency(), rate.empty() ? 0 : std::stoull(rate) * 1000);
}

TEST(DeviceFactsTest, TheUniqueIdentifierIsTheMachineIdsHmacKeyedByTheBundle)
{
    test::TempDir dir;
    // The file ends in a newline but the message given to Python does not, so the identifiers
    // agree only if the line end is left out of the HMAC.
    test::writeFile(dir.file("machine-id"), "0123456789abcdef0123456789abcdef\n");
    // Python's hmac is the independent reckoning.
    std::string expected = fnd::trimWhitespace(output("/usr/bin/python3 -c \"import hmac, hashlib; print(hmac.new("
                                                      "b'org.example.app', b'0123456789abcdef0123456789abcdef', "
                                                      "hashlib.sha256).hexdigest()[:40])\""));
    // Forty hex digits are the first 20 of SHA-256's 32 bytes. The check also stops the test when
    // Python printed nothing.
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(sys::uniqueIdentifier("org.example.app", dir.file("machine-id")), expected);
    EXPECT_NE(sys::uniqueIdentifier("org.example.other", dir.file("machine-id")), expected);
}

TEST(DeviceFactsTest, WithoutAMachineIdARandomIdentifierIsKeptPrivatelyInTheHome)
{
    test::TempDir home;
    // The root must move before the first identifier is asked for, since that call writes its file
    // under the home's library folder.
    fnd::AppHome::setRoot(home.path());
    const std::string first = sys::uniqueIdentifier("org.example.app", home.file("no-machine-id"));
    ASSERT_EQ(first.size(), 40u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    // A second random identifier would differ, so equality shows that the first was read back.
    EXPECT_EQ(sys::uniqueIdentifier("org.example.app", home.file("no-machine-id")), first);
    struct stat info { };
    ASSERT_EQ(stat((fnd::AppHome::libraryPath() + "/.device-identifier").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the owner reads and writes,
    // nobody else does anything.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fnd::trimWhitespace(test::readFile(fnd::AppHome::libraryPath() + "/.device-identifier")), first);
}

TEST(DeviceFactsTest, FreeMemoryIsBetweenNothingAndTheWholeMemory)
{
    // Free memory moves from moment to moment; the total it lies within does not.
    long long totalKiB = 0;
    // "MemTotal:" is 9 characters long. std::atoll skips the blanks after it and stops at the
    // unit.
    for (const std::string& line : fnd::split(output("cat /proc/meminfo"), "\n"))
        if (line.starts_with("MemTotal:")) totalKiB = std::atoll(line.c_str() + 9);
    ASSERT_GT(totalKiB, 0);
    const std::optional<uint64_t> free = sys::freeMemory();
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0u);
    EXPECT_LE(*free, static_cast<uint64_t>(totalKiB) * 1024);
}

TEST(DeviceFactsTest, AVolumesSizeIsWhatDfSays)
{
    for (const char* path : { "/", "/tmp" }) {
        SCOPED_TRACE(path);
        const std::string lines = output(std::string("df -B1 --output=size ") + path);
        const std::vector<std::string> rows = fnd::split(fnd::trimWhitespace(lines), "\n");
        // One row is the column's heading and the other the size, which df pads with blanks and
        // -B1 puts in bytes.
        ASSERT_EQ(rows.size(), 2u) << lines;
        EXPECT_EQ(sys::volumeSize(path), std::optional<uint64_t>(std::stoull(fnd::trimWhitespace(rows[1]))));
    }
    // A path that cannot be measured gives no value, which differs from a volume of size 0.
    EXPECT_EQ(sys::volumeSize("/no/such/folder"), std::nullopt);
}

TEST(Sha1Test, DigestsTheStandardsVectors)
{
    struct Row {
        std::string input;
        const char* digest;
    };
    const Row rows[] = {
        { "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
        { std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f" },
    };
    for (const Row& row : rows) {
        const sys::Sha1Digest digest = sys::sha1(row.input.data(), row.input.size());
        std::string hex;
        // Two digits with a leading zero keep each byte's place: 9 is written "09", and 20 bytes
        // make 40 digits.
        for (uint8_t byte : digest) hex += fnd::format("%02x", byte);
        EXPECT_EQ(hex, row.digest) << row.input.size() << " bytes";
    }
}

TEST(DeviceFacts, TheSystemVersionIsTheDistributionsAsPythonReadsIt)
{
    std::string expected;
    // Python prefers VERSION_ID and falls back to the kernel's release when the file or the key is
    // missing. The empty end keeps a newline out of the text, so it is compared untrimmed.
    ASSERT_EQ(test::run("/usr/bin/python3 -c \"import platform\n"
                        "try:\n    v = platform.freedesktop_os_release().get('VERSION_ID', '')\n"
                        "except OSError:\n    v = ''\n"
                        "print(v or platform.release(), end='')\"",
                  &expected),
        0);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(sys::systemVersion(), expected);
}

} // namespace
} // namespace lumentra
