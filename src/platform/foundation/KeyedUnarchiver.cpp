/*
 * Rebuilds a graph of Values from the "$objects" list of a keyed archive, starting at the root
 * reference. rootOf checks the outer layout, object() resolves an index and remembers the result,
 * and readObject hands a dictionary entry to a registered factory or to readCollection. A factory
 * calls the decode methods, which read the entry on top of m_open and may recurse into object().
 * Factories have to be registered before an archive that needs them is read. Any failure sets
 * m_failed, which stops further reading and makes the root nullopt, so callers in between may pass
 * on null Values without reporting an error.
 */
#include "foundation/KeyedUnarchiver.h"

#include <limits>
#include <mutex>

#include "foundation/PlistNode.h"
#include "foundation/PropertyList.h"

namespace lumentra::fnd {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, KeyedUnarchiver::Factory> factories;
};

Registry& registry()
{
    // Never deleted, so registered factories remain usable while other static objects are being
    // destroyed at exit.
    static Registry* shared = new Registry();
    return *shared;
}

std::optional<KeyedUnarchiver::Factory> factoryFor(const std::string& className)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.factories.find(className);
    if (found == r.factories.end()) return std::nullopt;
    // The factory is returned as a copy so that it runs after the lock is released. A factory that
    // decodes a nested object comes back here, and locking the same std::mutex twice on one thread
    // is not allowed.
    return found->second;
}

bool isOneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names)
        if (name == candidate) return true;
    return false;
}

} // namespace

void KeyedUnarchiver::registerClass(const std::string& className, Factory factory)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.factories[className] = std::move(factory);
}

KeyedUnarchiver::KeyedUnarchiver(Array objects)
    : m_objects(std::move(objects))
{
}

std::optional<Value> KeyedUnarchiver::unarchiveObjectWithData(const Data& bytes)
{
    std::optional<Value> archive = propertyListFromData(bytes);
    return archive ? rootOf(*archive) : std::nullopt;
}

std::optional<Value> KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path)
{
    std::optional<Value> archive = readPropertyListFile(path);
    return archive ? rootOf(*archive) : std::nullopt;
}

std::optional<Value> KeyedUnarchiver::rootOf(const Value& archive)
{
    if (!archive.isDictionary() || archive.get("$archiver").asString() != "NSKeyedArchiver") return std::nullopt;
    const Value* objects = archive.find("$objects");
    const Value* top = archive.find("$top");
    if (!objects || !objects->isArray() || !top || !top->isDictionary()) return std::nullopt;
    KeyedUnarchiver reader(objects->asArray());
    std::optional<int64_t> root = reader.referenceIndex(top->find("root"));
    // Index 0 is "$null", so a root that refers to it counts as no object.
    if (!root || *root == 0) return std::nullopt;
    Value result = reader.object(*root);
    // m_failed is checked as well as the result, because a failure deep in the graph may have been
    // ignored by the factory that met it.
    if (reader.m_failed || result.isNull()) return std::nullopt;
    return result;
}

// Accepts only a one-key "CF$UID" dictionary with an index inside m_objects: with 4 entries 0 to 3
// pass, while -1 and 4 fail the archive. A null pointer fails too, so a caller for whom a missing
// key is fine has to test for it first. The sign is checked before the cast, which would turn a
// negative index into a huge one.
std::optional<int64_t> KeyedUnarchiver::referenceIndex(const Value* reference)
{
    const Value* index
        = reference && reference->isDictionary() && reference->count() == 1 ? reference->find("CF$UID") : nullptr;
    if (!index || !index->isIntegerNumber() || index->asInt() < 0
        || static_cast<uint64_t>(index->asInt()) >= m_objects.size()) {
        m_failed = true;
        return std::nullopt;
    }
    return index->asInt();
}

