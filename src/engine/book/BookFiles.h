#pragma once
// Book files of the caches folder: the name a new one takes, so that it never replaces a file or meets a folder
// that another book left, and what a file must hold to be shelved as a book.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumentra {

// Whether the library (or anyone else the caller asks) holds a file name already.
using FileNameTaken = std::function<bool(const std::string& name)>;

// "name.epub" for 0, then "name(1).epub", "name(2).epub", …; "name(n)" for a name without an extension.
std::string numberedFileName(const std::string& name, int n);

// Whether a new book file may take `name` in the caches folder: nothing there has the name, no book folder is
// left for it (a record whose file went keeps its folder, marks included), and `isTaken`, when given, does not
// refuse it.
bool isFreeBookFileName(const std::string& name, const FileNameTaken& isTaken);

// Moves the file `from` (in the caches folder's file system) into the caches folder as `name`; false, with
// nothing moved, when something has the name there.
bool moveIntoCachesAs(const std::string& from, const std::string& name);
// Copies the bytes of the regular file `from` (a link's target's) into the caches folder as `name`, so that the
// name only ever holds the whole file: the copy is made under a short hidden name, which scans pass over and the
// next start removes when a kill left it, and renamed into place. A file already there stays. False when no
// regular file has the name there afterwards.
bool copyIntoCachesAs(const std::string& from, const std::string& name);
// Moves the file `from` (in the caches folder's file system) into the caches folder under the first free
// numbered form of `name`, never replacing anything there. The name taken; nothing when it could not be moved.
std::optional<std::string> moveIntoCachesUnderFreeName(
    const std::string& from, const std::string& name, const FileNameTaken& isTaken);

// Whether the two files are regular files that hold the same bytes. Each is told a regular file once open, and
// opened without waiting, so that a FIFO or a device put in a file's place can neither block nor pass.
bool filesHoldSameBytes(const std::string& a, const std::string& b);

// The format of what the regular file at `path` holds, looked at without opening the book: BookFormatEPUB for a
// zip archive with "META-INF/container.xml" (where the reader starts), BookFormatFB2 for an XML document whose
// root element is FictionBook, else BookFormatUnknown (an HTML page, an empty file, a folder, anything else).
int32_t bookFormatOfContent(const std::string& path);

} // namespace lumentra
