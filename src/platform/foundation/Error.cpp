#include "foundation/Error.h"

namespace lumentra::fnd {

std::string Error::localizedDescription() const
{
    if (const Value* d = m_userInfo.find(NSLocalizedDescriptionKey); d && d->isString())
        return d->asString();
    return "The operation couldn\u2019t be completed. (" + m_domain + " error " + std::to_string(m_code) + ".)";
}

}  // namespace lumentra::fnd
