#pragma once
// Where the hrefs of a book's files lead. A book's links and pictures reach only files inside its book folder.
#include <optional>
#include <string>
#include <string_view>

namespace lumentra {

// The folder a chapter's links may reach: the nearest folder at or above the chapter's folder that holds
// "META-INF/container.xml" (an unzipped EPUB), else the chapter's own folder (an FB2 book's converted files lie
// side by side).
std::string bookFolderOfChapter(const std::string& chapterPath);

// The file that the file part of `href` (before any "#") names: percent-decoded and resolved against
// `baseFolder`. The literal name is used when only it exists (a file whose name holds "%"). Nothing when the part
// is empty, names a scheme ("http:", "mailto:", "data:" …), or leads outside `bookFolder`.
std::optional<std::string> resolveBookPath(
    const std::string& baseFolder, std::string_view href, const std::string& bookFolder);

} // namespace lumentra
