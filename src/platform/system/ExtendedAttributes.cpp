/*
 * Stores one named attribute through setxattr, whose flags of 0 both create and replace.
 */
#include "system/ExtendedAttributes.h"

#include <sys/xattr.h>

namespace lumentra::sys {

bool setExtendedAttribute(const std::string& path, const std::string& name, const void* value, size_t size)
{
    return setxattr(path.c_str(), name.c_str(), value, size, 0) == 0;
}

} // namespace lumentra::sys
