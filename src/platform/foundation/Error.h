#pragma once
// An error object: a domain, a code and user info (a dictionary Value).
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace lumentra::fnd {

inline constexpr const char* NSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* NSUnderlyingErrorKey = "NSUnderlyingError";

class Error {
public:
    Error() = default;
    Error(std::string domain, long code, Value userInfo = Value::dictionary())
        : m_domain(std::move(domain))
        , m_code(code)
        , m_userInfo(std::move(userInfo))
    {
    }

    const std::string& domain() const { return m_domain; }
    long code() const { return m_code; }
    const Value& userInfo() const { return m_userInfo; }
    Value& userInfo() { return m_userInfo; }

    // The user info's description, else "The operation couldn’t be completed. (domain error code.)".
    std::string localizedDescription() const;

    // An error travels inside user info (under NSUnderlyingErrorKey, for one) as an object of class "NSError"
    // that holds a copy of it.
    Value toValue() const;
    static std::optional<Error> fromValue(const Value& value);
    // The error under NSUnderlyingErrorKey, if there is one.
    std::optional<Error> underlyingError() const;

    // "Error Domain=<domain> Code=<code> "<localized description>"", for logs.
    std::string description() const;

private:
    std::string m_domain;
    long m_code = 0;
    Value m_userInfo;
};

} // namespace lumentra::fnd
