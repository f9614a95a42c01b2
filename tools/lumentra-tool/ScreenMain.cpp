// lumentra-tool-screen: lumentra-tool's `screen` command in a process of its own, run by lumentra-tool with its
// arguments (`lumentra-tool-screen screen BOOK ...`); the reading surface and the GL driver are loaded here only.
#include <cstdio>
#include <exception>
#include <string>

#include "Commands.h"
#include "foundation/BackgroundWork.h"
#include "foundation/RunLoop.h"

using namespace lumentra::tool;

namespace {

int run(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) != "screen") {
        std::fprintf(stderr, "usage: lumentra-tool screen BOOK --out F.png [...] (see lumentra-tool --help)\n");
        return 2;
    }
    try {
        return screen(Arguments(argv + 2, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumentra-tool: %s\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    lumentra::fnd::RunLoop::setMainThread();
    const int status = run(argc, argv);
    // What the command left running in the background ends before the process tears down what it uses.
    lumentra::fnd::BackgroundWork::finish();
    return status;
}
