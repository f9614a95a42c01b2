#include "engine/book/InvalidBookException.h"

#include "foundation/Bundle.h"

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

InvalidBookException InvalidBookException::withReason(const std::string& reason)
{
    return InvalidBookException(reason, std::string());
}

} // namespace lumentra
