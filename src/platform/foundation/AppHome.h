#pragma once
// The application's home: every file the application keeps lives under it, laid out as on the device.
//   <root>/Documents/             user-visible books (file sharing)
//   <root>/Library/Caches/        books, book folders, the library file, settings files
//   <root>/Library/Preferences/   the user-defaults file
// The root is $LUMENTRA_HOME, else ~/.local/share/lumentra; tests and tools call setRoot with a folder of
// their own. Folders are created when their path is asked for.
#include <cstdint>
#include <string>

namespace lumentra::fnd {

class AppHome {
public:
    // The root in use (without a trailing "/"). Thread-safe.
    static std::string root();
    // Moves the home; the next path asked for is under the new root. The user-defaults store follows.
    static void setRoot(const std::string& path);
    // Grows by one on every setRoot, so that stores that cache a path can notice a move.
    static uint64_t generation();

    // Each path exists (created with its parents) when these return, unless the disk refuses.
    static std::string documentsPath();
    static std::string libraryPath();
    static std::string cachesPath();
    static std::string preferencesPath();
    // <root>/tmp, the process's scratch folder.
    static std::string temporaryPath();
};

} // namespace lumentra::fnd
