#pragma once
// The command line of lumentra:
//
//   lumentra [PATH|URL …] [--push JSON] [--read BOOK] [--springboard] [--pad] [--landscape] [--scale 1|2]
//            [--home DIR] [--snapshot F.png] [--snapshot-after S]
//
// The first PATH (an existing file, taken as its file URL) or URL (http, https, epub, file) is the launch's URL,
// whose book the launch adds without opening it; the others are handed over once the application runs, as
// another program would hand them. --push gives the push the application was started from, --read a book file
// opened at once over the shelf.
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace lumentra::app {

struct RunCommand {
    std::vector<std::string> urls;
    std::optional<fnd::Value> push;
    std::string read;
    bool pad = false;
    bool landscape = false;
    bool springboard = false;
    double scale = 1;
    double snapshotAfter = 0;
    std::optional<std::string> home;
    std::optional<std::string> snapshot;
};

// None, with the complaint and the usage on standard error, for anything it cannot take.
std::optional<RunCommand> parseRunCommand(int argc, char** argv);

// A handed-over argument as a URL: an http, https, epub or file URL as it is; an existing file's path as its
// file URL (absolute, percent-encoded); none for anything else.
std::optional<std::string> handedOverURL(const std::string& argument);

} // namespace lumentra::app
