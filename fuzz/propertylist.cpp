// Property lists come from outside: the store catalog, settings files and archives written by other programs.
// Parsing answers a value or nothing, never a crash, and whatever parses can be written out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/KeyedArchive.h"
#include "foundation/PropertyList.h"

using namespace lumentra::fnd;

namespace {

// An input of at most 64 KiB that shares nothing expands to fewer values than it has bytes; one that shares reads
// up to this many, so that writing it back stays quick.
constexpr uint64_t kFuzzValueBudget = 1 << 18;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PropertyListFormat format = PropertyListFormat::XML;
    auto value = propertyListFromData(data, size, &format, kFuzzValueBudget);
    unarchiveColor(Data(data, data + size));
    if (!value) return 0;
    for (auto out : { PropertyListFormat::XML, PropertyListFormat::Binary }) {
        auto bytes = dataFromPropertyList(*value, out);
        // Dates beyond the file's range are the one thing that may not write back.
        if (bytes && !propertyListFromData(*bytes)) std::abort();
    }
    return 0;
}
