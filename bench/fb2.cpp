// Converts FB2 books as a first open does (conversion into a fresh book folder, then the read of the converted
// folder), each the given number of times in a fresh app home, and prints the best time of each:
//   bench_fb2 RUNS BOOK...   →   "<file name> <seconds>" lines
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "engine/fb2/fb2BookCache.h"
#include "foundation/AppHome.h"
#include "foundation/Log.h"

namespace fs = std::filesystem;
using namespace lumentra;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_fb2 RUNS BOOK...\n");
        return 2;
    }
    fnd::setLogLevel(fnd::LogLevel::Off);
    const int runs = std::max(1, std::atoi(argv[1]));
    char pattern[] = "/tmp/bench_fb2.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string home = pattern;
    fnd::AppHome::setRoot(home);
    fs::create_directories(fnd::AppHome::cachesPath());
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const fs::path book(argv[i]);
        const std::string name = book.filename().string();
        fs::copy_file(book, fs::path(fnd::AppHome::cachesPath()) / name, fs::copy_options::overwrite_existing);
        double best = 1e300;
        for (int run = 0; run < runs; ++run) {
            auto record = EMBook::initWithFilePath(name);
            fs::remove_all(record->bookFolder());
            fs::create_directories(record->bookFolder());
            const auto start = std::chrono::steady_clock::now();
            try {
                fb2BookCache(record).load();
            } catch (const InvalidBookException& e) {
                std::fprintf(stderr, "%s: %s\n", name.c_str(), e.reason().c_str());
                status = 1;
                break;
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("%s %.4f\n", name.c_str(), best);
    }
    fs::remove_all(home);
    return status;
}
