#pragma once
// File-system operations in the platform's manner. Every listing is sorted by name (byte order), so that
// scans and tests see one order whatever the file system returns. Calls that can fail answer false (or an
// empty result) and, when `error` is given, fill it with an Error in the "NSPOSIXErrorDomain" domain whose
// code is the errno value and whose user info holds NSFilePath. Paths are UTF-8 bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/AtomicFile.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace lumentra::fnd {

inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* NSFilePathErrorKey = "NSFilePath";

enum class Intermediates : bool { No = false, Yes = true };

struct FileAttributes {
    uint64_t size = 0;
    double modificationDate = 0; // seconds since 2001-01-01 UTC, as Value dates
    // When the item was made: its birth time where the file system keeps one, else its modification date.
    double creationDate = 0;
    bool isDirectory = false;
    uint32_t posixPermissions = 0;
};

// Why contentsAtPath read nothing.
enum class ReadRefusal : uint8_t {
    None,
    Unreadable, // missing, no permission, or a read that failed
    NotARegularFile, // a folder, a FIFO, a socket or a device
    LinkOutOfHome, // a file of the home reached through a link that leaves it
    TooLarge, // longer than the reader's cap
};

inline constexpr uint64_t kUnboundedRead = UINT64_MAX;

class FileManager {
public:
    static FileManager& defaultManager();

    // Follows symbolic links; `isDirectory`, when given, is set when the answer is true.
    bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;

    // Mode 0755, or 0700 for the folders of files that may hold a secret or what the user wrote (`Private`);
    // the folders made on the way get the same. With Intermediates::Yes, missing parents are made and an
    // existing folder is success; with No, the parent must exist and an existing item is an error.
    bool createDirectoryAtPath(const std::string& path, Intermediates intermediates, Error* error = nullptr,
        FileAccess access = FileAccess::Shared);

    // Makes `path` an empty file of mode 0600 when there is none, or narrows the regular file there to the owner
    // alone; a link in its place is left as it is and not followed. False when no private regular file is there.
    static bool preparePrivateFile(const std::string& path);
    // Whether `path`, a path in the application's home, ends outside the home once its links are followed.
    static bool leavesTheHome(const std::string& path);
    // Removes a file, a link (not its target) or a whole folder tree. A missing item is an error.
    bool removeItemAtPath(const std::string& path, Error* error = nullptr);
    // rename(2), or copy and remove across file systems. An existing destination is an error (EEXIST).
    bool moveItemAtPath(const std::string& from, const std::string& to, Error* error = nullptr);
    // Writes to disk everything written so far on the file system that holds `path`: one flush for a folder of
    // many new files, before they are moved into place. False when it could not be done. Only a check that
    // `path` opens while flushing is off (setFlushesToDisk).
    bool flushFileSystemHolding(const std::string& path, Error* error = nullptr);
    // Copies a file or a folder tree (links as links). An existing destination is an error (EEXIST).
    bool copyItemAtPath(const std::string& from, const std::string& to, Error* error = nullptr);

    // Names in the folder (no "." or ".."), sorted; empty with an error when it cannot be read.
    std::vector<std::string> contentsOfDirectoryAtPath(const std::string& path, Error* error = nullptr) const;
    // Every item below the folder as a path relative to it ("a", "a/b.txt", "c"), depth first with each
    // folder's entries sorted, a folder listed before its contents; links to folders are not followed.
    std::vector<std::string> enumeratorAtPath(const std::string& path) const;

    std::optional<FileAttributes> attributesOfItemAtPath(const std::string& path, Error* error = nullptr) const;
    bool setModificationDate(const std::string& path, double secondsSinceReferenceDate, Error* error = nullptr);

    // The whole file; nullopt when it cannot be read. Every read of a file goes through here, under one rule:
    // only a regular file is read (a folder, a FIFO or a device is not), it is opened without waiting, so that a
    // FIFO in a file's place never holds the reader, and a file in the application's home is not read through a
    // link that leads out of the home. A file longer than `maximumLength` bytes is not read at all; its reader
    // states its cap beside it and sets a file past it aside as unreadable. `refusal`, when given, tells why.
    std::optional<Data> contentsAtPath(
        const std::string& path, uint64_t maximumLength = kUnboundedRead, ReadRefusal* refusal = nullptr) const;
    // The same bytes in a string, read straight into it.
    std::optional<std::string> stringContentsAtPath(
        const std::string& path, uint64_t maximumLength = kUnboundedRead, ReadRefusal* refusal = nullptr) const;
    // Writes the file atomically (replacing one that exists); true on success.
    bool createFileAtPath(const std::string& path, const Data& contents);
};

} // namespace lumentra::fnd
