/*
 * Checks the size before any content is read; a file of exactly 33554432 bytes still passes.
 */
#include "engine/epub/EpubDescriptionFile.h"

#include <filesystem>

#include "foundation/Log.h"

namespace lumentra {

std::optional<fnd::XMLParser> openEpubDescriptionFile(const std::string& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    // When the size cannot be found out, the check is skipped and opening the file decides the
    // result.
    if (!error && size > kMaxEpubDescriptionFileSize) {
        fnd::logf(fnd::LogLevel::Error,
            "%s is not read: it holds %ju bytes, more than the %ju a book's container, "
            "package or contents file may hold",
            path.c_str(), size, kMaxEpubDescriptionFileSize);
        return std::nullopt;
    }
    return fnd::XMLParser::withContentsOfFile(path);
}

} // namespace lumentra
