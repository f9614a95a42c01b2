// The JPEG loop of a tweet's picture on one photograph: decodes the photograph once, then times the loop (0.9,
// 0.8, ... until under 700,001 bytes) and prints JSON: the qualities tried, the last size and the best of three
// runs in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "graphics/Image.h"
#include "share/services/SHRTwitter.h"

using namespace lumentra;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_twitter_jpeg PHOTOGRAPH\n");
        return 2;
    }
    gfx::ImageRef photo = gfx::Image::contentsOfFile(argv[1]);
    if (!photo) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    double best = 1e9;
    std::vector<int> qualities;
    size_t bytes = 0;
    for (int run = 0; run < 3; ++run) {
        qualities.clear();
        const auto start = std::chrono::steady_clock::now();
        bytes = SHRTwitter::pictureForUpload(*photo, &qualities).size();
        best = std::min(
            best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("{\"qualities\": [");
    for (size_t i = 0; i < qualities.size(); ++i) std::printf("%s%d", i ? ", " : "", qualities[i] * 10);
    std::printf("], \"bytes\": %zu, \"ms\": %.1f}\n", bytes, best);
    return 0;
}
