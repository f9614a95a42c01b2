#pragma once
// Reads the keyed archives of KeyedArchiver.h (and the platform's own of the same kinds) back into Values, the
// program's objects through the factories registered under their class names. An archive that is damaged in any
// way reads as none, never as part of a graph: bytes that are no property list, a reference past "$objects", an
// object that contains itself, a class nobody registered, a value of another kind than its reader asks for, or
// objects nested deeper than 256.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/KeyedArchiver.h"
#include "foundation/Value.h"

namespace lumentra::fnd {

class KeyedUnarchiver {
public:
    // Makes an object of a registered class from its keys (initWithCoder); null (or a call of fail()) when the
    // keys do not make one.
    using Factory = std::function<std::shared_ptr<Coding>(KeyedUnarchiver&)>;
    // Process-wide and thread-safe; a later registration of a name replaces the earlier one.
    static void registerClass(const std::string& className, Factory factory);

    // The root object, or nullopt when the archive is damaged or its root is null.
    static std::optional<Value> unarchiveObjectWithData(const Data& archive);
    // The same for a file; nullopt when it is missing or unreadable too.
    static std::optional<Value> unarchiveObjectWithFile(const std::string& path);

    // For factories: the keys of the object being read.
    bool containsValueForKey(const std::string& key) const;
    // The object under `key`: the null Value when the key is absent or refers to "$null".
    Value decodeObject(const std::string& key);
    // The same, of one kind: another kind fails the archive.
    Value decodeObjectOfType(const std::string& key, ValueType type);
    // An object of the program's own class T (or null, as decodeObject).
    template <class T> std::shared_ptr<T> decodeObjectOfClass(const std::string& key)
    {
        Value object = decodeObject(key);
        if (object.isNull()) return nullptr;
        std::shared_ptr<T> typed = codedObject<T>(object);
        if (!typed) fail();
        return typed;
    }
    // 0 or false when the key is absent; a key that holds no number (or one out of range) fails the archive.
    bool decodeBool(const std::string& key);
    int32_t decodeInt32(const std::string& key);
    int64_t decodeInt64(const std::string& key);
    float decodeFloat(const std::string& key);
    double decodeDouble(const std::string& key);

    // Marks the archive damaged: the whole of it reads as none.
    void fail() { m_failed = true; }
    bool failed() const { return m_failed; }

private:
    explicit KeyedUnarchiver(Array objects);
    static std::optional<Value> rootOf(const Value& archive);
    // The object at `index` of "$objects", read once.
    Value object(int64_t index);
    Value readObject(const Value& entry);
    Value readCollection(const std::string& className, const Value& entry);
    std::optional<int64_t> referenceIndex(const Value* reference);
    const Value* scalar(const std::string& key);

    Array m_objects;
    std::map<int64_t, Value> m_read;
    std::set<int64_t> m_reading;
    std::vector<const Value*> m_open; // the keys of the objects being read, innermost last
    bool m_failed = false;
};

} // namespace lumentra::fnd
