#pragma once
// The assertion handler: a failed internal condition is logged with where it happened and raised as
// NSInternalInconsistencyException whose reason is the description.
#include <string>

namespace lumentra::fnd {

[[noreturn]] void handleFailureInFunction(
    const std::string& function, const std::string& file, long line, const std::string& description);

} // namespace lumentra::fnd
