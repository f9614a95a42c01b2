#pragma once
// The words of a real book, for the hyphenation checks and the benchmark.
#include <string>
#include <vector>

namespace lumentra::test {

// Every word of the XHTML documents of an EPUB, in reading order of the archive, lower-cased: maximal runs of
// a–z or of а–яё (a change of script ends a word). Tags are skipped and character references decoded.
// Throws std::runtime_error when the archive cannot be read.
std::vector<std::u16string> novelWords(const std::string& epubPath);

} // namespace lumentra::test
