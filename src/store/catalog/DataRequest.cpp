/*
 * Builds the holder without picture bytes; setCallbackData supplies them later.
 */
#include "store/catalog/DataRequest.h"

namespace lumentra {

DataRequest::DataRequest(fnd::Value requestOptions)
    : m_requestOptions(std::move(requestOptions))
{
}

} // namespace lumentra
