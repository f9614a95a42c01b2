/*
 * Turns the command line into a RunCommand, or into nothing after printing the bad argument and
 * the usage. Options are matched first; whatever matches none goes through handedOverURL(), which
 * accepts known URL schemes, a login's return and existing regular files. The first bad argument
 * ends the parsing, so a caller never gets a half-filled command.
 */
#include "RunCommand.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "foundation/Text.h"
#include "shell/push/PushPayload.h"

namespace lumentra::app {

namespace {

constexpr const char* kUsage = "usage: lumentra [PATH|URL ...] [--push JSON] [--read BOOK] [--springboard] [--pad] "
                               "[--landscape] [--scale 1|2] [--home DIR] [--snapshot F.png] [--snapshot-after S]\n";

// A login's return from the browser: "fb", the application's Facebook id, an optional suffix, "://". The
// application's delegate takes only its own id's.
bool isFacebookReturn(const std::string& lower)
{
    if (!fnd::hasPrefix(lower, "fb")) return false;
    size_t i = 2;
    while (i < lower.size() && lower[i] >= '0' && lower[i] <= '9') ++i;
    if (i == 2) return false;
    while (i < lower.size() && lower[i] >= 'a' && lower[i] <= 'z') ++i;
    return lower.compare(i, 3, "://") == 0;
}

} // namespace

std::optional<std::string> handedOverURL(const std::string& argument)
{
    // Only the tests use the lower-case copy; the argument is returned with its own case, since
    // paths and queries may depend on it.
    const std::string lower = fnd::toLower(argument);
    for (const char* scheme : { "http://", "https://", "epub://", "file:///" })
        if (fnd::hasPrefix(lower, scheme)) return argument;
    if (isFacebookReturn(lower)) return argument;
    // A leading dash never names a file, so a mistyped option is reported even if such a file
    // exists; "./-x" still reaches it.
    if (fnd::hasPrefix(argument, "-")) return std::nullopt;
    struct stat st { };
    if (stat(argument.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(argument, error);
    if (error) return std::nullopt;
    return "file://" + fnd::percentEncode(absolute.lexically_normal().string(), "/");
}

std::optional<RunCommand> parseRunCommand(int argc, char** argv)
{
    RunCommand command;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option lacking its value matches no branch below and is refused by handedOverURL()
        // for its dash, as is a second --read.
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (a == "--pad") {
            command.pad = true;
        } else if (a == "--landscape") {
            command.landscape = true;
        } else if (a == "--springboard") {
            command.springboard = true;
        } else if (a == "--snapshot-after" && hasValue) {
            const std::string v = argv[++i];
            char* end = nullptr;
            command.snapshotAfter = std::strtod(v.c_str(), &end);
            // The whole value must be a number: "2x" leaves end at the "x" and fails, as do
            // negative values and NaN.
            ok = end && *end == '\0' && command.snapshotAfter >= 0;
        } else if (a == "--scale" && hasValue) {
            const std::string v = argv[++i];
            ok = v == "1" || v == "2";
            command.scale = v == "2" ? 2 : 1;
        } else if (a == "--home" && hasValue) {
            command.home = argv[++i];
        } else if (a == "--snapshot" && hasValue) {
            command.snapshot = argv[++i];
        } else if (a == "--read" && hasValue && command.read.empty()) {
            command.read = argv[++i];
        } else if (a == "--push" && hasValue) {
            // A payload that is not a small JSON object is ignored, as the push service's would be.
            command.push = parsePushPayload(argv[++i]);
            if (!command.push)
                std::fprintf(stderr, "lumentra: the push is not a JSON object of at most 4 KiB: ignored\n");
        } else if (std::optional<std::string> url = handedOverURL(a)) {
            command.urls.push_back(*url);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "lumentra: unexpected or bad argument %s\n", a.c_str());
            std::fputs(kUsage, stderr);
            return std::nullopt;
        }
    }
    return command;
}

} // namespace lumentra::app
