// A fuzz target that crashes on purpose, in the ways real targets do, to check what the fuzz driver leaves behind.
// The input's first word says how.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// Kept out of the optimiser's sight, so that the faults below happen at run time.
volatile int g_sink = 0;
int* volatile g_nowhere = nullptr;
// How far past the end the overflow reads: a constant would let the compiler see the fault and refuse to build.
volatile size_t g_pastTheEnd = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.starts_with("abort")) std::abort();
    if (input.starts_with("throw")) throw std::runtime_error("escaped the target");
    if (input.starts_with("null")) *g_nowhere = 1;
    if (input.starts_with("overflow")) {
        std::vector<char> bytes(input.begin(), input.end());
        g_sink = bytes.data()[bytes.size() + g_pastTheEnd];
    }
    return 0;
}
