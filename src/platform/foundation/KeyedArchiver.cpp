/*
 * Flattens a graph of Values into the numbered "$objects" list of a keyed archive and turns it
 * into a binary property list. An archiver serves a single archive: reference() gives an object
 * its index, recursing through archiveContainer and archiveCoding, and a Coding being archived
 * calls back into the encode methods to store its keys. Lookup maps turn a repeated object into a
 * second reference. Entries are appended or filled in place but not removed, so an index stays
 * valid once given. m_failed is not cleared once set, and it makes the whole result nullopt.
 */
#include "foundation/KeyedArchiver.h"

#include "foundation/AtomicFile.h"
#include "foundation/PlistNode.h"
#include "foundation/PropertyList.h"

namespace lumentra::fnd {

namespace {

constexpr int64_t kGraphArchiveVersion = 100000;

// A reference is a dictionary with this single key; KeyedUnarchiver::referenceIndex accepts no
// other shape.
Value archiveUid(int64_t index)
{
    return Value::dictionary({ { "CF$UID", Value::integer(index) } });
}

} // namespace

std::optional<Data> KeyedArchiver::archivedDataWithRootObject(const Value& root)
{
    if (root.isNull()) return std::nullopt;
    KeyedArchiver archiver;
    // "$null" already holds index 0, so the root gets 1. An immutable array of "a" and "a" gives 1
    // the array, 2 the string and 3 the class, with "NS.objects" referring to 2 twice.
    const int64_t top = archiver.reference(root);
    if (archiver.m_failed || top < 0) return std::nullopt;
    Value archive = Value::dictionary({
        { "$archiver", "NSKeyedArchiver" },
        { "$version", Value::integer(kGraphArchiveVersion) },
        { "$top", Value::dictionary({ { "root", archiveUid(top) } }) },
        { "$objects", Value::array(std::move(archiver.m_objects)) },
    });
    return dataFromPropertyList(archive, PropertyListFormat::Binary);
}

bool KeyedArchiver::archiveRootObjectToFile(const Value& root, const std::string& path)
{
    std::optional<Data> bytes = archivedDataWithRootObject(root);
    return bytes && writeFileAtomically(path, *bytes);
}

void KeyedArchiver::keep(const std::string& key, Value value)
{
    if (m_open.empty()) {
        m_failed = true; // only an object being archived has keys
        return;
    }
    // The innermost open object takes the key, and a second value under the same key replaces the
    // first.
    m_open.back()[key] = std::move(value);
}

void KeyedArchiver::encodeObject(const Value& object, const std::string& key)
{
    // Null becomes index 0, so the key is still written and containsValueForKey can tell it from a
    // key left out. reference() runs before keep() because a nested Coding opens and closes its
    // own dictionary on m_open; afterwards the last one is this object's again.
    const int64_t index = object.isNull() ? 0 : reference(object);
    if (index < 0) return;
    keep(key, archiveUid(index));
}

void KeyedArchiver::encodeBool(bool value, const std::string& key)
{
    keep(key, Value::boolean(value));
}

void KeyedArchiver::encodeInt32(int32_t value, const std::string& key)
{
    keep(key, Value::integer(value, NumberType::SInt32));
}

void KeyedArchiver::encodeInt64(int64_t value, const std::string& key)
{
    keep(key, Value::integer(value));
}

void KeyedArchiver::encodeFloat(float value, const std::string& key)
{
    keep(key, Value::real(value, NumberType::Float));
}

void KeyedArchiver::encodeDouble(double value, const std::string& key)
{
    keep(key, Value::real(value));
}

int64_t KeyedArchiver::reference(const Value& object)
{
    // Callers turn a null into index 0 themselves, since a null that gets here fails the archive.
    if (m_failed) return -1;
    switch (object.type()) {
    case ValueType::String: {
        // The size is taken before the push, so it is the index a new string is about to get.
        // Dictionary keys and string values share this table.
        auto [at, isNew] = m_strings.try_emplace(object.asString(), static_cast<int64_t>(m_objects.size()));
        if (isNew) m_objects.push_back(object);
        return at->second;
    }
    case ValueType::Bool:
    case ValueType::Number:
    case ValueType::Data:
        m_objects.push_back(object);
        return static_cast<int64_t>(m_objects.size()) - 1;
    case ValueType::Date: {
        const int64_t index = static_cast<int64_t>(m_objects.size());
        // The empty entry reserves the date's index before its class is appended. The entry is
        // filled by index, as a reference into m_objects could dangle when the array grows.
        m_objects.push_back(Value());
        const int64_t cls = classReference("NSDate", { "NSObject" });
        m_objects[static_cast<size_t>(index)]
            = Value::dictionary({ { "$class", archiveUid(cls) }, { "NS.time", Value::real(object.asDate()) } });
        return index;
    }
    case ValueType::Array:
    case ValueType::Dictionary:
        return archiveContainer(object);
    case ValueType::Object:
        if (const auto* coding = dynamic_cast<const Coding*>(object.asObject())) {
            m_held.push_back(object);
            return archiveCoding(*coding);
        }
        break;
    case ValueType::Null:
    case ValueType::Url:
        break;
    }
    m_failed = true;
    return -1;
}

// Reserves an entry, archives the contents after it, and fills the entry last. Items therefore
// usually have higher indexes than their container, while an item met earlier keeps its lower one.
int64_t KeyedArchiver::archiveContainer(const Value& object)
{
    // Copies of one container share its items, so their address tells a container met before.
    const void* identity = object.isArray() ? static_cast<const void*>(&object.asArray())
                                            : static_cast<const void*>(&object.asDictionary());
    if (auto known = m_byIdentity.find(identity); known != m_byIdentity.end()) return known->second;
    m_held.push_back(object);
    // The count covers containers and Coding objects together, as they nest in each other.
    // Returning without lowering it does no harm, because m_failed has already ended this archive.
    if (++m_depth > detail::kMaxPlistNesting) {
        m_failed = true;
        return -1;
    }
    const int64_t index = static_cast<int64_t>(m_objects.size());
    m_objects.push_back(Value());
    m_byIdentity[identity] = index;
    const bool isMutable = object.isMutable();
    Dictionary keys;
    if (object.isArray()) {
        Array items;
        // A null item is written as index 0 without calling reference(), which would fail on it.
        for (const Value& item : object.asArray()) items.push_back(archiveUid(item.isNull() ? 0 : reference(item)));
        keys["NS.objects"] = Value::array(std::move(items));
        const char* name = isMutable ? "NSMutableArray" : "NSArray";
        keys["$class"] = archiveUid(
            isMutable ? classReference(name, { "NSArray", "NSObject" }) : classReference(name, { "NSObject" }));
    } else {
        Array names;
        Array items;
        for (const auto& [key, item] : object.asDictionary()) {
            // Names and items are appended in the same pass, so position i of "NS.keys" belongs to
            // position i of "NS.objects"; the reader pairs them by position.
            names.push_back(archiveUid(reference(Value(key))));
            items.push_back(archiveUid(item.isNull() ? 0 : reference(item)));
        }
        keys["NS.keys"] = Value::array(std::move(names));
        keys["NS.objects"] = Value::array(std::move(items));
        const char* name = isMutable ? "NSMutableDictionary" : "NSDictionary";
        keys["$class"] = archiveUid(
            isMutable ? classReference(name, { "NSDictionary", "NSObject" }) : classReference(name, { "NSObject" }));
    }
    --m_depth;
    // A failed item has left a UID of -1 in the lists. This check, and the one on m_failed at the
    // top, keep it out of any finished archive.
    if (m_failed) return -1;
    m_objects[static_cast<size_t>(index)] = Value::dictionary(std::move(keys));
    return index;
}

int64_t KeyedArchiver::archiveCoding(const Coding& object)
{
    if (auto known = m_byIdentity.find(&object); known != m_byIdentity.end()) return known->second;
    if (++m_depth > detail::kMaxPlistNesting) {
        m_failed = true;
        return -1;
    }
    const int64_t index = static_cast<int64_t>(m_objects.size());
    m_objects.push_back(Value());
    // The index is recorded before the object writes its keys, so an object that leads back to
    // itself gets this index instead of recursing without end. KeyedUnarchiver rejects such a
    // cycle when reading.
    m_byIdentity[&object] = index;
    // Each Coding gets its own dictionary for the length of encodeWithCoder, so keys of a nested
    // object do not mix with those of its owner.
    m_open.emplace_back();
    object.encodeWithCoder(*this);
    Dictionary keys = std::move(m_open.back());
    m_open.pop_back();
    --m_depth;
    if (m_failed) return -1;
    // Set after the object's own keys, so "$class" holds the class reference even if
    // encodeWithCoder used that name.
    keys["$class"] = archiveUid(classReference(object.className(), object.superclassNames()));
    m_objects[static_cast<size_t>(index)] = Value::dictionary(std::move(keys));
    return index;
}

int64_t KeyedArchiver::classReference(const std::string& name, const std::vector<std::string>& superclasses)
{
    // Only the name is compared: the superclasses given at the first use of a name stand for the
    // whole archive. For a mutable array the chain is "NSMutableArray", "NSArray", "NSObject".
    if (auto known = m_classes.find(name); known != m_classes.end()) return known->second;
    Array chain { Value(name) };
    for (const std::string& superclass : superclasses) chain.emplace_back(superclass);
    const int64_t index = static_cast<int64_t>(m_objects.size());
    m_objects.push_back(Value::dictionary({ { "$classname", name }, { "$classes", Value::array(std::move(chain)) } }));
    m_classes[name] = index;
    return index;
}

} // namespace lumentra::fnd
