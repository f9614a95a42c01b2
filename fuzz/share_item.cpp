// The offline queue's file holds items in their dictionary form, and a file on the disk may hold anything. Reading
// one answers an item, never a crash; the item describes itself and writes a dictionary that reads back with the
// same type, texts and picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/PropertyList.h"
#include "share/core/SHRItem.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto value = fnd::propertyListFromData(data, size);
    if (!value) return 0;
    SHRItem item = SHRItem::itemFromDictionary(*value);
    (void)item.description();
    fnd::Value stored = item.dictionaryRepresentation();
    SHRItem again = SHRItem::itemFromDictionary(stored);
    if (again.shareType != item.shareType || again.title != item.title || again.text != item.text
        || again.custom.has_value() != item.custom.has_value() || (again.image == nullptr) != (item.image == nullptr))
        std::abort();
    return 0;
}
