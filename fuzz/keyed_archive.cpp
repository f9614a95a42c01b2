// Keyed archives come from files other runs (or other programs) left in the caches: reading one answers a graph or
// nothing, never a crash or a hang, and whatever is read archives again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

using namespace lumentra::fnd;

namespace {

// A class of the program's own, so that objects read through a factory are reached too.
class FuzzNode : public Coding {
public:
    std::string className() const override { return "FuzzNode"; }
    void encodeWithCoder(KeyedArchiver& coder) const override
    {
        coder.encodeObject(name, "name");
        coder.encodeInt32(count, "count");
        coder.encodeObject(child ? Value::object(child) : Value(), "child");
    }
    Value name;
    int32_t count = 0;
    std::shared_ptr<FuzzNode> child;
};

bool registered = [] {
    KeyedUnarchiver::registerClass("FuzzNode", [](KeyedUnarchiver& coder) -> std::shared_ptr<Coding> {
        auto node = std::make_shared<FuzzNode>();
        node->name = coder.decodeObjectOfType("name", ValueType::String);
        node->count = coder.decodeInt32("count");
        if (coder.containsValueForKey("child")) node->child = coder.decodeObjectOfClass<FuzzNode>("child");
        return node;
    });
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<Value> root = KeyedUnarchiver::unarchiveObjectWithData(Data(data, data + size));
    if (!root) return 0;
    std::optional<Data> again = KeyedArchiver::archivedDataWithRootObject(*root);
    if (!again || !KeyedUnarchiver::unarchiveObjectWithData(*again)) std::abort();
    return 0;
}
