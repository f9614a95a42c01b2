/*
 * Turns a message key or a fixed text into the exception a failed book opening raises. Both keyed
 * factories localize first and store the key beside the finished text, so whoever catches it can
 * tell failures apart without comparing translated words.
 */
#include "engine/book/InvalidBookException.h"

#include "foundation/Bundle.h"
#include "foundation/Text.h"

namespace lumentra {

InvalidBookException::InvalidBookException(std::string reason, std::string messageKey)
    : fnd::Exception(kName, std::move(reason))
    , m_messageKey(std::move(messageKey))
{
}

InvalidBookException InvalidBookException::withKey(const std::string& messageKey)
{
    return InvalidBookException(fnd::localizedString(messageKey), messageKey);
}

InvalidBookException InvalidBookException::withKey(
    const std::string& messageKey, const std::vector<std::string>& arguments)
{
    return InvalidBookException(fnd::substituteFormat(fnd::localizedString(messageKey), arguments), messageKey);
}

InvalidBookException InvalidBookException::withReason(const std::string& reason)
{
    return InvalidBookException(reason, std::string());
}

} // namespace lumentra
