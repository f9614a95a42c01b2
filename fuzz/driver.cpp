// A small stand-in for libFuzzer's driver, so that fuzz targets build with any compiler and smoke-run in
// the test suite: every seed file is run once, then random mutations of the seeds for --seconds=N.
// Arguments: [--seconds=N] [--runs=N] [--artifacts=DIR] seed files or folders. A crash or sanitizer report fails
// the run; the input that caused it is written first, as DIR/crash-<hash> (DIR is the current folder unless
// given), and its name printed, so that it can be replayed and kept as a test input.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Present when a sanitizer is linked in: called when it has reported an error, before the process ends.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

// UBSan as GCC builds it keeps a runtime apart from ASan's and ends the process without calling the death callback
// set there: an abort instead lets the SIGABRT handler below keep the input. UBSAN_OPTIONS still has the last word.
extern "C" const char* __ubsan_default_options()
{
    return "abort_on_error=1";
}

namespace {

// The input being run, for the crash handlers; what they use must be safe in a signal handler.
const uint8_t* volatile g_input = nullptr;
volatile size_t g_inputSize = 0;
char g_artifactFolder[4096] = ".";
volatile sig_atomic_t g_written = 0;

void say(const char* text)
{
    for (size_t left = std::strlen(text); left > 0;) {
        ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= size_t(n);
    }
}

// Writes the input being run to the artifact folder and prints its name; once, from any crash path.
void writeCrashingInput()
{
    if (g_written || !g_input) return;
    g_written = 1;
    const uint8_t* data = g_input;
    const size_t size = g_inputSize;
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    char path[sizeof g_artifactFolder + 32];
    size_t at = 0;
    for (const char* c = g_artifactFolder; *c && at < sizeof g_artifactFolder; ++c) path[at++] = *c;
    for (const char* c = "/crash-"; *c; ++c) path[at++] = *c;
    for (int shift = 60; shift >= 0; shift -= 4) path[at++] = "0123456789abcdef"[(hash >> shift) & 15];
    path[at] = 0;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        say("fuzz: the crashing input could not be written\n");
        return;
    }
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
    say("fuzz: crashing input written to ");
    say(path);
    say("\n");
}

void onCrashSignal(int signal)
{
    writeCrashingInput();
    // The handler was installed for one delivery: the default action ends the process now.
    raise(signal);
}

// Signals a sanitizer handles itself end in its death callback; the others come here.
void installCrashHandlers()
{
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(writeCrashingInput);
    for (int signal : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT }) {
        struct sigaction current { };
        sigaction(signal, nullptr, &current);
        if (current.sa_handler != SIG_DFL) continue;
        struct sigaction handler { };
        handler.sa_handler = onCrashSignal;
        handler.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&handler.sa_mask);
        sigaction(signal, &handler, nullptr);
    }
}

void run(const std::vector<uint8_t>& input)
{
    g_input = input.data();
    g_inputSize = input.size();
    LLVMFuzzerTestOneInput(input.data(), input.size());
    g_input = nullptr;
}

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
        } else if (a.rfind("--artifacts=", 0) == 0) {
            std::snprintf(g_artifactFolder, sizeof g_artifactFolder, "%s", a.c_str() + 12);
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
    installCrashHandlers();
    for (const auto& s : seeds) run(s);

    std::mt19937_64 rng(0x5eed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long done = 0;
    while ((runs < 0 || done < runs) && std::chrono::steady_clock::now() < end) {
        std::vector<uint8_t> d = seeds[rng() % seeds.size()];
        mutate(d, rng);
        run(d);
        ++done;
    }
    std::printf("fuzz: %zu seeds, %ld mutated runs, no crash\n", seeds.size(), done);
    return 0;
}
