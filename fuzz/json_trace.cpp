// Server replies read with the trace reader, as an object and as a fragment. What reads is written back and reads
// as the same values; a failure always leaves a trace.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/json/trace/TRJsonParser.h"
#include "util/json/trace/TRJsonWriter.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TRJsonParser parser;
    std::optional<fnd::Value> object = parser.objectWithString(text);
    if (!object && parser.errorTrace().empty()) std::abort();
    std::optional<fnd::Value> fragment = parser.fragmentWithString(text);
    if (!fragment && parser.errorTrace().empty()) std::abort();
    if (object && (!fragment || *fragment != *object)) std::abort();
    if (!fragment) return 0;

    TRJsonWriter writer;
    std::optional<std::string> written = writer.stringWithFragment(*fragment);
    if (!written) std::abort();
    std::optional<fnd::Value> reread = parser.fragmentWithString(*written);
    if (!reread || *reread != *fragment) std::abort();
    return 0;
}
