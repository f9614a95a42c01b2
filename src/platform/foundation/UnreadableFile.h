#pragma once
// A file that holds the user's data (the library, a book's marks, the preferences, the reading settings) and
// cannot be read is never replaced by an empty one: it is renamed aside, in its folder, to
// "NAME.unreadable-YYYYMMDD-HHMMSS", where no save reaches it, and whoever tells the user hears of it once.
#include <optional>
#include <string>
#include <vector>

namespace lumentra::fnd {

// Posted on the thread that set a file aside; user info {"path": the file's path, "keptAs": where it now is}.
inline constexpr const char* kUnreadableFileSetAsideNotification = "LumentraUnreadableFileSetAside";

// Whether the user hears of a file set aside: the app's own caches (analytics, say) are set aside quietly.
enum class SetAside { TellingTheUser, Quietly };

// Renames the file at `path` aside (never over an earlier one) and logs it; unless quietly, keeps it for
// takeFilesSetAside and posts the notification. Answers where it is now. A missing or empty file holds nothing to
// keep: nullopt, nothing done. A file that cannot be renamed stays where it is (logged); nullopt. Thread-safe.
std::optional<std::string> setAsideUnreadableFile(const std::string& path, SetAside how = SetAside::TellingTheUser);

// The new paths of the files set aside since the last call, in the order they were set aside.
std::vector<std::string> takeFilesSetAside();

} // namespace lumentra::fnd
