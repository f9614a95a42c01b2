#pragma once
// A zip archive over minizip: extracts every entry of an archive under a folder (EPUB containers, downloaded
// archives) and writes new archives.
//
// Archives come from outside, so extraction refuses what could hurt the folder around the target: an entry
// name that is absolute or holds a ".." component, more entries or more inflated bytes than the limits allow,
// an entry that inflates too far for its packed size (declared or found while inflating), an encrypted entry,
// and a read, CRC or write error all fail the extraction (an entry that fails is removed;
// entries extracted before it stay). Names and the entry count are checked before anything is written.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace lumentra {

// Optional hooks of the archive's owner.
class ZipArchiveDelegate {
public:
    virtual ~ZipArchiveDelegate() = default;
    // A short text for each failure the archive meets.
    virtual void ErrorMessage(const std::string& message) { }
    // Whether the existing file at `path` may be replaced; asked only when overwriting was not requested.
    virtual bool OverWriteOperation(const std::string& path) { return true; }
};

struct ZipLimits {
    uint64_t maxEntries = 100000;
    uint64_t maxTotalSize = uint64_t(2) << 30; // inflated bytes of the whole archive
    // An entry that inflates past `maxEntryRatio` times its packed size is refused once it is larger than
    // `ratioFreeSize`: no book holds such a file, a compression bomb is one.
    uint64_t maxEntryRatio = 100;
    uint64_t ratioFreeSize = uint64_t(64) << 20;
};

class ZipArchive {
public:
    // Existing files: replaced without asking, or replaced when the delegate agrees.
    enum class Overwrite : uint8_t { Ask, Always };
    // Entries whose first path component begins with "." (the hidden files of the folder extracted into, such
    // as the library file and the book folders in the caches folder) are extracted or skipped.
    enum class HiddenEntries : uint8_t { Extract, Skip };

    ZipArchive();
    ~ZipArchive(); // closes both archives
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    void setDelegate(std::shared_ptr<ZipArchiveDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::shared_ptr<ZipArchiveDelegate>& delegate() const { return m_delegate; }
    void setLimits(const ZipLimits& limits) { m_limits = limits; }
    const ZipLimits& limits() const { return m_limits; }
    void setHiddenEntries(HiddenEntries hidden) { m_hiddenEntries = hidden; }

    // Reading. True when the archive could be opened (an archive already open is closed first).
    bool UnzipOpenFile(const std::string& path);
    // Extracts every entry under `folder`; true when all were written. An archive without entries fails.
    bool UnzipFileTo(const std::string& folder, Overwrite overwrite);
    // Whether the open archive has an entry of exactly this name (case counts); nothing is extracted.
    bool UnzipHasEntry(const std::string& name);
    // True when nothing was open or the close succeeded.
    bool UnzipCloseFile();

    // Writing. True when the new archive was created (replacing a file at `path`).
    bool CreateZipFile2(const std::string& path);
    // Adds the bytes of `file` as the deflated entry `newname`, dated with the file's modification time.
    bool addFileToZip(const std::string& file, const std::string& newname);
    bool CloseZipFile2();

    void OutputErrorMessage(const std::string& message);
    bool OverWrite(const std::string& path);

    // 1 January 1980, 00:00 local time: the earliest date an entry can carry.
    static std::chrono::system_clock::time_point Date1980();

private:
    struct Entry;
    bool checkEntries(uint64_t& declaredSize);
    bool readEntryName(Entry& entry, bool& ok);
    bool extractEntry(const std::string& folder, const std::string& realFolder, const Entry& entry, Overwrite overwrite,
        uint64_t& inflated);
    bool copyEntryData(int fd, const Entry& entry, uint64_t& inflated);
    bool inflatesTooFar(const Entry& entry, uint64_t size);

    void* m_unzFile = nullptr; // unzFile
    uint64_t m_archiveSize = 0; // bytes of the open archive file
    void* m_zipFile = nullptr; // zipFile
    std::shared_ptr<ZipArchiveDelegate> m_delegate;
    ZipLimits m_limits;
    HiddenEntries m_hiddenEntries = HiddenEntries::Extract;
};

} // namespace lumentra
