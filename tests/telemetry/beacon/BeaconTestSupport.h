#pragma once
// What the analytics SDK's tests share: hex text of bytes and the peers of tests/peers.
#include <string>

#include "foundation/Value.h"
#include "support/TestSupport.h"

namespace lumentra::test {

inline std::string hexOf(const fnd::Data& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : data) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

inline std::string peer(const std::string& script)
{
    return shellQuote(sourceDir() + "/tests/peers/" + script);
}

// A Python program that can import the peers of tests/peers.
inline std::string peerPython(const std::string& program, const std::string& folder)
{
    const std::string script = folder + "/peer.py";
    writeFile(script, "import sys\nsys.path.insert(0, '" + sourceDir() + "/tests/peers')\n" + program);
    std::string out;
    const int status = run("/usr/bin/python3 " + shellQuote(script) + " 2>&1", &out);
    EXPECT_EQ(status, 0) << out;
    return out;
}

} // namespace lumentra::test
