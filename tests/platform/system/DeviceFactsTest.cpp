// The machine's kind and its hardware address, as `uname -m`, the firmware's product name and `ip -o link`
// tell them.
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"
#include "system/DeviceFacts.h"

namespace lumentra {
namespace {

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
    if (product && std::getline(product, name) && !fnd::trimWhitespace(name).empty())
        expected += " " + fnd::trimWhitespace(name);
    EXPECT_EQ(sys::machine(), expected);
}

TEST(DeviceFactsTest, TheHardwareAddressIsTheFirstEthernetLinksInLowerCaseHex)
{
    // `ip -o link` lists the links in the system's order, each with "link/ether ADDRESS" when it is one.
    std::string expected;
    for (const std::string& line : fnd::split(output("ip -o link 2>/dev/null"), "\n")) {
        const size_t at = line.find("link/ether ");
        if (at == std::string::npos) continue;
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
    ASSERT_FALSE(kibibytes.empty());
    EXPECT_EQ(sys::physicalMemory(), std::stoull(kibibytes) * 1024);
    std::string rate
        = fnd::trimWhitespace(output("cat /sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq 2>/dev/null"));
    EXPECT_EQ(sys::cpuFrequency(), rate.empty() ? 0 : std::stoull(rate) * 1000);
}

TEST(DeviceFactsTest, TheUniqueIdentifierIsTheMachineIdsHmacKeyedByTheBundle)
{
    test::TempDir dir;
    test::writeFile(dir.file("machine-id"), "0123456789abcdef0123456789abcdef\n");
    // Python's hmac is the independent reckoning.
    std::string expected = fnd::trimWhitespace(output("/usr/bin/python3 -c \"import hmac, hashlib; print(hmac.new("
                                                      "b'org.example.app', b'0123456789abcdef0123456789abcdef', "
                                                      "hashlib.sha256).hexdigest()[:40])\""));
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(sys::uniqueIdentifier("org.example.app", dir.file("machine-id")), expected);
    EXPECT_NE(sys::uniqueIdentifier("org.example.other", dir.file("machine-id")), expected);
}

TEST(DeviceFactsTest, WithoutAMachineIdARandomIdentifierIsKeptPrivatelyInTheHome)
{
    test::TempDir home;
    fnd::AppHome::setRoot(home.path());
    const std::string first = sys::uniqueIdentifier("org.example.app", home.file("no-machine-id"));
    ASSERT_EQ(first.size(), 40u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_EQ(sys::uniqueIdentifier("org.example.app", home.file("no-machine-id")), first);
    struct stat info { };
    ASSERT_EQ(stat((fnd::AppHome::libraryPath() + "/.device-identifier").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fnd::trimWhitespace(test::readFile(fnd::AppHome::libraryPath() + "/.device-identifier")), first);
}

} // namespace
} // namespace lumentra