Value KeyedUnarchiver::object(int64_t index)
{
    if (index == 0 || m_failed) return Value();
    // Two references to one index give the same result, so an object shared in the archive is made
    // by its factory only once.
    if (auto known = m_read.find(index); known != m_read.end()) return known->second;
    // An object met again while it is still being read contains itself.
    if (m_reading.count(index) || m_reading.size() >= static_cast<size_t>(detail::kMaxPlistNesting)) {
        m_failed = true;
        return Value();
    }
    // m_reading holds just the path from the root to here, so its size is the nesting depth. If 1
    // holds 2 and 2 refers to 1, the set is {1, 2} when 1 comes up again and the archive fails. An
    // object that is merely shared has left the set and is found in m_read.
    m_reading.insert(index);
    Value result = readObject(m_objects[static_cast<size_t>(index)]);
    m_reading.erase(index);
    if (m_failed) return Value();
    m_read[index] = result;
    return result;
}

// Plain values stand for themselves; any other kind has to be a dictionary naming its class. A
// bare array or date directly in "$objects" fails.
Value KeyedUnarchiver::readObject(const Value& entry)
{
    switch (entry.type()) {
    case ValueType::String:
    case ValueType::Number:
    case ValueType::Bool:
    case ValueType::Data:
        return entry;
    case ValueType::Dictionary:
        break;
    default:
        m_failed = true;
        return Value();
    }
    std::optional<int64_t> classIndex = referenceIndex(entry.find("$class"));
    if (!classIndex) return Value();
    const Value& cls = m_objects[static_cast<size_t>(*classIndex)];
    const Value* name = cls.find("$classname");
    if (!name || !name->isString()) {
        m_failed = true;
        return Value();
    }
    const std::string& className = name->asString();
    // Registered names are tried first, so a factory registered as "NSArray" would take the place
    // of the built-in reading.
    if (std::optional<Factory> factory = factoryFor(className)) {
        // The pointer stays valid through nested reads because m_objects does not change after
        // construction. Popping it gives the enclosing object its own keys back.
        m_open.push_back(&entry);
        std::shared_ptr<Coding> made = (*factory)(*this);
        m_open.pop_back();
        if (!made) m_failed = true;
        if (m_failed) return Value();
        return Value::object(std::move(made));
    }
    return readCollection(className, entry);
}

Value KeyedUnarchiver::readCollection(const std::string& className, const Value& entry)
{
    m_open.push_back(&entry);
    Value result;
    if (className == "NSDate") {
        const Value* time = entry.find("NS.time");
        if (time && time->isNumber())
            result = Value::date(time->asDouble());
        else
            m_failed = true;
    } else if (isOneOf(className, { "NSArray", "NSMutableArray" })) {
        const Value* items = entry.find("NS.objects");
        Array array;
        if (!items || !items->isArray()) m_failed = true;
        // The test of m_failed comes first, so a missing "NS.objects" is never dereferenced, and
        // the loop ends at the first bad item.
        for (size_t i = 0; !m_failed && i < items->count(); ++i) {
            std::optional<int64_t> index = referenceIndex(&items->at(i));
            Value item = index ? object(*index) : Value();
            if (item.isNull()) m_failed = true; // an array holds no nil
            array.push_back(std::move(item));
        }
        result = Value::array(std::move(array));
    } else if (isOneOf(className, { "NSDictionary", "NSMutableDictionary" })) {
        const Value* keys = entry.find("NS.keys");
        const Value* items = entry.find("NS.objects");
        Dictionary dictionary;
        if (!keys || !items || !keys->isArray() || !items->isArray() || keys->count() != items->count())
            m_failed = true;
        // Key i belongs to object i, which is why unequal counts were refused above: keys [2, 4]
        // with objects [3, 5] pair 2 with 3 and 4 with 5. Keys must be strings, and a repeated key
        // keeps its last item.
        for (size_t i = 0; !m_failed && i < keys->count(); ++i) {
            std::optional<int64_t> keyIndex = referenceIndex(&keys->at(i));
            std::optional<int64_t> itemIndex = referenceIndex(&items->at(i));
            Value key = keyIndex ? object(*keyIndex) : Value();
            Value item = itemIndex ? object(*itemIndex) : Value();
            if (!key.isString() || item.isNull())
                m_failed = true;
            else
                dictionary[key.asString()] = std::move(item);
        }
        result = Value::dictionary(std::move(dictionary));
    } else if (isOneOf(className, { "NSString", "NSMutableString" })) {
        // KeyedArchiver writes strings and data as bare entries; this wrapped form, like
        // "NS.bytes" below, is accepted from other writers.
        const Value* text = entry.find("NS.string");
        if (text && text->isString())
            result = *text;
        else
            m_failed = true;
    } else if (isOneOf(className, { "NSData", "NSMutableData" })) {
        const Value* bytes = entry.find("NS.bytes");
        if (bytes && bytes->isData())
            result = *bytes;
        else
            m_failed = true;
    } else {
        m_failed = true; // nobody knows how to make it
    }
    m_open.pop_back();
    return m_failed ? Value() : result;
}

