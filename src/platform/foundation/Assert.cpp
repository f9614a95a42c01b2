#include "foundation/Assert.h"

#include "foundation/Exception.h"
#include "foundation/Log.h"

namespace lumentra::fnd {

void handleFailureInFunction(
    const std::string& function, const std::string& file, long line, const std::string& description)
{
    logf(LogLevel::Error, "*** Assertion failure in %s(), %s:%ld", function.c_str(), file.c_str(), line);
    throw Exception(NSInternalInconsistencyException, description);
}

} // namespace lumentra::fnd
