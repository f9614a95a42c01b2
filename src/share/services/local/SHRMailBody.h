#pragma once
// The HTML body that the mail sharer hands to the composer. Main thread.
#include <string>

#include "share/core/SHRItem.h"

namespace lumentra {

// The item's custom "body" when it has one, as it stands. Otherwise the body is built and stored there: the
// text, the URL (its percent escapes decoded) and, for a file, "Attached: %@" with the title or the file name,
// each after "<br/><br/>" when something comes before it, then the signature when the configuration asks for
// one. Text from the item is escaped for HTML and its line breaks become "<br/>", so that a passage with "<" or
// "&" arrives whole.
std::string SHRMailBody(SHRItem& item);

// "&", "<", ">" and '"' as entities; CR LF, CR and LF as "<br/>".
std::string SHRHTMLEscape(const std::string& text);

} // namespace lumentra
