#pragma once
// The layout functions' precondition check: a failure is a programming error of the caller, reported with the
// function, the source file and the line, and raised (fnd::handleFailureInFunction).
#include <string_view>

#include "foundation/Assert.h"

namespace lumentra {

constexpr std::string_view qvSourceFileName(std::string_view path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace lumentra

#define QV_ASSERT(condition, description)                                                                              \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::lumentra::fnd::handleFailureInFunction(                                                                  \
                __func__, std::string(::lumentra::qvSourceFileName(__FILE__)), __LINE__, description);                 \
    } while (0)
