#pragma once
// A scratch folder for a fuzz target that needs files: made once per process under the temporary folder, and
// gone when the process ends, however it ends. A crash, a sanitizer report or libFuzzer's own exit skips exit
// handlers, so a small watcher process made with the folder waits for this process to end (its end of a pipe
// closes with the process) and then removes the folder. The watcher only waits and runs rm: after a fork in a
// process with threads nothing else is safe.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace lumentra::fuzz {

inline void removeWhenProcessEnds(const std::string& folder)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    const char* const arguments[] = { "rm", "-rf", folder.c_str(), nullptr };
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        // Ctrl-C reaches the whole process group; the watcher outlives it to clean up.
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGTERM, SIG_IGN);
        ::signal(SIGHUP, SIG_IGN);
        ::close(ends[1]);
        char byte;
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) { }
        ::execv("/bin/rm", const_cast<char* const*>(arguments));
        ::_exit(0);
    }
    ::close(ends[0]);
    // The write end stays open, unseen by programs this process starts (close-on-exec), until the process ends.
    if (watcher < 0) ::close(ends[1]);
}

// "<temporary folder>/lumentra-fuzz-NAME-XXXXXX", made on first use; never null.
inline const std::string& scratchFolder(const char* name)
{
    static const std::string* folder = [name] {
        std::string pattern
            = (std::filesystem::temp_directory_path() / ("lumentra-fuzz-" + std::string(name))).string() + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        removeWhenProcessEnds(pattern);
        // An ordinary exit need not wait for the watcher.
        auto* made = new std::string(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(""), ignored);
        });
        return made;
    }();
    return *folder;
}

} // namespace lumentra::fuzz
