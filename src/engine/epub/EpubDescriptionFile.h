#pragma once
// The XML files that describe a book (container, package, contents) read into a parser: each is read whole, so
// one larger than a book ever needs is not read at all.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/xml/XMLParser.h"

namespace lumentra {

// Larger than any book's container, package or contents file (65536 contents entries take some 10 MB).
inline constexpr uintmax_t kMaxEpubDescriptionFileSize = uintmax_t(32) << 20;

// A parser over the file at `path`; nothing when it cannot be read or is larger than the limit (said in the
// log, with the file's size).
std::optional<fnd::XMLParser> openEpubDescriptionFile(const std::string& path);

} // namespace lumentra
