/*
 * Extracts zip archives under a folder and writes new ones through minizip. Extraction walks the
 * archive twice: checkEntries reads the headers and applies the limits, then UnzipFileTo goes back
 * to the first entry and hands the entries to extractEntry, which inflates through copyEntryData.
 * Both walks share minizip's current-entry position, so the order of calls on the open handle
 * matters. Writing uses a second, separate handle: CreateZipFile2, then addFileToZip for each
 * file, then CloseZipFile2.
 */
#include "engine/zip/ZipArchive.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "engine/zip/ZipEntryName.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

// Inflated bytes are written in pieces this large: a book's chapter files take one or two writes each, not one
// per page of memory.
constexpr size_t kChunkSize = size_t(64) << 10;

// The class stores both handles as void pointers, so its header needs no minizip include; reader
// and writer cast them back.
unzFile reader(void* handle)
{
    return static_cast<unzFile>(handle);
}
zipFile writer(void* handle)
{
    return static_cast<zipFile>(handle);
}

// The resolved form of an existing path; empty when it cannot be resolved.
std::string realPath(const std::string& path)
{
    // With a null buffer realpath allocates the result with malloc, so it is copied and released
    // with free.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// One write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from where the last write stopped.
bool writeAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Makes the folders of `relative` (a checked entry path) under `folder`. A link already in the folder is passed
// only when it leads to a place inside the folder, so that no entry is carried elsewhere.
bool makeFoldersInside(const std::string& folder, const std::string& realFolder, const std::string& relative)
{
    // The path grows by one component per turn: for "a/b" first folder/a is checked or made, then
    // folder/a/b.
    std::string path = folder;
    for (const std::string& part : fnd::split(relative, "/")) {
        if (part.empty()) continue;
        path = fnd::appendingPathComponent(path, part);
        struct stat st { };
        // lstat looks at the link itself; stat would follow it and hide that the component is a
        // link.
        if (::lstat(path.c_str(), &st) != 0) {
            if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
        } else if (S_ISLNK(st.st_mode)) {
            std::string real = realPath(path);
            // A dangling link does not resolve and is refused like one that leads outside.
            if (real.empty() || !fnd::isPathInside(real, realFolder)) return false;
        } else if (!S_ISDIR(st.st_mode)) {
            return false;
        }
    }
    return true;
}

// Gives the open file the entry's date as access and modification time, read as local time. A
// failure is only logged, since the contents are already written.
void setDate(int fd, const tm_unz& date)
{
    std::tm tm {};
    // minizip gives the full year and std::tm counts from 1900, so 2024 becomes 124; months start
    // at 0 in both.
    tm.tm_year = static_cast<int>(date.tm_year) - 1900;
    tm.tm_mon = static_cast<int>(date.tm_mon);
    tm.tm_mday = static_cast<int>(date.tm_mday);
    tm.tm_hour = static_cast<int>(date.tm_hour);
    tm.tm_min = static_cast<int>(date.tm_min);
    tm.tm_sec = static_cast<int>(date.tm_sec);
    // A negative value lets mktime work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    time_t when = std::mktime(&tm);
    struct timespec times[2] = { { when, 0 }, { when, 0 } };
    if (when == static_cast<time_t>(-1) || ::futimens(fd, times) != 0)
        fnd::log(fnd::LogLevel::Warning, "Failed to set attributes");
}

} // namespace

// What one central directory record says about an entry, filled by readEntryName in both walks.
// The sizes come from the header, so copyEntryData counts the inflated bytes itself.
struct ZipArchive::Entry {
    std::string relativePath; // checked, "/"-separated, without "." or empty components
    bool isDirectory = false;
    bool isEncrypted = false;
    bool hasDate = false;
    tm_unz date {};
    uint64_t declaredSize = 0;
    uint64_t packedSize = 0;
};

ZipArchive::ZipArchive() = default;

ZipArchive::~ZipArchive()
{
    UnzipCloseFile();
    if (m_zipFile) CloseZipFile2();
}

void ZipArchive::OutputErrorMessage(const std::string& message)
{
    fnd::logf(fnd::LogLevel::Error, "zip: %s", message.c_str());
    if (m_delegate) m_delegate->ErrorMessage(message);
}

// Without a delegate, existing files are replaced even in Ask mode.
bool ZipArchive::OverWrite(const std::string& path)
{
    return m_delegate ? m_delegate->OverWriteOperation(path) : true;
}

