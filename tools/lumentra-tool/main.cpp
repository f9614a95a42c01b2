// lumentra-tool: looks into books and the engine's work from the command line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "Commands.h"
#include "Companion.h"
#include "ToolMemory.h"
#include "foundation/BackgroundWork.h"
#include "foundation/RunLoop.h"

using namespace lumentra::tool;

namespace {

// One row of the command table. Rows may share a name; `option` then decides between them.
struct Command {
    const char* name;
    // An option that picks this entry among those of the same name; "" for the name's default entry.
    const char* option;
    // A plain function pointer, so a lambda used in the table must not capture anything.
    int (*run)(const Arguments& arguments);
    const char* usage;
};

// Add a command, or another form of one, as one row.
const Command kCommands[] = {
    { "inspect", "--css", inspectCss, "inspect --css SHEET        the rules of a style-sheet file as JSON" },
    { "inspect", "--text", inspectText,
        "inspect BOOK --text [--scale S] [--pad] [--page WxH] [--home DIR]  chapters with text and styled runs" },
    { "inspect", "--cover",
        [](const Arguments& arguments) { return runCompanion("lumentra-tool-draw", "inspect", arguments); },
        "inspect BOOK --cover PNG [--scale 1|2] [--tablet] [--home DIR]  with the framed cover as a PNG" },
    { "inspect", "", inspectBook, "inspect BOOK [--home DIR]  a book opened as the library opens it, as JSON" },
    { "paginate", "", paginate,
        "paginate BOOK [--page-size WxH] [--font-size N] [--hyphenation on|off] [--double-page] [--chapter I] "
        "[--home DIR]  the book paginated, as JSON" },
    { "search", "", search,
        "search BOOK --text S [--chapter I] [--offset N] [--limit L] [--continue] [--home DIR]  the book searched, "
        "as JSON" },
    { "render", "",
        [](const Arguments& arguments) { return runCompanion("lumentra-tool-draw", "render", arguments); },
        "render BOOK --chapter N --page-size WxH --out DIR [...]  a chapter as PNG pages" },
    { "screen", "",
        [](const Arguments& arguments) { return runCompanion("lumentra-tool-screen", "screen", arguments); },
        "screen BOOK --out F.png [--pad] [--landscape] [--scale 1|2] [--page N] [--hud on|off] [--select S,L] "
        "[--loupe X,Y] [--search S,L] [--home DIR]  "
        "the book as the reading screen shows it, as a PNG" },
};

// The stream also decides the status: help that was asked for goes to stdout with 0, usage shown
// after a mistake goes to stderr with 2.
int usage(FILE* out)
{
    std::fprintf(out, "usage: lumentra-tool COMMAND [ARGUMENTS]\n");
    for (const Command& command : kCommands) std::fprintf(out, "  lumentra-tool %s\n", command.usage);
    return out == stdout ? 0 : 2;
}

// An option row wins as soon as its option is found anywhere among the arguments; the default row
// is only remembered, so its place in the table doesn't matter. Between two matching options the
// earlier row wins: `inspect BOOK --cover F --text` runs the --text form. Null means that no row
// has the name, or that its rows all need an option that was not given.
const Command* find(const std::string& name, const Arguments& arguments)
{
    const Command* fallback = nullptr;
    for (const Command& command : kCommands) {
        if (name != command.name) continue;
        if (!*command.option)
            fallback = &command;
        else if (std::find(arguments.begin(), arguments.end(), command.option) != arguments.end())
            return &command;
    }
    return fallback;
}

int run(int argc, char** argv)
{
    if (argc < 2) return usage(stderr);
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") return usage(stdout);
    // Only the command name is taken off. The option that picked the row stays in, so the
    // command's own parser has to accept it.
    const Arguments arguments(argv + 2, argv + argc);
    const Command* command = find(name, arguments);
    if (!command) {
        std::fprintf(stderr, "lumentra-tool: unknown command or form: %s\n", name.c_str());
        return usage(stderr);
    }
    try {
        // Exceptions end here as status 1, so main still gets to finish the background work.
        return command->run(arguments);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumentra-tool: %s\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    settleToolMemory();
    lumentra::fnd::RunLoop::setMainThread();
    // Kept in a variable because the background work has to end between the command and the
    // return.
    const int status = run(argc, argv);
    // What a command left running in the background ends before the process tears down what it uses.
    lumentra::fnd::BackgroundWork::finish();
    return status;
}
