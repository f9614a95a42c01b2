// lumentra-tool-draw: lumentra-tool's commands that draw (`render`, `inspect --cover`) in a process of their own,
// run by lumentra-tool with its arguments (`lumentra-tool-draw render BOOK ...`); Cairo and the X libraries under
// it are loaded here only, so that the commands that only lay books out start without them.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "Commands.h"
#include "ToolMemory.h"
#include "foundation/BackgroundWork.h"
#include "foundation/RunLoop.h"

using namespace lumentra::tool;

namespace {

int run(int argc, char** argv)
{
    const std::string command = argc < 2 ? "" : argv[1];
    const Arguments arguments(argv + std::min(argc, 2), argv + argc);
    try {
        if (command == "render") return render(arguments);
        if (command == "inspect") return inspectCover(arguments);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumentra-tool: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: lumentra-tool render|inspect --cover ... (see lumentra-tool --help)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // As lumentra-tool's own.
    lumentra::tool::settleToolMemory();
    lumentra::fnd::RunLoop::setMainThread();
    const int status = run(argc, argv);
    // What the command left running in the background ends before the process tears down what it uses.
    lumentra::fnd::BackgroundWork::finish();
    return status;
}
