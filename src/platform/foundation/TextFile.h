#pragma once
// A text file read in the encoding it announces: a byte-order mark for UTF-8, UTF-16LE or UTF-16BE, else UTF-8.
// Text in any other encoding is refused, as the platform refuses a file whose encoding it cannot tell.
#include <optional>
#include <string>
#include <string_view>

namespace lumentra::fnd {

// The text of `bytes` (its byte-order mark removed), or nothing when it is not well-formed in the encoding found.
std::optional<std::u16string> decodeTextDetectingEncoding(std::string_view bytes);

// The text of the file, or nothing when it cannot be read or decoded.
std::optional<std::u16string> stringWithContentsOfFile(const std::string& path);

} // namespace lumentra::fnd
