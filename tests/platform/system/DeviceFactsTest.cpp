// The machine's kind and its hardware address, as `uname -m`, the firmware's product name and `ip -o link`
// tell them.
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/Text.h"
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

} // namespace
} // namespace lumentra
