// A small stand-in for libFuzzer's driver, so that fuzz targets build with any compiler and smoke-run in
// the test suite: every seed file is run once, then random mutations of the seeds for --seconds=N.
// Arguments: [--seconds=N] [--runs=N] seed files or folders. A crash or sanitizer report fails the run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void mutate(std::vector<uint8_t>& d, std::mt19937_64& rng)
{
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 6) {
        case 0: // flip a byte
            if (!d.empty()) d[rng() % d.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1: // random byte
            if (!d.empty()) d[rng() % d.size()] = static_cast<uint8_t>(rng());
            break;
        case 2: // insert
            d.insert(
                d.begin() + static_cast<long>(d.empty() ? 0 : rng() % (d.size() + 1)), static_cast<uint8_t>(rng()));
            break;
        case 3: // erase a span
            if (!d.empty()) {
                size_t at = rng() % d.size();
                size_t n = std::min<size_t>(d.size() - at, 1 + rng() % 16);
                d.erase(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + n));
            }
            break;
        case 4: // duplicate a span
            if (!d.empty() && d.size() < (1u << 20)) {
                size_t at = rng() % d.size();
                size_t n = std::min<size_t>(d.size() - at, 1 + rng() % 64);
                std::vector<uint8_t> span(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + n));
                d.insert(d.begin() + static_cast<long>(rng() % (d.size() + 1)), span.begin(), span.end());
            }
            break;
        default: // truncate
            if (!d.empty()) d.resize(rng() % d.size());
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 5;
    long runs = -1;
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--seconds=", 0) == 0) {
            seconds = std::atof(a.c_str() + 10);
        } else if (a.rfind("--runs=", 0) == 0) {
            runs = std::atol(a.c_str() + 7);
        } else if (std::filesystem::is_directory(a)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::recursive_directory_iterator(a))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) seeds.push_back(readAll(f));
        } else if (std::filesystem::is_regular_file(a)) {
            seeds.push_back(readAll(a));
        }
    }
    if (seeds.empty()) seeds.emplace_back();
    for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());

    std::mt19937_64 rng(0x5eed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long done = 0;
    while ((runs < 0 || done < runs) && std::chrono::steady_clock::now() < end) {
        std::vector<uint8_t> d = seeds[rng() % seeds.size()];
        mutate(d, rng);
        LLVMFuzzerTestOneInput(d.data(), d.size());
        ++done;
    }
    std::printf("fuzz: %zu seeds, %ld mutated runs, no crash\n", seeds.size(), done);
    return 0;
}
