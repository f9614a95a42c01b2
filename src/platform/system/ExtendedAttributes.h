#pragma once
// Extended attributes of files: names in a namespace of the file system ("user." for the user's own marks).
#include <cstddef>
#include <string>

namespace lumentra::sys {

// Sets the attribute `name` of the file at `path` to the bytes; false where the file system refuses (no such file,
// no extended attributes there, a name outside the namespaces it allows).
bool setExtendedAttribute(const std::string& path, const std::string& name, const void* value, size_t size);

} // namespace lumentra::sys
