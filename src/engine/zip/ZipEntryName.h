#pragma once
// The name of a zip entry as extraction uses it: decoded to UTF-8 (UTF-8 when the bytes are valid UTF-8, else
// the IBM PC code page that archivers without the UTF-8 flag use), backslashes taken as folder separators,
// and checked so that the entry cannot land outside the folder it is extracted into.
#include <string>
#include <string_view>

namespace lumentra {

struct ZipEntryName {
    // "/"-separated, without empty or "." components; empty for a directory entry naming the folder itself.
    std::string relativePath;
    // The stored name ends in a slash or a backslash.
    bool isDirectory = false;
    // False for an absolute name, a name with a ".." component, and a file entry without a name.
    bool isSafe = false;

    // `stored` is the name's bytes as the archive holds them; they end at a NUL byte, as a C string does.
    static ZipEntryName decode(std::string_view stored);
};

} // namespace lumentra
