#pragma once
// Shared by the trace parser and writer tests.
#include <string>
#include <vector>

#include "foundation/Error.h"

namespace lumentra::test {

// The trace as "code message" lines, innermost first.
inline std::vector<std::string> describe(const std::vector<fnd::Error>& trace)
{
    std::vector<std::string> lines;
    for (const fnd::Error& e : trace) lines.push_back(std::to_string(e.code()) + " " + e.localizedDescription());
    return lines;
}

} // namespace lumentra::test
