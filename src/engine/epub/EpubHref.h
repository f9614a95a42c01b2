#pragma once
// Where an href of a book's container, package or contents file leads.
#include <optional>
#include <string>
#include <string_view>

namespace lumentra {

// The file that `href` (a path without "#" part) names relative to `baseFolder`: percent-decoded, as books
// write names with blanks as "%20", unless only the literal name exists (a file whose name holds "%"); with
// "." and ".." resolved. Nothing when `href` is empty, or when the file would lie outside `bookRoot` (or be
// `bookRoot` itself): a book reads only its own files.
std::optional<std::string> resolveEpubHref(
    const std::string& baseFolder, std::string_view href, const std::string& bookRoot);

} // namespace lumentra
