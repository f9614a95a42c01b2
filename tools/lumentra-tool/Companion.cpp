/*
 * Swaps the running process for a program in the same folder, found through the link to the
 * running executable, so that neither PATH nor the working directory matters; a successful execv
 * never returns.
 */
#include "Companion.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace lumentra::tool {

int runCompanion(const char* program, const char* command, const Arguments& arguments)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(
            stderr, "lumentra-tool: %s: cannot find lumentra-tool's folder: %s\n", command, std::strerror(errno));
        return 1;
    }
    // readlink adds no terminating NUL, so the length bounds the path.
    std::string path(self, size_t(length));
    path.erase(path.rfind('/') + 1);
    path += program;

    std::vector<char*> argv;
    argv.push_back(path.data());
    argv.push_back(const_cast<char*>(command));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // execv discards this process's memory, including any output still buffered.
    std::fflush(nullptr);
    ::execv(path.c_str(), argv.data());
    std::fprintf(stderr, "lumentra-tool: %s: cannot run %s: %s\n", command, path.c_str(), std::strerror(errno));
    return 1;
}

} // namespace lumentra::tool
