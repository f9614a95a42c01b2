// Stores "username" of "SHREvernote" and reads it back `reads` times through the share credentials, as the share
// sheet does on the main thread; prints the store in use and the median read in milliseconds.
//   bench_keychain [reads]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "share/core/SHRCredentials.h"
#include "system/Keychain.h"

using namespace lumentra;

int main(int argc, char** argv)
{
    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    if (!SHRCredentials::setAuthValue("bench-reader", "username", "SHREvernote")) {
        std::fprintf(stderr, "bench_keychain: the login could not be stored\n");
        return 1;
    }
    std::vector<double> milliseconds;
    for (int i = 0; i < reads; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto value = SHRCredentials::getAuthValueForKey("username", "SHREvernote");
        const auto end = std::chrono::steady_clock::now();
        if (value != "bench-reader") {
            std::fprintf(stderr, "bench_keychain: read back something else\n");
            return 1;
        }
        milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::nth_element(milliseconds.begin(), milliseconds.begin() + reads / 2, milliseconds.end());
    std::printf("%s %.3f\n", sys::Keychain::store() == sys::Keychain::Store::SecretService ? "secret-service" : "file",
        milliseconds[reads / 2]);
    return 0;
}
