#pragma once
// The one-time move of the documents folder's items into the caches folder: each item that the caches folder
// lacks at the same relative path is copied there, a folder with what it holds. A link is copied as a link
// (never followed, so a link to "/" copies one link), a FIFO, socket or device is passed over, and each file
// is written under a temporary name and renamed into place, so that a copy cut short leaves no half file
// where the library would take it for a book. A failure is logged with the relative path and the move goes on.
#include <string>

namespace lumentra {

struct StorageMoveResult {
    int copied = 0;
    int skipped = 0;
    int failed = 0;
};

StorageMoveResult moveStorage(const std::string& documentsFolder, const std::string& cachesFolder);

// Copies `from` to `to` (written under a temporary name, then renamed) only while `from` is the regular file that was
// looked at: the open follows no link and never waits on a FIFO, so an item swapped for a link or a FIFO after the
// enumeration saw a file fails at once instead of copying what the link names or stalling the launch.
bool copyRegularFile(const std::string& from, const std::string& to);

} // namespace lumentra
