// Server replies read with the yajl facility. The text is read whole and in two chunks (split where its first
// byte says), which must agree; a complete document is written back and reads as the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/Exception.h"
#include "util/json/yajl/YAJL.h"
#include "util/json/yajl/YAJLDocument.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    unsigned options = data[0] & 7;
    const uint8_t* text = data + 1;
    size_t length = size - 1;

    YAJLDocument whole(options);
    std::optional<fnd::Error> error;
    YAJLParserStatus status = whole.parse(text, length, &error);

    size_t split = length ? data[0] % (length + 1) : 0;
    YAJLDocument chunked(options);
    chunked.parse(text, split, nullptr);
    YAJLParserStatus chunkedStatus = chunked.parse(text + split, length - split, nullptr);
    if (status != ParserStatusError && (chunkedStatus != status || chunked.root() != whole.root())) std::abort();

    if (status != ParserStatusOK || whole.root().isNull()) return 0;
    std::string written;
    try {
        written = yajl_JSONString(whole.root());
    } catch (const fnd::Exception&) {
        return 0; // deeper than the generator goes
    }
    std::optional<fnd::Error> again;
    std::optional<fnd::Value> reread
        = yajl_JSONWithOptions(fnd::Value(written), options & ~ParseStrictIntegers, &again);
    if (again || !reread || *reread != whole.root()) std::abort();
    return 0;
}
