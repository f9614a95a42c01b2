#pragma once
// Commands that run in a program of their own beside lumentra-tool (see CMakeLists.txt).
#include "Commands.h"

namespace lumentra::tool {

// Replaces this process by `program` (a file beside lumentra-tool's own) run as `program command arguments...`;
// answers only when that cannot be done, with 1 after telling standard error why.
int runCompanion(const char* program, const char* command, const Arguments& arguments);

} // namespace lumentra::tool
