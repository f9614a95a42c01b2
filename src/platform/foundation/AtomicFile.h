#pragma once
// Whole-file writes that never leave a torn file behind: the bytes go to a temporary file in the same folder,
// which is flushed to disk and renamed over the target; then the folder itself is flushed so that the rename
// survives a power cut. A reader sees the old content or the new one, never a mix, and a failed write leaves
// the old file untouched and no temporary file behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumentra::fnd {

// Who may read a file written: `Shared`, mode 0644 (less the umask) for a new file, and a replaced file keeps its
// mode; `Private` (a file that may hold a secret or what the user wrote), 0600 from the moment the file is made,
// and a replaced file's mode narrowed to the owner's part.
enum class FileAccess : uint8_t { Shared, Private };

// True when `path` now holds exactly `bytes`, with the mode `access` gives. Thread-safe; two writers of one path
// leave one of the two contents, whole.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, FileAccess access = FileAccess::Shared);
bool writeFileAtomically(const std::string& path, std::string_view bytes, FileAccess access = FileAccess::Shared);
bool writeFileAtomically(
    const std::string& path, const std::vector<uint8_t>& bytes, FileAccess access = FileAccess::Shared);

// Removes from `folder` (not below it) the temporary files that writes of another process left: ".NAME.PID.N.tmp"
// with a PID other than this process's, left by a process killed while it saved. Call at start-up, before any
// other process may write there. Answers how many it removed.
size_t removeLeftoverTemporaryFiles(const std::string& folder);

// Whether files written are flushed to disk: atomic writes and FileManager::flushFileSystemHolding. On by
// default. A run whose files are all removed when it ends (lumentra-tool without a home of its own) turns it
// off: readers still see whole files only, and no run waits for the disk, nor makes the whole file system wait,
// for files that cannot outlive it. Process-wide.
void setFlushesToDisk(bool flushes);
bool flushesToDisk();

// Fault injection for tests. The system calls of atomic writes (open, write, fsync, rename, opening and
// flushing the folder) are counted from the moment a fault is armed; the call numbered `callNumber` (1-based)
// fails as `kind` says. `Interrupt` fails that call once with EINTR, `ShortWrite` makes that write (and every
// later one) move at most 7 bytes; both must not change the outcome. `Fail` fails it with EIO. The fault is
// process-wide and stays armed until cleared with callNumber 0.
enum class AtomicWriteFault : uint8_t { Fail, Interrupt, ShortWrite };
void setAtomicWriteFaultForTesting(int callNumber, AtomicWriteFault kind = AtomicWriteFault::Fail);
// How many system calls the atomic writes made since the fault was last armed or cleared.
int atomicWriteCallCountForTesting();

} // namespace lumentra::fnd
