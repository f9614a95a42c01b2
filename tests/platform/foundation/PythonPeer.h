#pragma once
// Runs a short script under Debian's /usr/bin/python3 (the reference reader and writer of property lists)
// and answers its standard output; the test fails when the script does.
#include <string>

#include "support/TestSupport.h"

namespace lumentra::test {

inline std::string runPython(const std::string& script, const std::string& folder)
{
    std::string scriptPath = folder + "/peer.py";
    writeFile(scriptPath, script);
    std::string out;
    int status = run("/usr/bin/python3 " + shellQuote(scriptPath) + " 2>&1", &out);
    EXPECT_EQ(status, 0) << out;
    return out;
}

} // namespace lumentra::test
