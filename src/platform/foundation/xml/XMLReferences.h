#pragma once
// Entity references in XML sources that books write as if they were HTML.
//
// libxml2 copies only the first byte of an entity it is given into an attribute value, so the XHTML named
// entities are rewritten into character references before the parser sees the text: they then read as their
// characters in text and in attributes alike, in any ASCII-compatible encoding.
#include <optional>
#include <string>
#include <string_view>

namespace lumentra::fnd {

// The character of an XHTML 1.0 named entity ("nbsp", "mdash", "laquo", "hellip", …), compared case-sensitively;
// nothing for any other name.
std::optional<char32_t> xhtmlEntityCharacter(std::string_view name);
// The same character as UTF-8.
std::optional<std::string> xhtmlEntityText(std::string_view name);

// True when markup characters are single ASCII bytes in these bytes (UTF-8, ISO 8859, windows-125x, …), so that
// references can be rewritten byte by byte; false for UTF-16, UTF-32 and EBCDIC documents.
bool isAsciiCompatibleXML(std::string_view source);

enum class BareAmpersand { Keep, Escape };
enum class UnknownEntityInAttribute { Keep, Drop };
enum class UnknownEntityInText { Keep, Drop };

// Rewrites the references of an ASCII-compatible XML source. Comments, CDATA sections, processing instructions and
// the document type declaration are copied unchanged. Elsewhere:
// - an XHTML named entity that XML does not predefine becomes a decimal character reference ("&nbsp;" → "&#160;");
// - character references and the five predefined entities stay;
// - an "&" that starts no well-formed reference stays, or becomes "&amp;" with BareAmpersand::Escape;
// - any other named entity stays, except inside an attribute value with UnknownEntityInAttribute::Drop, where it
//   is removed (libxml2 could only copy one byte of whatever it stands for), and in text with
//   UnknownEntityInText::Drop, for a parser that would take it for an error.
std::string rewriteEntityReferences(
    std::string_view source, BareAmpersand, UnknownEntityInAttribute, UnknownEntityInText = UnknownEntityInText::Keep);
// The same, over the string itself; one that needs no change is left as it is, without a copy.
void rewriteEntityReferencesInPlace(
    std::string& source, BareAmpersand, UnknownEntityInAttribute, UnknownEntityInText = UnknownEntityInText::Keep);

} // namespace lumentra::fnd