std::chrono::system_clock::time_point ZipArchive::Date1980()
{
    std::tm tm {};
    // Years count from 1900, and the zeroed month means January.
    tm.tm_year = 80;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

bool ZipArchive::UnzipOpenFile(const std::string& path)
{
    UnzipCloseFile();
    m_unzFile = unzOpen64(path.c_str());
    if (!m_unzFile) return false;
    struct stat st { };
    // The size caps the packed size that a header may claim in readEntryName. When stat fails it
    // is 0, and no cap is applied.
    m_archiveSize = ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    unz_global_info64 info {};
    if (unzGetGlobalInfo64(reader(m_unzFile), &info) == UNZ_OK)
        fnd::logf(fnd::LogLevel::Debug, "zip: %llu entries in %s", static_cast<unsigned long long>(info.number_entry),
            path.c_str());
    return true;
}

bool ZipArchive::UnzipHasEntry(const std::string& name)
{
    // The search compares names as stored in the archive and moves the current entry to the match.
    // UnzipFileTo starts from the first entry again, so a lookup before it does no harm.
    return m_unzFile && unzLocateFile(reader(m_unzFile), name.c_str(), 1) == UNZ_OK;
}

bool ZipArchive::UnzipCloseFile()
{
    if (!m_unzFile) return true;
    int rc = unzClose(reader(m_unzFile));
    // The handle is forgotten even when closing reports an error, so it is never closed twice.
    m_unzFile = nullptr;
    return rc == UNZ_OK;
}

// Reads the current entry's information and name. `ok` is false when the name is unsafe; the answer is false
// when the information could not be read at all.
bool ZipArchive::readEntryName(Entry& entry, bool& ok)
{
    // The information is read twice: the first call gives the name's length, the second fills a
    // buffer of exactly that size.
    unz_file_info64 info {};
    if (unzGetCurrentFileInfo64(reader(m_unzFile), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    std::string raw(info.size_filename, '\0');
    if (!raw.empty()
        && unzGetCurrentFileInfo64(reader(m_unzFile), &info, raw.data(), raw.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    ZipEntryName name = ZipEntryName::decode(raw);
    entry.relativePath = name.relativePath;
    entry.isDirectory = name.isDirectory;
    // Bit 0 of the general purpose flags marks an encrypted entry.
    entry.isEncrypted = info.flag & 1;
    // With a zero date field setDate is skipped, and the file keeps the time of its extraction.
    entry.hasDate = info.dosDate != 0;
    entry.date = info.tmu_date;
    entry.declaredSize = info.uncompressed_size;
    // No entry reads more packed bytes than the archive holds, whatever its header says.
    entry.packedSize = m_archiveSize ? std::min<uint64_t>(info.compressed_size, m_archiveSize) : info.compressed_size;
    // The entry is filled for an unsafe name too, so callers must look at this flag as well as at
    // the result.
    ok = name.isSafe;
    return true;
}

// The central directory is walked once before anything is written, so that an archive with an unsafe name or
// too many entries leaves the folder untouched.
bool ZipArchive::checkEntries(uint64_t& declaredSize)
{
    if (unzGoToFirstFile(reader(m_unzFile)) != UNZ_OK) {
        OutputErrorMessage("Failed");
        return false;
    }
    uint64_t count = 0;
    declaredSize = 0;
    for (;;) {
        Entry entry;
        bool safe = false;
        if (!readEntryName(entry, safe)) {
            OutputErrorMessage("Error occurs while getting file info");
            return false;
        }
        if (!safe) {
            OutputErrorMessage("Unsafe entry name");
            return false;
        }
        // The limit itself is allowed: with 100000, entry 100001 is the first refused.
        if (++count > m_limits.maxEntries) {
            OutputErrorMessage("Too many entries");
            return false;
        }
        // The declared size is tested here before anything is written; copyEntryData repeats the
        // test on the bytes that really come out.
        if (inflatesTooFar(entry, entry.declaredSize)) return false;
        declaredSize += entry.declaredSize;
        if (declaredSize > m_limits.maxTotalSize) {
            OutputErrorMessage("Archive too large when inflated");
            return false;
        }
        int rc = unzGoToNextFile(reader(m_unzFile));
        if (rc == UNZ_END_OF_LIST_OF_FILE) return true;
        if (rc != UNZ_OK) {
            OutputErrorMessage("Error occurs");
            return false;
        }
    }
}

bool ZipArchive::UnzipFileTo(const std::string& folder, Overwrite overwrite)
{
    if (!m_unzFile) {
        OutputErrorMessage("Failed");
        return false;
    }
    uint64_t declaredSize = 0;
    if (!checkEntries(declaredSize)) return false;

    std::error_code ec;
    // The error code is not looked at, because a folder that could not be made fails to resolve
    // just below.
    std::filesystem::create_directories(folder, ec);
    std::string realFolder = realPath(folder);
    if (realFolder.empty()) {
        OutputErrorMessage("Failed to write file");
        return false;
    }

    // The check left minizip at the last entry, so the second walk has to go back to the start.
    if (unzGoToFirstFile(reader(m_unzFile)) != UNZ_OK) {
        OutputErrorMessage("Failed");
        return false;
    }
    // Counts the bytes really inflated over the whole archive; extractEntry passes it on by
    // reference.
    uint64_t inflated = 0;
    for (;;) {
        Entry entry;
        bool safe = false;
        if (!readEntryName(entry, safe) || !safe) {
            OutputErrorMessage("Error occurs while getting file info");
            return false;
        }
        // Only the start of the whole path counts: ".a/b" is hidden, "a/.b" is not.
        bool hidden = !entry.relativePath.empty() && entry.relativePath.front() == '.';
        if (!(hidden && m_hiddenEntries == HiddenEntries::Skip)
            && !extractEntry(folder, realFolder, entry, overwrite, inflated))
            return false;
        int rc = unzGoToNextFile(reader(m_unzFile));
        if (rc == UNZ_END_OF_LIST_OF_FILE) return true;
        if (rc != UNZ_OK) {
            OutputErrorMessage("Error occurs");
            return false;
        }
    }
}

bool ZipArchive::extractEntry(const std::string& folder, const std::string& realFolder, const Entry& entry,
    Overwrite overwrite, uint64_t& inflated)
{
    std::string target = entry.relativePath.empty() ? folder : fnd::appendingPathComponent(folder, entry.relativePath);
    // For "a/b/c.txt" the folders are "a/b"; a folder entry needs its whole path made.
    std::string folders = entry.isDirectory ? entry.relativePath : fnd::deletingLastPathComponent(entry.relativePath);
    if (!makeFoldersInside(folder, realFolder, folders)) {
        OutputErrorMessage("Failed to write file");
        return false;
    }
    if (entry.isDirectory) return true;

    struct stat st { };
    // lstat also finds a dangling link, which has to be replaced like a file.
    bool exists = ::lstat(target.c_str(), &st) == 0;
    // A refusal keeps the existing file and counts as success, so the extraction goes on with the
    // next entry.
    if (exists && overwrite == Overwrite::Ask && !OverWrite(target)) return true;
    if (entry.isEncrypted) {
        OutputErrorMessage("Encrypted entry");
        return false;
    }
    // Opened before the old file is removed, so an entry that cannot be opened leaves that file in
    // place.
    if (unzOpenCurrentFile(reader(m_unzFile)) != UNZ_OK) {
        OutputErrorMessage("Error occurs");
        return false;
    }
    // A fresh inode: an existing hard link or symbolic link at the target is replaced, never written through.
    if (exists && !S_ISDIR(st.st_mode)) ::unlink(target.c_str());
    // O_EXCL makes the open fail if something still has this name, such as a folder, which is not
    // unlinked above.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        OutputErrorMessage("Failed to write file");
        unzCloseCurrentFile(reader(m_unzFile));
        return false;
    }
    bool ok = copyEntryData(fd, entry, inflated);
    // Set after the last write, since a later write would change the modification time again.
    if (ok && entry.hasDate) setDate(fd, entry.date);
    if (::close(fd) != 0 && ok) {
        OutputErrorMessage("Failed to write file");
        ok = false;
    }
    // The CRC is checked when the entry closes after its last byte.
    int rc = unzCloseCurrentFile(reader(m_unzFile));
    if (ok && rc != UNZ_OK) {
        OutputErrorMessage(rc == UNZ_CRCERROR ? "CRC error" : "Failed to reading zip file");
        ok = false;
    }
    // A partly written or corrupt file is removed, so a file left by this call has passed its CRC
    // check.
    if (!ok) ::unlink(target.c_str());
    return ok;
}

// True, with a message, when size is too large for the packed bytes. Under the default limits an
// entry packed to 1 MiB passes freely up to 64 MiB; at 100 MiB the quotient is exactly 1 MiB and
// still passes, and 100 bytes more are refused. Dividing avoids the overflow that multiplying the
// packed size could cause, and a ratio of 0 turns the test off before the division.
bool ZipArchive::inflatesTooFar(const Entry& entry, uint64_t size)
{
    if (size <= m_limits.ratioFreeSize || m_limits.maxEntryRatio == 0
        || size / m_limits.maxEntryRatio <= entry.packedSize)
        return false;
    OutputErrorMessage(fnd::format("Entry %s inflates to more than %llu times its packed size (%llu bytes)",
        entry.relativePath.c_str(), static_cast<unsigned long long>(m_limits.maxEntryRatio),
        static_cast<unsigned long long>(entry.packedSize)));
    return true;
}

bool ZipArchive::copyEntryData(int fd, const Entry& entry, uint64_t& inflated)
{
    // The buffer is left uninitialised, because only the bytes that minizip has filled are written
    // out.
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kChunkSize);
    uint64_t entrySize = 0;
    for (;;) {
        int n = unzReadCurrentFile(reader(m_unzFile), buffer.get(), static_cast<unsigned>(kChunkSize));
        if (n == 0) return true;
        if (n < 0) {
            OutputErrorMessage("Failed to reading zip file");
            return false;
        }
        entrySize += static_cast<uint64_t>(n);
        // Both limits are tested before the write, so the piece that crosses one never reaches the
        // disk.
        if (inflatesTooFar(entry, entrySize)) return false;
        inflated += static_cast<uint64_t>(n);
        if (inflated > m_limits.maxTotalSize) {
            OutputErrorMessage("Archive too large when inflated");
            return false;
        }
        if (!writeAll(fd, buffer.get(), static_cast<size_t>(n))) {
            OutputErrorMessage("Failed to write file");
            return false;
        }
    }
}

bool ZipArchive::CreateZipFile2(const std::string& path)
{
    // An archive still being written is finished before the new one starts.
    if (m_zipFile) CloseZipFile2();
    m_zipFile = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    return m_zipFile != nullptr;
}

bool ZipArchive::addFileToZip(const std::string& file, const std::string& newname)
{
    if (!m_zipFile) return false;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st { };
    // Only regular files are added; a folder or a pipe is refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    zip_fileinfo info {};
    std::tm tm {};
    // Zip dates start in 1980, and tm_year counts from 1900, hence 80. Older files get 1 January
    // 1980, the month staying 0 from the initialisation.
    if (localtime_r(&st.st_mtime, &tm) && tm.tm_year >= 80) {
        info.tmz_date.tm_year = static_cast<uInt>(tm.tm_year + 1900);
        info.tmz_date.tm_mon = static_cast<uInt>(tm.tm_mon);
        info.tmz_date.tm_mday = static_cast<uInt>(tm.tm_mday);
        info.tmz_date.tm_hour = static_cast<uInt>(tm.tm_hour);
        info.tmz_date.tm_min = static_cast<uInt>(tm.tm_min);
        info.tmz_date.tm_sec = static_cast<uInt>(tm.tm_sec);
    } else {
        info.tmz_date.tm_year = 1980;
        info.tmz_date.tm_mday = 1;
    }
    bool nonAscii = false;
    for (unsigned char c : newname) nonAscii |= c >= 0x80;
    // Bit 11 of the general purpose flags declares the name as UTF-8, so a non-ASCII newname must
    // be UTF-8. Plain ASCII names need no flag.
    const uLong utf8NamesFlag = 1u << 11;
    // Sizes from 0xffffffff up do not fit the 32-bit header fields, so the Zip64 form is chosen
    // before the data is written.
    bool large = static_cast<uint64_t>(st.st_size) >= 0xffffffffull;
    // Negative window bits ask zlib for raw deflate data without its own header, as zip entries
    // require.
    if (zipOpenNewFileInZip4_64(writer(m_zipFile), newname.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
            Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
            nonAscii ? utf8NamesFlag : 0, large)
        != ZIP_OK) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Zero is the end of the file; a negative count is a read error.
            ok = n == 0;
            break;
        }
        if (zipWriteInFileInZip(writer(m_zipFile), buffer.data(), static_cast<unsigned>(n)) != ZIP_OK) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    // The close comes first in the condition, so the entry is closed even after a failed read or
    // write.
    return zipCloseFileInZip(writer(m_zipFile)) == ZIP_OK && ok;
}

bool ZipArchive::CloseZipFile2()
{
    if (!m_zipFile) return false;
    // zipClose writes the central directory, without which the archive cannot be read; its result
    // therefore matters as much as those of the added files. Unlike UnzipCloseFile, this method
    // answers false when nothing is open.
    int rc = zipClose(writer(m_zipFile), nullptr);
    m_zipFile = nullptr;
    return rc == ZIP_OK;
}

} // namespace lumentra
