#pragma once
// The text that every reader of a book's XML files parses: the file's bytes with a few repairs for what books
// write as if XML were HTML. It is made in memory each time; a book's stored files are never changed.
#include <optional>
#include <string>

namespace lumentra {

// For UTF-8 text: "(\"" → "(", "\")" → ")", "<stanza>" → "<epigraph>", "</stanza>" → "</epigraph>", "<v>" → "<p>",
// "</v>" → "</p>" and "<wbr>" removed, in that order. Then, in any ASCII-compatible encoding: the XHTML named
// entities become character references, an "&" that starts no reference becomes "&amp;" (it reads as "&"), and a
// named entity that neither XML nor XHTML knows is dropped from attribute values.
std::string normalizeBookXML(std::string source);

// The normalised text of a file, or nothing when the file cannot be read.
std::optional<std::string> normalizedBookXMLFile(const std::string& path);

} // namespace lumentra
