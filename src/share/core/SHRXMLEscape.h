#pragma once
// Text put into an XML document that a service parses (a note's content, a request body): the markup characters
// become references and the characters that XML 1.0 does not allow at all are left out, so that no title or passage
// can break the document or add markup of its own.
#include <string>
#include <string_view>

namespace lumentra {

// "&", "<", ">" and '"' as their entity references; control characters other than tab, line feed and carriage
// return, U+FFFE and U+FFFF, and bytes that are no UTF-8, dropped. Everything else is kept as it is.
std::string SHRXMLEscape(std::string_view text);

} // namespace lumentra