// Tells an absent key from one holding 0, false or "$null", which the decode methods answer alike.
bool KeyedUnarchiver::containsValueForKey(const std::string& key) const
{
    return !m_open.empty() && m_open.back()->find(key) != nullptr;
}

Value KeyedUnarchiver::decodeObject(const std::string& key)
{
    if (m_open.empty() || m_failed) return Value();
    const Value* reference = m_open.back()->find(key);
    // An absent key is no failure, but a key holding something other than a reference is one, as
    // referenceIndex decides.
    if (!reference) return Value();
    std::optional<int64_t> index = referenceIndex(reference);
    return index ? object(*index) : Value();
}

Value KeyedUnarchiver::decodeObjectOfType(const std::string& key, ValueType type)
{
    Value object = decodeObject(key);
    // Null passes whatever the type asked for, so callers that need the object must test for it.
    if (object.isNull() || object.type() == type) return object;
    m_failed = true;
    return Value();
}

// Null means either an absent key or a failure. Callers turn both into 0 or false, and failed()
// tells them apart.
const Value* KeyedUnarchiver::scalar(const std::string& key)
{
    if (m_open.empty() || m_failed) return nullptr;
    const Value* value = m_open.back()->find(key);
    if (value && !value->isNumber() && !value->isBool()) {
        m_failed = true;
        return nullptr;
    }
    return value;
}

bool KeyedUnarchiver::decodeBool(const std::string& key)
{
    const Value* value = scalar(key);
    return value && value->asBool();
}

int32_t KeyedUnarchiver::decodeInt32(const std::string& key)
{
    const int64_t wide = decodeInt64(key);
    // A number that does not fit fails instead of wrapping: 3000000000 is above 2147483647.
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
        m_failed = true;
        return 0;
    }
    return static_cast<int32_t>(wide);
}

// Takes reals as well and drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2.
int64_t KeyedUnarchiver::decodeInt64(const std::string& key)
{
    const Value* value = scalar(key);
    if (!value) return 0;
    if (value->isRealNumber()) {
        // The upper bound is exclusive because 2^63 is a double but not an int64_t. The negated
        // form also catches NaN, for which each comparison is false.
        const double real = value->asDouble();
        // Beyond ±2^63 (or not a number) no integer is meant.
        if (!(real >= -9223372036854775808.0 && real < 9223372036854775808.0)) {
            m_failed = true;
            return 0;
        }
        return static_cast<int64_t>(real);
    }
    // Unsigned values above 2^63 - 1 would not survive as signed ones. The test of isNumber comes
    // first because scalar() also lets booleans through.
    if (value->isNumber() && value->numberType() == NumberType::UInt64
        && value->asUnsigned() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        m_failed = true;
        return 0;
    }
    return value->asInt();
}

float KeyedUnarchiver::decodeFloat(const std::string& key)
{
    return static_cast<float>(decodeDouble(key));
}

double KeyedUnarchiver::decodeDouble(const std::string& key)
{
    const Value* value = scalar(key);
    return value ? value->asDouble() : 0.0;
}

} // namespace lumentra::fnd
