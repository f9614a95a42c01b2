#pragma once
// Keyed archives of object graphs, in the platform's layout: a binary property list {"$archiver":
// "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID}, "$objects": ["$null", ...]}. Strings, numbers,
// booleans and data stand in "$objects" as themselves; every other object is a dictionary of its keys whose
// "$class" refers to {"$classname": NAME, "$classes": [NAME, ..., "NSObject"]}. A date keeps "NS.time" (seconds
// since 2001), an array "NS.objects", a dictionary "NS.keys" and "NS.objects", all as UIDs. An object reached
// twice (a container, a Coding object, an equal string) is archived once and referred to twice.
//
// An object of the program's own (a Coding) is a Value::object that writes its keys in encodeWithCoder and is
// read back by the factory registered under its class name (KeyedUnarchiver.h).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace lumentra::fnd {

class KeyedArchiver;

// Made with std::make_shared (or held by a shared_ptr), so that a Value holding one can hand it out shared.
class Coding : public Object, public std::enable_shared_from_this<Coding> {
public:
    // The classes above this one, nearest first; the archive lists them after className().
    virtual std::vector<std::string> superclassNames() const { return { "NSObject" }; }
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
    std::string description() const override { return "<" + className() + ">"; }
};

// The Coding object a Value holds, as the class asked for; null when it holds none or another class. Objects read
// from an archive belong to the reader, which may change them.
template <class T> std::shared_ptr<T> codedObject(const Value& value)
{
    const auto* coding = dynamic_cast<const Coding*>(value.asObject());
    if (!coding) return nullptr;
    return std::dynamic_pointer_cast<T>(std::const_pointer_cast<Coding>(coding->shared_from_this()));
}

class KeyedArchiver {
public:
    // The archive of `root`; nullopt when the graph holds what no archive can (a null at the top, a URL, an object
    // that is no Coding) or nests deeper than 256 objects.
    static std::optional<Data> archivedDataWithRootObject(const Value& root);
    // The same written to `path` atomically (AtomicFile.h); false when it cannot be archived or written, the old
    // file then untouched.
    static bool archiveRootObjectToFile(const Value& root, const std::string& path);

    // For encodeWithCoder. A null object is kept as a reference to "$null".
    void encodeObject(const Value& object, const std::string& key);
    void encodeBool(bool value, const std::string& key);
    void encodeInt32(int32_t value, const std::string& key);
    void encodeInt64(int64_t value, const std::string& key);
    void encodeFloat(float value, const std::string& key);
    void encodeDouble(double value, const std::string& key);

private:
    KeyedArchiver() = default;
    // The index of `object` in "$objects", archiving it when it is new; -1 when it cannot be archived.
    int64_t reference(const Value& object);
    int64_t archiveContainer(const Value& object);
    int64_t archiveCoding(const Coding& object);
    int64_t classReference(const std::string& name, const std::vector<std::string>& superclasses);
    void keep(const std::string& key, Value value);

    Array m_objects { Value("$null") };
    std::map<const void*, int64_t> m_byIdentity;
    std::map<std::string, int64_t> m_strings;
    std::map<std::string, int64_t> m_classes;
    // Every container and object archived, so that none of them goes while the archive is made and another, made
    // later at the same address, passes for it.
    std::vector<Value> m_held;
    std::vector<Dictionary> m_open; // the keys of the objects being archived, innermost last
    int m_depth = 0;
    bool m_failed = false;
};

} // namespace lumentra::fnd
