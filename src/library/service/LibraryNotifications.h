#pragma once
// The names of the notifications by which the library, its shelves and the store item screen keep each other
// up to date, on the default notification centre. Spelled as poster and observers have always spelled them.
namespace lumentra {

// A book was created from a link or a found book was added. No object. Main thread; the poster waits.
inline constexpr const char* kBookAdded = "bookAdded";
// A book has been pre-opened. The index set of its place among the top-level elements is in the user info
// under kSingleBookUpdateIndexesKey (an array of integers). Main thread; the poster waits.
inline constexpr const char* kSingleBookUpdate = "kSingleBookUpdate";
inline constexpr const char* kSingleBookUpdateIndexesKey = "indexes";
// A download started, made progress or failed, or a shelf opened the book. Object: the EMBook. Main thread.
inline constexpr const char* kBookInListUpdated = "bookInListUpdated";
// A download failed. The item id is in the user info under kBookDownloadFailedItemIdKey. Main thread.
inline constexpr const char* kBookDownloadFailed = "bookDownloadFailed";
inline constexpr const char* kBookDownloadFailedItemIdKey = "itemId";
// The list of books changed as a whole (a failed download; editing on the springboard). No object. Main thread.
inline constexpr const char* kBooksListUpdated = "booksListUpdated";
// A scan for new book files started. No object. Main thread.
inline constexpr const char* kManagerScanning = "kManagerScanning";
// The scan ended: nothing found, the found books declined, or added. No object. Main thread.
inline constexpr const char* kManagerScanningCompite = "kManagerScanningCompite";
// The table shelf changed the library (moved, deleted, added or refreshed). No object. Main thread; waits.
inline constexpr const char* kUpdateReportShelves = "kUpdateReportShelves";
// The grid shelf changed the library. No object. Main thread; the poster waits.
inline constexpr const char* kUpdateReportTable = "kUpdateReportTable";

} // namespace lumentra
