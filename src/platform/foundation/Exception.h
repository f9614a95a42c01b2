#pragma once
// A named exception with a reason and user info, the way the platform raises them.
#include <exception>
#include <string>

#include "foundation/Value.h"

namespace lumentra::fnd {

class Exception : public std::exception {
public:
    Exception(std::string name, std::string reason, Value userInfo = Value())
        : m_name(std::move(name))
        , m_reason(std::move(reason))
        , m_userInfo(std::move(userInfo))
    {
    }

    const std::string& name() const { return m_name; }
    const std::string& reason() const { return m_reason; }
    const Value& userInfo() const { return m_userInfo; }
    const char* what() const noexcept override { return m_reason.c_str(); }

private:
    std::string m_name;
    std::string m_reason;
    Value m_userInfo;
};

// Names of the platform's own exceptions.
inline constexpr const char* NSInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* NSRangeException = "NSRangeException";
inline constexpr const char* NSInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char* NSGenericException = "NSGenericException";
inline constexpr const char* NSMallocException = "NSMallocException";

} // namespace lumentra::fnd
